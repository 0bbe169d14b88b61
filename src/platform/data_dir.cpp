/*
 * Works out which directory the game keeps its files in and creates it when asked; the choice is a
 * pure function of its arguments, and one wrapper feeds it the environment.
 */
#include "platform/data_dir.h"

#include <cstdlib>
#include <system_error>

#include "platform/log.h"

namespace platform {

namespace fs = std::filesystem;

fs::path resolveDataDir(const std::optional<fs::path>& option, const char* xdgDataHome,
                        const char* home) {
  if (option && !option->empty()) return *option;
  if (xdgDataHome != nullptr && *xdgDataHome != '\0') {
    // A relative value such as "data" falls through to the HOME rule instead of ending the search.
    const fs::path xdg(xdgDataHome);
    if (xdg.is_absolute()) return xdg / "broadside";
  }
  if (home != nullptr && *home != '\0') return fs::path(home) / ".local" / "share" / "broadside";
  return fs::path(".") / "broadside-data";
}

fs::path resolveDataDirFromEnvironment(const std::optional<fs::path>& option) {
  return resolveDataDir(option, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

bool ensureDataDir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Both calls share ec, so a failed directory query supplies the logged reason just as a failed
  // creation does.
  if (!ec && fs::is_directory(dir, ec)) return true;
  // An existing non-directory is no error to create_directories on every library; name it.
  const std::string reason = ec ? ec.message() : "it exists and is not a directory";
  debugLog("Data directory ", dir.string(), " is not usable: ", reason);
  return false;
}

DataDirectory::DataDirectory(World& /*world*/)
    : path_(resolveDataDirFromEnvironment(std::nullopt)) {}

}  // namespace platform
