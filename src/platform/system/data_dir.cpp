#include "platform/system/data_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "platform/engine/log.h"
#include "platform/engine/printable.h"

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

namespace {

// The directory the game locked, as it was when it was locked.
struct Guard {
  std::mutex mutex;
  bool set = false;
  fs::path path;
  dev_t dev = 0;
  ino_t ino = 0;
};

Guard& guard() {
  static Guard g;
  return g;
}

}  // namespace

void guardDataDir(const fs::path& dir, const DataDirLock* lock) {
  struct stat st {};
  const int got = lock ? ::fstat(lock->fd(), &st) : ::stat(dir.c_str(), &st);
  Guard& g = guard();
  const std::lock_guard<std::mutex> hold(g.mutex);
  g.set = got == 0;
  g.path = dir;
  g.dev = st.st_dev;
  g.ino = st.st_ino;
}

void clearDataDirGuard() {
  Guard& g = guard();
  const std::lock_guard<std::mutex> hold(g.mutex);
  g.set = false;
  g.path.clear();
}

bool dataDirGuarded(const fs::path& dir) {
  Guard& g = guard();
  const std::lock_guard<std::mutex> hold(g.mutex);
  return g.set && dir == g.path;
}

std::optional<std::string> dataDirGone(const fs::path& dir) {
  Guard& g = guard();
  const std::lock_guard<std::mutex> hold(g.mutex);
  if (!g.set || dir != g.path) return std::nullopt;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && st.st_dev == g.dev && st.st_ino == g.ino)
    return std::nullopt;
  return "the data directory " + printable(dir.string()) + " was moved or deleted";
}

bool ensureDataDir(const fs::path& dir) {
  if (dir.empty()) {
    debugLog("Data directory is not usable: ", kNoDataDirMessage);
    return false;
  }
  if (const auto gone = dataDirGone(dir)) {
    // Making it anew would let a second game lock the new one while this one writes into it.
    debugLog("Data directory ", dir.string(), " is not usable: it was moved or deleted");
    return false;
  }
  // The locked directory is there (just checked) and is never made again: a directory made
  // between the check and the making would be one another game may lock.
  if (dataDirGuarded(dir)) return true;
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
