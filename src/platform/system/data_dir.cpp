#include "platform/system/data_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/engine/log.h"

namespace platform {

namespace fs = std::filesystem;

std::optional<fs::path> resolveDataDir(const std::optional<fs::path>& option,
                                       const char* xdgDataHome, const char* home) {
  if (option && !option->empty()) return *option;
  if (xdgDataHome != nullptr && *xdgDataHome != '\0') {
    const fs::path xdg(xdgDataHome);
    if (xdg.is_absolute()) return xdg / "broadside";
  }
  if (home != nullptr && fs::path(home).is_absolute())
    return fs::path(home) / ".local" / "share" / "broadside";
  return std::nullopt;
}

std::optional<fs::path> resolveDataDirFromEnvironment(const std::optional<fs::path>& option) {
  return resolveDataDir(option, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

bool ensureDataDir(const fs::path& dir) {
  if (dir.empty()) {
    debugLog("Data directory is not usable: ", kNoDataDirMessage);
    return false;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!ec && fs::is_directory(dir, ec)) return true;
  // An existing non-directory is no error to create_directories on every library; name it.
  const std::string reason = ec ? ec.message() : "it exists and is not a directory";
  debugLog("Data directory ", dir.string(), " is not usable: ", reason);
  return false;
}

std::unique_ptr<DataDirLock> DataDirLock::acquire(const fs::path& dir, std::string* error,
                                                  bool* busy) {
  if (busy) *busy = false;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = std::string("opening it: ") + std::strerror(errno);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (busy) *busy = err == EWOULDBLOCK;
    if (error) *error = err == EWOULDBLOCK ? "another game is using it" : std::strerror(err);
    return nullptr;
  }
  return std::unique_ptr<DataDirLock>(new DataDirLock(fd));
}

DataDirLock::~DataDirLock() { ::close(fd_); }

DataDirectory::DataDirectory(World& /*world*/)
    : path_(resolveDataDirFromEnvironment(std::nullopt).value_or(fs::path())) {}

}  // namespace platform
