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
//   missing, but not the game's locked one once it was moved or deleted (dataDirGone in
//   data_dir.h): that save fails with its reason and nothing is written at the path. A value larger
//   than kMaxValueBytes is refused: the store writes nothing it could not read back.
// - The writing is the file writer's (file_writer.h). Inline (headless runs, tests, the browser)
//   save is done when it returns, as above. With the writer's thread (the window) save checks
//   the key and encodes the value at once (refusals fail at once, as above), hands the bytes to
//   the thread and returns true; the write's outcome (the log line, the report) arrives at the
//   writer's next deliver(), in the order saved. The newest record wins: a save still waiting
//   for the thread when a newer one of its key comes is dropped (it counts in `saves`, and its
//   outcome is the newer one's); one already being written finishes first. Every other call
//   (has, read, load, setAside, deleteAll) and setSaveStoreDirectory settle() first, so the
//   store never reads or removes what is still on its way.
// - read tells apart what can be stored under a key: Missing (no file), Loaded (the JSON value),
//   Damaged (the file was read and is not JSON, or it is larger than kMaxValueBytes and was not
//   read at all) and Unreadable (a read error, or not a regular file: a directory, pipe, device).
//   Reading never blocks and never throws. Damaged and Unreadable write one debug-log line naming
//   the key and the reason.
// - A key read as Damaged or Unreadable is held: save refuses it (false, one log line) for the
//   store's life, so a file that could not be read is never written over. setAside(key) moves a
//   damaged file out of the way (setAsideDamaged: "key.damaged", "key.damaged.N", the newest
//   kKeptDamagedCopies kept) and releases the hold; when it cannot, the key stays held. A caller
//   that finds a Loaded value unusable calls setAside the same way.
// - load is read for callers that only want a value: the JSON, or nullopt for anything else.
// - report() says what became of the store's saves and files, for telling the player: every
//   save and whether the last one failed (with the reason in a player's words), the damaged files
//   set aside, the keys held. `changes` counts every change of the report.
// - The directory is shared with other programs' files, so the store lists every key ever saved
//   through any SaveStore on that directory in kKeyListName (one key per line, replaced the same
//   atomic way, and updated before the value is written, so no saved key goes unlisted). The
//   store never writes a list larger than kMaxKeyListBytes, which is what it reads back: keys
//   whose files are gone are dropped first, and a save that would still overflow it fails ("the
//   store's key list .savestore-keys is full"). A save that finds a list larger than that (none
//   of this store's) rebuilds it from the files present: the listed keys (of the first 16 MiB)
//   whose files are there; one that is a file but cannot be read (an I/O error) is started
//   anew. Either way one line on stderr names the file. A list that is no file (a pipe, a
//   directory) fails the save, naming the file.
//   deleteAll removes the listed keys' files (but not a held key's) and the list, nothing else.
// - A store with an empty directory path (no data directory could be had) saves and reads
//   nothing: every call fails with "no data directory".
// - saveStore() is the process's store, as the game's static save and load operations reach it;
//   the program points it at the data directory at start-up (setSaveStoreDirectory), tests at a
//   temporary one. Until then it uses the environment's default data directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

class SaveStore {
 public:
  static constexpr std::string_view kKeyListName = ".savestore-keys";
  /// A record is a few hundred bytes; this leaves room for anything the game will ever keep.
  static constexpr size_t kMaxValueBytes = 256 * 1024;
  static constexpr size_t kMaxKeyListBytes = 64 * 1024;
  static constexpr size_t kKeptDamagedCopies = 5;

  struct Read {
    enum class Status { Missing, Loaded, Damaged, Unreadable };
    Status status = Status::Missing;
    nlohmann::json value;  // Loaded only
    std::string reason;    // Damaged and Unreadable
  };

  struct SetAsideFile {
    std::string key, keptAs, why;
  };
  struct HeldKey {
    std::string key, why;
    bool damaged = false;  // read and found damaged (not yet, or not to be, set aside)
  };
  struct Report {
    int saves = 0;
    int failedSaves = 0;
    bool lastSaveFailed = false;
    std::string lastFailure;  // the last failed save's reason in a player's words: "disk full"
    std::vector<SetAsideFile> setAside;
    std::vector<HeldKey> held;
    uint64_t changes = 0;
  };

  explicit SaveStore(std::filesystem::path dir);
  SaveStore(SaveStore&&) noexcept;
  SaveStore& operator=(SaveStore&&) noexcept;
  ~SaveStore();
  /// Saves handed to the writer's thread whose outcome has not arrived yet.
  size_t pendingSaves() const;
  /// Flushes the file writer when a save of this store is pending: written, and told.
  void settle() const;

  const std::filesystem::path& dir() const { return dir_; }

  bool save(std::string_view key, const nlohmann::json& value);
  /// Keeps the members in the order they were built in (a plain json sorts them).
  bool save(std::string_view key, const nlohmann::ordered_json& value);
  bool has(std::string_view key) const;
  Read read(std::string_view key);
  std::optional<nlohmann::json> load(std::string_view key);
  /// The name the damaged file was kept as, or nullopt (logged) when it could not be moved.
  std::optional<std::string> setAside(std::string_view key, const std::string& why);
  /// Holds the key as Unreadable for `why`, as a failed read would: for a record the program
  /// found unreadable where the store cannot look (the browser's storage under the directory).
  void holdUnreadable(std::string_view key, std::string why);
  /// The reason the key is held, when it is.
  const std::string* heldReason(std::string_view key) const;
  /// Removes every key file listed for this directory, then the list. False (with a log line
  /// per problem) if some file could not be removed; the list then stays for another try.
  bool deleteAll();
  const Report& report() const;

 private:
  struct Shared;
  void hold(std::string_view key, std::string why, bool damaged);

  std::filesystem::path dir_;
  // The report and what is on its way to the writer; the writer's completions hold it too, so
  // an outcome that arrives after the store was replaced goes nowhere harmful.
  std::shared_ptr<Shared> s_;
};

SaveStore& saveStore();
void setSaveStoreDirectory(std::filesystem::path dir);

}  // namespace platform
