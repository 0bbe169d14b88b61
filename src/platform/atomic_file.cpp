/*
 * Replaces a file by writing a temporary sibling, syncing it and renaming it over the target, so a
 * reader opening the name finds the old content or the new, not a partial write. Reading is a
 * plain loop to end of file. The two report in opposite senses: an empty optional means success
 * from the replacement but failure from the read. A process-wide hook is told of each completed
 * replacement.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
std::string failure(const char* step, int err) {
  return std::string(step) + ": " + std::strerror(err);
}
void (*filesChangedHook)() = nullptr;
}  // namespace

void setFilesChangedHook(void (*hook)()) { filesChangedHook = hook; }

void filesChanged() {
  if (filesChangedHook) filesChangedHook();
}

std::optional<std::string> replaceFileAtomically(const std::filesystem::path& dir,
                                                 std::string_view name, std::string_view bytes,
                                                 mode_t mode) {
  // The temporary file shares the target's directory because rename cannot cross file systems.
  std::string tmp = (dir / (std::string(name) + ".tmp.XXXXXX")).string();
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return failure("creating a temporary file", errno);

  // The first failing step and its errno; later steps are skipped, but the file is closed.
  const char* step = nullptr;
  int err = 0;
  auto failed = [&](const char* what, int e) {
    step = what;
    err = e;
  };
  // A short write advances done and the loop sends the rest; with 10 bytes and a first write of 4,
  // the next starts at offset 4. Empty input skips the loop and yields an empty file.
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      failed("write", n < 0 ? errno : EIO);
      break;
    }
  }
  // mkstemp creates the file readable and writable by its owner only, so the requested mode is set
  // explicitly, unaffected by the umask.
  if (step == nullptr && ::fchmod(fd, mode) != 0) failed("chmod", errno);
  if (step == nullptr && ::fsync(fd) != 0) failed("fsync", errno);
  // close stands first in the condition so that it runs even after a failed step, whose error is
  // then kept.
  if (::close(fd) != 0 && step == nullptr) failed("close", errno);
  const std::filesystem::path target = dir / name;
  if (step == nullptr && ::rename(tmp.c_str(), target.c_str()) != 0) failed("rename", errno);
  if (step != nullptr) {
    ::unlink(tmp.c_str());
    return failure(step, err);
  }
  // Makes the rename itself durable.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  filesChanged();
  return std::nullopt;
}

// Sets err only on failure; an empty file gives an empty string, not nullopt.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, int& err) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return std::nullopt;
  }
  std::string bytes;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      bytes.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      err = errno;
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace platform
