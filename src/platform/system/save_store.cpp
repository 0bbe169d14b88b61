#include "platform/system/save_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/printable.h"
#include "platform/system/atomic_file.h"
#include "platform/system/data_dir.h"
#include "platform/system/file_writer.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

bool isPlainName(std::string_view key) {
  return !key.empty() && key != "." && key != ".." && key != SaveStore::kKeyListName &&
         key.find_first_of(std::string_view("/\n\0", 3)) == std::string_view::npos;
}

bool checkKey(std::string_view key) {
  if (isPlainName(key)) return true;
  debugLog("Save store: refused key \"", key, "\": keys must be plain file names");
  return false;
}

void addLines(std::string_view bytes, std::vector<std::string>& keys) {
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line(bytes.data() + start, end - start);
    if (isPlainName(line) && std::find(keys.begin(), keys.end(), line) == keys.end()) {
      keys.emplace_back(line);
    }
    start = end + 1;
  }
}

size_t listBytes(const std::vector<std::string>& keys) {
  size_t n = 0;
  for (const std::string& k : keys) n += k.size() + 1;
  return n;
}

// The plain names of the regular files in dir: what a rebuilt list may hold.
std::vector<std::string> filesPresent(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (it->symlink_status(typeEc).type() != fs::file_type::regular) continue;
    const std::string name = it->path().filename().string();
    if (isPlainName(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// How much of an oversized list is looked through for keys: no store wrote more than a
// fraction of it, and a huge file in its place must not hold up a save.
constexpr size_t kMaxKeyListScan = 16u << 20;

// The keys of a list too large to read whole that still name a file here, in the list's order:
// it is read a block at a time, and only lines that are names of files present are kept, so
// what is held stays within the directory's own size.
std::optional<std::vector<std::string>> listedFilesPresent(const fs::path& dir,
                                                           std::string& reason) {
  const fs::path path = dir / SaveStore::kKeyListName;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    reason = std::string("opening it: ") + std::strerror(errno);
    return std::nullopt;
  }
  const std::vector<std::string> present = filesPresent(dir);
  std::vector<std::string> keys;
  std::string line;
  bool overlong = false;  // a line longer than any file name: skipped to its end
  char block[16384];
  auto take = [&] {
    if (!overlong && std::binary_search(present.begin(), present.end(), line) &&
        std::find(keys.begin(), keys.end(), line) == keys.end())
      keys.push_back(line);
    line.clear();
    overlong = false;
  };
  size_t scanned = 0;
  while (scanned < kMaxKeyListScan) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::string("reading it: ") + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    scanned += static_cast<size_t>(n);
    for (ssize_t i = 0; i < n; ++i) {
      if (block[i] == '\n') {
        take();
      } else if (!overlong) {
        line += block[i];
        overlong = line.size() > 4096;
        if (overlong) line.clear();
      }
    }
  }
  take();
  ::close(fd);
  return keys;
}

void tellRebuilt(const fs::path& dir, const std::string& why) {
  std::fprintf(stderr,
               "broadside: the save store's key list %s %s; rebuilt it from the files there\n",
               printable((dir / SaveStore::kKeyListName).string()).c_str(), why.c_str());
  std::fflush(stderr);
}

// The listed keys; a missing list is an empty one. Lines that are not plain names are skipped,
// so a damaged list cannot make deleteAll reach outside the directory. A list larger than the
// store ever writes keeps only the keys whose files are present; for a save (rebuilt given) one
// that cannot be read but is a file is started anew. *rebuilt says so, and one line on stderr
// names the file: the caller writes the new list.
std::optional<std::vector<std::string>> readKeyList(const fs::path& dir, std::string& reason,
                                                    bool* rebuilt = nullptr) {
  const FileRead text = readFileBounded(dir / SaveStore::kKeyListName, SaveStore::kMaxKeyListBytes);
  std::vector<std::string> keys;
  if (rebuilt) *rebuilt = false;
  if (!text) {
    if (text.error == FileRead::Error::Missing) return keys;
    if (text.error == FileRead::Error::TooLarge) {
      auto present = listedFilesPresent(dir, reason);
      if (present && listBytes(*present) <= SaveStore::kMaxKeyListBytes) {
        if (rebuilt) {
          *rebuilt = true;
          tellRebuilt(dir, "was larger than the store writes (" + text.reason + ")");
        }
        return present;
      }
      reason = "reading the key list: " +
               (present ? std::string("it lists more saved files than it may hold") : reason);
      return std::nullopt;
    }
    if (text.error == FileRead::Error::Failed && rebuilt) {
      // Unreadable, but a file: a save replaces it, as it would any list of its own.
      *rebuilt = true;
      tellRebuilt(dir, "could not be read (" + text.reason + ")");
      return keys;
    }
    reason = "reading the key list: " + text.reason;
    return std::nullopt;
  }
  addLines(*text.bytes, keys);
  return keys;
}

constexpr const char* kNoDirectory = "no data directory";

bool failSave(SaveStore::Report& report, std::string_view key, const std::string& reason,
              std::string playerWords) {
  if (!reason.empty()) debugLog("Save store: could not save \"", key, "\": ", reason);
  ++report.failedSaves;
  report.lastSaveFailed = true;
  report.lastFailure = std::move(playerWords);
  ++report.changes;
  return false;
}

// One save on its way: the job fills it in on the writer's thread, the completion reads it on
// the game's (the writer's queue hands it over under its lock).
struct SaveOutcome {
  std::atomic<bool> superseded{false};  // a newer save of the key came while this one waited
  bool skipped = false;                 // so it was not written at all
  bool done = false, ok = false;
  std::string logReason, playerWords;  // when it failed
};

// The writing half of a save, on copies: the directory, the key list, then the value.
FileWriter::Result writeValue(const fs::path& dir, const std::string& name,
                              const std::string& bytes, SaveOutcome& out) {
  if (out.superseded.load()) {
    out.skipped = true;
    return std::nullopt;
  }
  auto fail = [&](std::string reason, std::string playerWords) {
    // A write that failed as the directory went fails for that.
    if (auto gone = dataDirGone(dir)) reason = playerWords = *gone;
    out.logReason = std::move(reason);
    out.playerWords = std::move(playerWords);
    return FileWriter::Result(out.logReason);
  };
  // Not into a directory of another's: the one this game locked is gone from its place.
  if (auto gone = dataDirGone(dir)) return fail(*gone, *gone);
  std::error_code ec;
  if (!dataDirGuarded(dir)) fs::create_directories(dir, ec);
  if (ec) return fail("creating " + dir.string() + ": " + ec.message(), describeError(ec.value()));

  std::string reason;
  bool rebuilt = false;
  auto keys = readKeyList(dir, reason, &rebuilt);
  if (!keys) {
    return fail(reason, "the store's key list " + std::string(SaveStore::kKeyListName) +
                            " could not be read");
  }
  int err = 0;
  if (rebuilt || std::find(keys->begin(), keys->end(), name) == keys->end()) {
    if (std::find(keys->begin(), keys->end(), name) == keys->end()) keys->push_back(name);
    // Never a list larger than the store reads back: keys whose files are gone go first.
    if (listBytes(*keys) > SaveStore::kMaxKeyListBytes) {
      const std::vector<std::string> present = filesPresent(dir);
      std::erase_if(*keys, [&](const std::string& k) {
        return k != name && !std::binary_search(present.begin(), present.end(), k);
      });
    }
    if (listBytes(*keys) > SaveStore::kMaxKeyListBytes) {
      return fail("updating the key list: it would be larger than the store reads back",
                  "the store's key list " + std::string(SaveStore::kKeyListName) + " is full");
    }
    std::string list;
    for (const std::string& k : *keys) list += k + '\n';
    if (auto error =
            replaceFileAtomically(dir, std::string(SaveStore::kKeyListName), list, 0600, &err)) {
      return fail("updating the key list: " + *error, describeError(err));
    }
  }
  if (auto error = replaceFileAtomically(dir, name, bytes, 0600, &err)) {
    return fail(*error, describeError(err));
  }
  return std::nullopt;
}

}  // namespace

