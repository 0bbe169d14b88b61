// Data directory: where the game keeps its saves and other files.
//
// Contract
// - resolveDataDir picks, first match wins:
//   1. the --data-dir option, when given and not empty, as given;
//   2. $XDG_DATA_HOME/broadside, when XDG_DATA_HOME is set, non-empty and absolute (a relative
//      one is ignored, as the XDG base directory rules say);
//   3. $HOME/.local/share/broadside, when HOME is set and non-empty;
//   4. "./broadside-data".
// - resolveDataDir only computes a path; it touches neither the file system nor the
//   environment. resolveDataDirFromEnvironment reads XDG_DATA_HOME and HOME.
// - ensureDataDir creates the directory and its parents. It returns true when the directory
//   exists afterwards; otherwise it writes one line to the debug log saying which path and why,
//   and returns false. It never throws.
// - DataDirectory is the world's service naming that directory for the services that keep files
//   (save store, reminders, analytics, screenshots). It starts at the environment's default; the
//   program sets the resolved --data-dir at start-up, tests set a temporary one.
#pragma once

#include <filesystem>
#include <optional>

namespace platform {

class World;

std::filesystem::path resolveDataDir(const std::optional<std::filesystem::path>& option,
                                     const char* xdgDataHome, const char* home);
std::filesystem::path resolveDataDirFromEnvironment(
    const std::optional<std::filesystem::path>& option);
bool ensureDataDir(const std::filesystem::path& dir);

class DataDirectory {
 public:
  explicit DataDirectory(World& world);
  const std::filesystem::path& path() const { return path_; }
  void setPath(std::filesystem::path path) { path_ = std::move(path); }

 private:
  std::filesystem::path path_;
};

}  // namespace platform
