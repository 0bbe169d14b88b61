// Save store: the game's persistent key-value store, one JSON file per key.
//
// Contract
// - A key's value lives in dir/<key>, written as compact UTF-8 JSON (nlohmann::json::dump()).
// - Keys must be plain file names: empty, ".", "..", names containing '/', '\0' or '\n', and
//   the store's own list file (kKeyListName) are refused with one debug-log line (false or
//   nullopt), so a bad key can never reach outside the directory.
// - save replaces the file atomically: the value is written to a temporary "key.tmp.XXXXXX" in
//   the same directory, synced and renamed over the old file, then the directory is synced. On
//   any failure the old file is left as it was, the temporary file is removed, one debug-log
//   line names the key and the reason, and save returns false. The directory is created when
//   missing.
// - load returns nullopt for a missing key without a word; for a file that cannot be read or is
//   not JSON it writes one debug-log line naming the key and the reason. load never throws.
// - The directory is shared with other programs' files, so the store lists every key ever saved
//   through any SaveStore on that directory in kKeyListName (one key per line, replaced the same
//   atomic way, and updated before the value is written, so no saved key goes unlisted).
//   deleteAll removes the listed keys' files and the list, and nothing else.
// - saveStore() is the process's store, as the game's static save and load operations reach it;
//   the program points it at the data directory at start-up (setSaveStoreDirectory), tests at a
//   temporary one. Until then it uses the environment's default data directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

class SaveStore {
 public:
  static constexpr std::string_view kKeyListName = ".savestore-keys";

  explicit SaveStore(std::filesystem::path dir) : dir_(std::move(dir)) {}

  const std::filesystem::path& dir() const { return dir_; }

  bool save(std::string_view key, const nlohmann::json& value);
  /// Keeps the members in the order they were built in (a plain json sorts them).
  bool save(std::string_view key, const nlohmann::ordered_json& value);
  bool has(std::string_view key) const;
  std::optional<nlohmann::json> load(std::string_view key) const;
  /// Removes every key file listed for this directory, then the list. False (with a log line
  /// per problem) if some file could not be removed; the list then stays for another try.
  bool deleteAll();

 private:
  std::filesystem::path dir_;
};

SaveStore& saveStore();
void setSaveStoreDirectory(std::filesystem::path dir);

}  // namespace platform