struct SaveStore::Shared {
  Report report;
  size_t pending = 0;  // saves handed to the writer, outcome not yet delivered
  // The newest save of each key still on its way, so that a newer one can drop it.
  std::vector<std::pair<std::string, std::shared_ptr<SaveOutcome>>> waiting;
};

SaveStore::SaveStore(std::filesystem::path dir)
    : dir_(std::move(dir)), s_(std::make_shared<Shared>()) {}
SaveStore::SaveStore(SaveStore&&) noexcept = default;
SaveStore& SaveStore::operator=(SaveStore&&) noexcept = default;
SaveStore::~SaveStore() = default;

const SaveStore::Report& SaveStore::report() const { return s_->report; }
size_t SaveStore::pendingSaves() const { return s_->pending; }

void SaveStore::settle() const {
  if (s_->pending > 0) fileWriter().flush();
}

bool SaveStore::save(std::string_view key, const nlohmann::json& value) {
  return save(key, nlohmann::ordered_json(value));
}

bool SaveStore::save(std::string_view key, const nlohmann::ordered_json& value) {
  Report& report = s_->report;
  ++report.saves;
  if (!checkKey(key)) return failSave(report, key, "", "a bad key");  // checkKey said why
  std::string name(key);
  if (dir_.empty()) return failSave(report, key, kNoDirectory, kNoDirectory);
  if (const std::string* why = heldReason(key)) {
    return failSave(report, key,
                    "the file there could not be read and is left as it is (" + *why + ")",
                    "the saved file could not be read");
  }

  std::string bytes;
  try {
    bytes = value.dump();
  } catch (const nlohmann::json::exception& e) {
    // e.g. invalid UTF-8
    return failSave(report, key, std::string("cannot encode the value: ") + e.what(),
                    "a bad value");
  }
  if (bytes.size() > kMaxValueBytes) {
    return failSave(report, key, "the value is larger than the store reads back",
                    "the record is too large");
  }

  auto outcome = std::make_shared<SaveOutcome>();
  auto waiting = std::find_if(s_->waiting.begin(), s_->waiting.end(),
                              [&](const auto& w) { return w.first == name; });
  if (waiting != s_->waiting.end()) {
    waiting->second->superseded.store(true);
    waiting->second = outcome;
  } else {
    s_->waiting.emplace_back(name, outcome);
  }
  ++s_->pending;
  fileWriter().submit([dir = dir_, name, bytes = std::move(bytes),
                       outcome] { return writeValue(dir, name, bytes, *outcome); },
                      [shared = s_, name, outcome](const FileWriter::Result& failed) {
                        --shared->pending;
                        std::erase_if(shared->waiting,
                                      [&](const auto& w) { return w.second == outcome; });
                        outcome->done = true;
                        outcome->ok = !failed;
                        if (outcome->skipped) return;  // the newer save tells
                        Report& r = shared->report;
                        if (failed) {
                          // A job that threw has only the writer's reason.
                          if (outcome->logReason.empty())
                            outcome->logReason = outcome->playerWords = *failed;
                          failSave(r, name, outcome->logReason, outcome->playerWords);
                        } else if (r.lastSaveFailed) {
                          r.lastSaveFailed = false;
                          r.lastFailure.clear();
                          ++r.changes;
                        }
                      });
  // Inline the outcome is known; on the writer's thread it arrives with a later deliver().
  return !outcome->done || outcome->ok;
}

