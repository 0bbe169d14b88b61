// Data directory: where the game keeps its saves and other files.
//
// Contract
// - resolveDataDir picks, first match wins:
//   1. the --data-dir option, when given and not empty, as given;
//   2. $XDG_DATA_HOME/broadside, when XDG_DATA_HOME is set, non-empty and absolute (a relative
//      one is ignored, as the XDG base directory rules say);
//   3. $HOME/.local/share/broadside, when HOME is set and absolute;
//   4. none: with neither, the program refuses to guess (kNoDataDirMessage says what to do),
//      rather than scatter the player's progress into whatever directory it was started in.
// - resolveDataDir only computes a path; it touches neither the file system nor the
//   environment. resolveDataDirFromEnvironment reads XDG_DATA_HOME and HOME.
// - ensureDataDir creates the directory and its parents. It returns true when the directory
//   exists afterwards; otherwise it writes one line to the debug log saying which path and why,
//   and returns false. It never throws.
// - DataDirLock::acquire takes an exclusive, non-blocking lock (flock) on the directory itself,
//   so that two games never write one directory; nothing is created in it. It fails with
//   *busy set when another process holds the lock. The lock goes with the object or the process.
// - The game's own directory is the one it locked, not whatever comes to bear its name: once
//   guardDataDir(dir, lock) has noted that directory (its device and inode, from the lock's
//   descriptor, or from the path when there is no lock), dataDirGone(dir) says for that same
//   path whether it still names that directory. When it does not (moved, deleted, another
//   made in its place) it gives the reason in a player's words, "the data directory DIR was
//   moved or deleted" (DIR escaped as printable() does); otherwise, and for any other path,
//   nullopt. ensureDataDir refuses such a path (one debug-log line) rather than make a new
//   directory there (and never makes the guarded path at all), and the save store fails its
//   saves with that reason (also one that failed as the directory went), so the game never
//   writes into a directory another game may have locked. clearDataDirGuard() forgets it.
//   These may be called from any thread.
// - DataDirectory is the world's service naming that directory for the services that keep files
//   (save store, reminders, analytics, screenshots). It starts at the environment's default (an
//   empty path when there is none); the program sets the resolved --data-dir at start-up, tests
//   set a temporary one.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class World;

inline constexpr const char* kNoDataDirMessage =
    "no data directory: HOME is not set to an absolute path and XDG_DATA_HOME is not set to an "
    "absolute path; give --data-dir DIR or set XDG_DATA_HOME";

std::optional<std::filesystem::path> resolveDataDir(
    const std::optional<std::filesystem::path>& option, const char* xdgDataHome, const char* home);
std::optional<std::filesystem::path> resolveDataDirFromEnvironment(
    const std::optional<std::filesystem::path>& option);
bool ensureDataDir(const std::filesystem::path& dir);

class DataDirLock {
 public:
  static std::unique_ptr<DataDirLock> acquire(const std::filesystem::path& dir, std::string* error,
                                              bool* busy);
  ~DataDirLock();
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;
  int fd() const { return fd_; }

 private:
  explicit DataDirLock(int fd) : fd_(fd) {}
  int fd_;
};

void guardDataDir(const std::filesystem::path& dir, const DataDirLock* lock);
void clearDataDirGuard();
std::optional<std::string> dataDirGone(const std::filesystem::path& dir);
/// Whether dir is the directory guardDataDir noted (the same path).
bool dataDirGuarded(const std::filesystem::path& dir);

class DataDirectory {
 public:
  explicit DataDirectory(World& world);
  const std::filesystem::path& path() const { return path_; }
  void setPath(std::filesystem::path path) { path_ = std::move(path); }

 private:
  std::filesystem::path path_;
};

}  // namespace platform
