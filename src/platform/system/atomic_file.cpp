#include "platform/system/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string failure(const char* step, int err) {
  return std::string(step) + ": " + std::strerror(err);
}

std::string sizeText(size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// Only regular files are read: a pipe or a device in a file's place would block the game or
// feed it without end.
const char* notRegular(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return "Is a directory";
  if (S_ISFIFO(mode)) return "Is a named pipe";
  if (S_ISSOCK(mode)) return "Is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "Is a device";
  return "Is not a regular file";
}

FileRead failed(FileRead::Error error, int err, std::string reason) {
  FileRead r;
  r.error = error;
  r.err = err;
  r.reason = std::move(reason);
  return r;
}

FileRead failedErrno(int err) {
  if (err == ENOENT) return failed(FileRead::Error::Missing, err, std::strerror(err));
  return failed(FileRead::Error::Failed, err, std::strerror(err));
}

FileRead tooLarge(size_t maxBytes) {
  return failed(FileRead::Error::TooLarge, 0, "Is larger than " + sizeText(maxBytes));
}

// What fsync says on a file system (or a C library, as the browser's) that does not sync
// directories at all.
bool cannotSyncDirectories(int err) {
  return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP;
}

void (*filesChangedHook)() = nullptr;
thread_local std::atomic<bool>* filesChangedNote = nullptr;

}  // namespace

void setFilesChangedHook(void (*hook)()) { filesChangedHook = hook; }

void filesChanged() {
  if (filesChangedNote) {
    filesChangedNote->store(true);
  } else if (filesChangedHook) {
    filesChangedHook();
  }
}

void deferFilesChanged(std::atomic<bool>* flag) { filesChangedNote = flag; }

std::optional<std::string> replaceFileAtomically(const fs::path& dir, std::string_view name,
                                                 std::string_view bytes, mode_t mode, int* errOut) {
  std::string tmp = (dir / (std::string(name) + ".tmp.XXXXXX")).string();
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    if (errOut) *errOut = errno;
    return failure("creating a temporary file", errno);
  }

  // The first failing step and its errno; later steps are skipped, but the file is closed.
  const char* step = nullptr;
  int err = 0;
  auto failedStep = [&](const char* what, int e) {
    step = what;
    err = e;
  };
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      failedStep("write", n < 0 ? errno : EIO);
      break;
    }
  }
  if (step == nullptr && ::fchmod(fd, mode) != 0) failedStep("chmod", errno);
  if (step == nullptr && ::fsync(fd) != 0) failedStep("fsync", errno);
  if (::close(fd) != 0 && step == nullptr) failedStep("close", errno);
  const fs::path target = dir / name;
  if (step == nullptr && ::rename(tmp.c_str(), target.c_str()) != 0) failedStep("rename", errno);
  if (step != nullptr) {
    ::unlink(tmp.c_str());
    if (errOut) *errOut = err;
    return failure(step, err);
  }
  // Makes the rename itself durable: until the directory is synced a crash may bring the old
  // file back, so a save whose directory cannot be synced is no save the game can vouch for.
  // A file system that does not sync directories at all has nothing more to give.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    step = "opening the directory to sync it";
    err = errno;
  } else {
    if (::fsync(dirFd) != 0 && !cannotSyncDirectories(errno)) {
      step = "fsync of the directory";
      err = errno;
    }
    ::close(dirFd);
  }
  filesChanged();
  if (step != nullptr) {
    if (errOut) *errOut = err;
    return failure(step, err);
  }
  return std::nullopt;
}

FileRead readFileBounded(const fs::path& path, size_t maxBytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return failedErrno(errno);
  if (const char* why = notRegular(st.st_mode)) return failed(FileRead::Error::NotRegular, 0, why);
  if (static_cast<uintmax_t>(st.st_size) > maxBytes) return tooLarge(maxBytes);

  // Checked again on the open file: the path may have been swapped for a pipe in between.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return failedErrno(errno);
  FileRead result;
  if (::fstat(fd, &st) != 0) {
    result = failedErrno(errno);
  } else if (const char* why = notRegular(st.st_mode)) {
    result = failed(FileRead::Error::NotRegular, 0, why);
  } else if (static_cast<uintmax_t>(st.st_size) > maxBytes) {
    result = tooLarge(maxBytes);
  } else {
    std::string bytes;
    bytes.resize(std::min(maxBytes, static_cast<size_t>(st.st_size)) + 1);
    size_t done = 0;
    for (;;) {
      if (done == bytes.size()) {
        if (done > maxBytes) break;  // one byte past the limit is enough to know
        bytes.resize(std::min(maxBytes + 1, std::max<size_t>(bytes.size() * 2, 4096)));
      }
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        result = failedErrno(errno);
        break;
      }
    }
    if (result.error == FileRead::Error::None) {
      if (done > maxBytes) {
        result = tooLarge(maxBytes);
      } else {
        bytes.resize(done);
        result.bytes = std::move(bytes);
      }
    }
  }
  ::close(fd);
  return result;
}