bool SaveStore::has(std::string_view key) const {
  if (!checkKey(key) || dir_.empty()) return false;
  settle();
  std::error_code ec;
  return fs::is_regular_file(dir_ / key, ec);
}

SaveStore::Read SaveStore::read(std::string_view key) {
  Read r;
  if (!checkKey(key)) return r;
  auto problem = [&](Read::Status status, std::string reason) {
    debugLog("Save store: could not load \"", key, "\": ", reason);
    r.status = status;
    r.reason = std::move(reason);
    hold(key, r.reason, status == Read::Status::Damaged);
    return r;
  };
  if (dir_.empty()) return problem(Read::Status::Unreadable, kNoDirectory);
  settle();
  const FileRead bytes = readFileBounded(dir_ / key, kMaxValueBytes);
  switch (bytes.error) {
    case FileRead::Error::None:
      break;
    case FileRead::Error::Missing:
      return r;
    case FileRead::Error::TooLarge:
      return problem(Read::Status::Damaged, bytes.reason);
    case FileRead::Error::NotRegular:
    case FileRead::Error::Failed:
      return problem(Read::Status::Unreadable, bytes.reason);
  }
  try {
    r.value = nlohmann::json::parse(*bytes.bytes);
    r.status = Read::Status::Loaded;
    return r;
  } catch (const std::exception& e) {
    return problem(Read::Status::Damaged, std::string("not valid JSON: ") + e.what());
  }
}

