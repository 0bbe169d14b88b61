/*
 * Keeps JSON values as files in one directory, beside a list of the names written there. A save
 * passes the key, hold, encoding and size checks before it touches the disk, then updates the list
 * and last the value. A read that finds a file it cannot use puts the key on hold in report_; from
 * then on save refuses that key and deleteAll skips it, until setAside succeeds for it. Failures
 * end in a log line and a return value, and report_ keeps the state that later calls consult.
 */
#include "platform/save_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/data_dir.h"
#include "platform/log.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The length 3 is spelled out because the literal holds a NUL: built from the pointer alone, the
// view would stop after the newline and let names with a NUL through. A newline is refused because
// the key list has one name per line, so "a\nb" would read back as two keys.
bool isPlainName(std::string_view key) {
  return !key.empty() && key != "." && key != ".." && key != SaveStore::kKeyListName &&
         key.find_first_of(std::string_view("/\n\0", 3)) == std::string_view::npos;
}

bool checkKey(std::string_view key) {
  if (isPlainName(key)) return true;
  debugLog("Save store: refused key \"", key, "\": keys must be plain file names");
  return false;
}

// The listed keys; a missing list is an empty one. Lines that are not plain names are skipped,
// so a damaged list cannot make deleteAll reach outside the directory.
std::optional<std::vector<std::string>> readKeyList(const fs::path& dir, std::string& reason) {
  const FileRead text = readFileBounded(dir / SaveStore::kKeyListName, SaveStore::kMaxKeyListBytes);
  std::vector<std::string> keys;
  if (!text) {
    if (text.error == FileRead::Error::Missing) return keys;
    // Other errors must not look like an empty list: save would then write a list with just its
    // own key over the one it could not read, and the other keys would be forgotten.
    reason = "reading the key list: " + text.reason;
    return std::nullopt;
  }
  const std::string& bytes = *text.bytes;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // A last line without a newline still counts. For "a\nb" the second search finds nothing, end
    // becomes 3, "b" is taken, and start = 4 ends the loop.
    if (end == std::string::npos) end = bytes.size();
    const std::string_view line(bytes.data() + start, end - start);
    if (isPlainName(line) && std::find(keys.begin(), keys.end(), line) == keys.end()) {
      keys.emplace_back(line);
    }
    start = end + 1;
  }
  return keys;
}

constexpr const char* kNoDirectory = "no data directory";

}  // namespace

// Returns false in every case, so that save can return its result directly. The reason goes to the
// log and playerWords to the report; an empty reason means the caller has logged already.
bool SaveStore::failSave(std::string_view key, const std::string& reason, std::string playerWords) {
  if (!reason.empty()) debugLog("Save store: could not save \"", key, "\": ", reason);
  ++report_.failedSaves;
  report_.lastSaveFailed = true;
  report_.lastFailure = std::move(playerWords);
  ++report_.changes;
  return false;
}

// Both overloads share one write path. The members of a plain json are sorted before the
// conversion, and they keep that order.
bool SaveStore::save(std::string_view key, const nlohmann::json& value) {
  return save(key, nlohmann::ordered_json(value));
}

bool SaveStore::save(std::string_view key, const nlohmann::ordered_json& value) {
  // Counts attempts, not successes: it goes up before the first check, so refused saves are
  // included.
  ++report_.saves;
  if (!checkKey(key)) return failSave(key, "", "a bad key");  // checkKey said why
  const std::string name(key);
  if (dir_.empty()) return failSave(key, kNoDirectory, kNoDirectory);
  if (const std::string* why = heldReason(key)) {
    return failSave(key, "the file there could not be read and is left as it is (" + *why + ")",
                    "the saved file could not be read");
  }

  std::string bytes;
  try {
    bytes = value.dump();
  } catch (const nlohmann::json::exception& e) {
    // e.g. invalid UTF-8
    return failSave(key, std::string("cannot encode the value: ") + e.what(), "a bad value");
  }
  // read uses the same bound. A larger value would be written without complaint, then be classed
  // as damaged and held at the next read.
  if (bytes.size() > kMaxValueBytes) {
    return failSave(key, "the value is larger than the store reads back",
                    "the record is too large");
  }

  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) {
    return failSave(key, "creating " + dir_.string() + ": " + ec.message(),
                    describeError(ec.value()));
  }

  std::string reason;
  auto keys = readKeyList(dir_, reason);
  if (!keys) return failSave(key, reason, "the store's key list could not be read");
  int err = 0;
  // Only a new key rewrites the list. If the process dies between the two writes, the list names a
  // file that does not exist, which deleteAll tolerates through ENOENT.
  if (std::find(keys->begin(), keys->end(), name) == keys->end()) {
    keys->push_back(name);
    std::string list;
    for (const std::string& k : *keys) list += k + '\n';
    if (auto error = replaceFileAtomically(dir_, std::string(kKeyListName), list, 0600, &err)) {
      return failSave(key, "updating the key list: " + *error, describeError(err));
    }
  }

  if (auto error = replaceFileAtomically(dir_, name, bytes, 0600, &err)) {
    return failSave(key, *error, describeError(err));
  }
  // A success counts as a change only when it ends a run of failures; failedSaves keeps its total.
  if (report_.lastSaveFailed) {
    report_.lastSaveFailed = false;
    report_.lastFailure.clear();
    ++report_.changes;
  }
  return true;
}