std::string describeError(int err) {
  switch (err) {
    case ENOSPC:
      return "disk full";
    case EDQUOT:
      return "disk quota exceeded";
    case EROFS:
      return "read-only file system";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EISDIR:
      return "a directory is in the way";
    case ENOTDIR:
      return "a file is in the way";
    case EFBIG:
      return "file too large";
    case EIO:
      return "input/output error";
    default: {
      std::string s = std::strerror(err);
      if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
      return s;
    }
  }
}

namespace {

// The kept copies of `name` in dir: (number, file name, is a directory). "NAME.damaged" is 0.
std::vector<std::tuple<unsigned long, std::string, bool>> damagedCopies(const fs::path& dir,
                                                                        const std::string& stem) {
  std::vector<std::tuple<unsigned long, std::string, bool>> found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (file.compare(0, stem.size(), stem) != 0) continue;
    const std::string_view rest = std::string_view(file).substr(stem.size());
    unsigned long n = 0;
    if (!rest.empty()) {
      if (rest.size() < 2 || rest.size() > 10 || rest[0] != '.') continue;
      bool digits = true;
      for (char c : rest.substr(1)) digits = digits && std::isdigit(static_cast<unsigned char>(c));
      if (!digits) continue;
      n = std::strtoul(std::string(rest.substr(1)).c_str(), nullptr, 10);
    }
    std::error_code typeEc;
    const bool isDir = it->symlink_status(typeEc).type() == fs::file_type::directory;
    found.emplace_back(n, file, isDir);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// rename that never replaces: EEXIST when `to` is taken.
int renameNoReplace(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  // A file system (or the browser's C library) without the flag: check, then rename (only this
  // game writes these names).
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::optional<std::string> setAsideDamaged(const fs::path& dir, std::string_view name, size_t keep,
                                           std::string* error) {
  const std::string stem = std::string(name) + ".damaged";
  const auto copies = damagedCopies(dir, stem);
  unsigned long n = copies.empty() ? 0 : std::get<0>(copies.back()) + 1;
  std::string kept;
  for (int tries = 0;; ++tries, ++n) {
    kept = n == 0 ? stem : stem + "." + std::to_string(n);
    const int err = renameNoReplace(dir / name, dir / kept);
    if (err == 0) break;
    if (err != EEXIST || tries >= 100) {
      if (error) *error = std::string("renaming it to ") + kept + ": " + std::strerror(err);
      return std::nullopt;
    }
  }
  // The oldest copies go first; directories in the way are not copies of ours.
  auto all = damagedCopies(dir, stem);
  std::erase_if(all, [](const auto& c) { return std::get<2>(c); });
  for (size_t i = 0; all.size() - i > keep && i < all.size(); ++i) {
    if (std::get<1>(all[i]) == kept) continue;
    ::unlink((dir / std::get<1>(all[i])).c_str());
  }
  return kept;
}

size_t removeLeftoverTemporaries(const fs::path& dir,
                                 const std::function<bool(std::string_view base)>& ours) {
  constexpr std::string_view kInfix = ".tmp.";
  constexpr size_t kRandom = 6;  // mkstemp's XXXXXX
  size_t removed = 0;
  std::error_code ec;
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (file.size() <= kInfix.size() + kRandom) continue;
    const size_t at = file.size() - kRandom - kInfix.size();
    if (std::string_view(file).substr(at, kInfix.size()) != kInfix) continue;
    const std::string_view random = std::string_view(file).substr(file.size() - kRandom);
    if (!std::all_of(random.begin(), random.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
      continue;
    std::error_code typeEc;
    if (it->symlink_status(typeEc).type() != fs::file_type::regular) continue;
    if (!ours(std::string_view(file).substr(0, at))) continue;
    doomed.push_back(it->path());
  }
  for (const fs::path& p : doomed) removed += ::unlink(p.c_str()) == 0;
  return removed;
}

}  // namespace platform
