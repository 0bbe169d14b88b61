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

bool isPlainName(std::string_view key) {
  return !key.empty() && key != "." && key != ".." && key != SaveStore::kKeyListName &&
         key.find_first_of(std::string_view("/\n\0", 3)) == std::string_view::npos;
}

bool checkKey(std::string_view key) {
  if (isPlainName(key)) return true;
  debugLog("Save store: refused key \"", key, "\": keys must be plain file names");
  return false;
}

std::string failure(const char* step, int err) {
  return std::string(step) + ": " + std::strerror(err);
}

// The listed keys; a missing list is an empty one. Lines that are not plain names are skipped,
// so a damaged list cannot make deleteAll reach outside the directory.
std::optional<std::vector<std::string>> readKeyList(const fs::path& dir, std::string& reason) {
  int err = 0;
  const auto text = readWholeFile(dir / SaveStore::kKeyListName, err);
  std::vector<std::string> keys;
  if (!text) {
    if (err == ENOENT) return keys;
    reason = failure("reading the key list", err);
    return std::nullopt;
  }
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    const std::string_view line(text->data() + start, end - start);
    if (isPlainName(line) && std::find(keys.begin(), keys.end(), line) == keys.end()) {
      keys.emplace_back(line);
    }
    start = end + 1;
  }
  return keys;
}

}  // namespace

bool SaveStore::save(std::string_view key, const nlohmann::json& value) {
  return save(key, nlohmann::ordered_json(value));
}

bool SaveStore::save(std::string_view key, const nlohmann::ordered_json& value) {
  if (!checkKey(key)) return false;
  const std::string name(key);
  auto fail = [&](const std::string& reason) {
    debugLog("Save store: could not save \"", key, "\": ", reason);
    return false;
  };

  std::string bytes;
  try {
    bytes = value.dump();
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("cannot encode the value: ") + e.what());  // e.g. invalid UTF-8
  }

  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) return fail("creating " + dir_.string() + ": " + ec.message());

  std::string reason;
  auto keys = readKeyList(dir_, reason);
  if (!keys) return fail(reason);
  if (std::find(keys->begin(), keys->end(), name) == keys->end()) {
    keys->push_back(name);
    std::string list;
    for (const std::string& k : *keys) list += k + '\n';
    if (auto error = replaceFileAtomically(dir_, std::string(kKeyListName), list)) {
      return fail("updating the key list: " + *error);
    }
  }

  if (auto error = replaceFileAtomically(dir_, name, bytes)) return fail(*error);
  return true;
}

bool SaveStore::has(std::string_view key) const {
  if (!checkKey(key)) return false;
  std::error_code ec;
  return fs::is_regular_file(dir_ / key, ec);
}

std::optional<nlohmann::json> SaveStore::load(std::string_view key) const {
  if (!checkKey(key)) return std::nullopt;
  int err = 0;
  const auto bytes = readWholeFile(dir_ / key, err);
  if (!bytes) {
    if (err != ENOENT) debugLog("Save store: could not load \"", key, "\": ", failure("read", err));
    return std::nullopt;
  }
  try {
    return nlohmann::json::parse(*bytes);
  } catch (const std::exception& e) {
    debugLog("Save store: could not load \"", key, "\": not valid JSON: ", e.what());
    return std::nullopt;
  }
}

bool SaveStore::deleteAll() {
  std::string reason;
  const auto keys = readKeyList(dir_, reason);
  if (!keys) {
    debugLog("Save store: could not delete the saves in ", dir_.string(), ": ", reason);
    return false;
  }
  bool ok = true;
  for (const std::string& key : *keys) {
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
  static SaveStore store(resolveDataDirFromEnvironment(std::nullopt));
  return store;
}
}  // namespace

SaveStore& saveStore() { return processStore(); }

void setSaveStoreDirectory(std::filesystem::path dir) {
  processStore() = SaveStore(std::move(dir));
}

}  // namespace platform