// Looks at the file's presence, not its contents, so a damaged file still gives true. A failed
// lookup gives false rather than throwing.
bool SaveStore::has(std::string_view key) const {
  if (!checkKey(key) || dir_.empty()) return false;
  std::error_code ec;
  return fs::is_regular_file(dir_ / key, ec);
}

// A refused key and a missing file both return the untouched Read and place no hold, so a missing
// key can still be saved.
SaveStore::Read SaveStore::read(std::string_view key) {
  Read r;
  if (!checkKey(key)) return r;
  // The reason is logged before it is moved into r, and hold then works from r.reason.
  auto problem = [&](Read::Status status, std::string reason) {
    debugLog("Save store: could not load \"", key, "\": ", reason);
    r.status = status;
    r.reason = std::move(reason);
    hold(key, r.reason, status == Read::Status::Damaged);
    return r;
  };
  if (dir_.empty()) return problem(Read::Status::Unreadable, kNoDirectory);
  const FileRead bytes = readFileBounded(dir_ / key, kMaxValueBytes);
  switch (bytes.error) {
    case FileRead::Error::None:
      break;
    case FileRead::Error::Missing:
      return r;
    // Size says something about the contents, so it counts as damage; the two errors below leave
    // the contents unknown.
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

// Drops the reason but not the effect: a load that fails on an unusable file also blocks later
// saves of that key, through read's hold.
std::optional<nlohmann::json> SaveStore::load(std::string_view key) {
  Read r = read(key);
  if (r.status != Read::Status::Loaded) return std::nullopt;
  return std::move(r.value);
}

std::optional<std::string> SaveStore::setAside(std::string_view key, const std::string& why) {
  if (!checkKey(key) || dir_.empty()) return std::nullopt;
  std::string error;
  const auto kept = setAsideDamaged(dir_, key, kKeptDamagedCopies, &error);
  if (!kept) {
    debugLog("Save store: could not set \"", key, "\" aside: ", error,
             "; it is left as it is and will not be saved over");
    // The key may not have been held before this call; the hold is what makes save refuse it from
    // here on.
    hold(key, why + "; it could not be set aside: " + error, true);
    return std::nullopt;
  }
  std::erase_if(report_.held, [&](const HeldKey& h) { return h.key == key; });
  report_.setAside.push_back({std::string(key), *kept, why});
  ++report_.changes;
  return kept;
}

// Keeps one entry per key: a later problem replaces the reason and the flag of the earlier one.
void SaveStore::hold(std::string_view key, std::string why, bool damaged) {
  for (HeldKey& h : report_.held) {
    if (h.key == key) {
      h.why = std::move(why);
      h.damaged = damaged;
      ++report_.changes;
      return;
    }
  }
  report_.held.push_back({std::string(key), std::move(why), damaged});
  ++report_.changes;
}

// The pointer leads into report_.held, so use it before the next hold or setAside changes that
// vector.
const std::string* SaveStore::heldReason(std::string_view key) const {
  for (const HeldKey& h : report_.held)
    if (h.key == key) return &h.why;
  return nullptr;
}

bool SaveStore::deleteAll() {
  std::string reason;
  // An empty dir_ is tested first, since joining it with the list's name would give a path
  // relative to the working directory.
  const auto keys = dir_.empty() ? std::nullopt : readKeyList(dir_, reason);
  if (!keys) {
    if (dir_.empty()) reason = kNoDirectory;
    debugLog("Save store: could not delete the saves in ", dir_.string(), ": ", reason);
    return false;
  }
  // One failure does not stop the loop; the remaining keys are still tried.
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
// Built on the first call, which is when the environment is read. Without a usable directory the
// path is empty, and saves fail with kNoDirectory.
SaveStore& processStore() {
  static SaveStore store(resolveDataDirFromEnvironment(std::nullopt).value_or(fs::path()));
  return store;
}
}  // namespace

SaveStore& saveStore() { return processStore(); }

// Assigns into the existing object, so references obtained from saveStore() stay valid and see the
// new directory.
void setSaveStoreDirectory(std::filesystem::path dir) {
  processStore() = SaveStore(std::move(dir));
}

}  // namespace platform