std::optional<nlohmann::json> SaveStore::load(std::string_view key) {
  Read r = read(key);
  if (r.status != Read::Status::Loaded) return std::nullopt;
  return std::move(r.value);
}

std::optional<std::string> SaveStore::setAside(std::string_view key, const std::string& why) {
  if (!checkKey(key) || dir_.empty()) return std::nullopt;
  settle();
  std::string error;
  const auto kept = setAsideDamaged(dir_, key, kKeptDamagedCopies, &error);
  if (!kept) {
    debugLog("Save store: could not set \"", key, "\" aside: ", error,
             "; it is left as it is and will not be saved over");
    hold(key, why + "; it could not be set aside: " + error, true);
    return std::nullopt;
  }
  std::erase_if(s_->report.held, [&](const HeldKey& h) { return h.key == key; });
  s_->report.setAside.push_back({std::string(key), *kept, why});
  ++s_->report.changes;
  return kept;
}

void SaveStore::hold(std::string_view key, std::string why, bool damaged) {
  for (HeldKey& h : s_->report.held) {
    if (h.key == key) {
      h.why = std::move(why);
      h.damaged = damaged;
      ++s_->report.changes;
      return;
    }
  }
  s_->report.held.push_back({std::string(key), std::move(why), damaged});
  ++s_->report.changes;
}

void SaveStore::holdUnreadable(std::string_view key, std::string why) {
  if (checkKey(key)) hold(key, std::move(why), false);
}

const std::string* SaveStore::heldReason(std::string_view key) const {
  for (const HeldKey& h : s_->report.held)
    if (h.key == key) return &h.why;
  return nullptr;
}

bool SaveStore::deleteAll() {
  settle();
  std::string reason;
  const auto keys = dir_.empty() ? std::nullopt : readKeyList(dir_, reason);
  if (!keys) {
    if (dir_.empty()) reason = kNoDirectory;
    debugLog("Save store: could not delete the saves in ", dir_.string(), ": ", reason);
    return false;
  }
  bool ok = true;
  for (const std::string& key : *keys) {
    if (heldReason(key)) continue;  // not ours to remove: it could not even be read
    const fs::path path = dir_ / key;
    // Gone already, or a directory the store never wrote: nothing of ours to remove.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != EISDIR) {
      debugLog("Save store: could not delete \"", key, "\": ", std::strerror(errno));
      ok = false;
    }
  }
  if (!ok) return false;
  const fs::path list = dir_ / kKeyListName;
  if (::unlink(list.c_str()) != 0 && errno != ENOENT) {
    debugLog("Save store: could not delete the key list: ", std::strerror(errno));
    return false;
  }
  return true;
}

namespace {
SaveStore& processStore() {
  static SaveStore store(resolveDataDirFromEnvironment(std::nullopt).value_or(fs::path()));
  return store;
}
}  // namespace

SaveStore& saveStore() { return processStore(); }

void setSaveStoreDirectory(std::filesystem::path dir) {
  processStore().settle();  // the old directory's saves finish there and are told
  processStore() = SaveStore(std::move(dir));
}

}  // namespace platform
