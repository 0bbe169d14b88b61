// Atomic files: bounded reads, crash-safe replacement and the keeping of damaged files.
//
// Contract
// - replaceFileAtomically writes `bytes` to a temporary "name.tmp.XXXXXX" in `dir`, syncs it,
//   gives it `mode`, renames it over dir/name and syncs the directory. A crash leaves either the
//   old file or the new one. On failure it returns the reason ("write: No space left on
//   device"), with the errno in *err when given, leaves the old file as it was and no temporary
//   behind; on success nullopt. A directory sync that fails after the rename (or a directory
//   that cannot be opened for it) is a failure too, with its reason and errno: the new content
//   is in place, but a crash could still bring the old one back. A file system that does not
//   sync directories at all (EINVAL, ENOSYS, ENOTSUP) is no failure.
// - readFileBounded reads a regular file of at most maxBytes, whole, and never blocks: the path
//   is checked before it is opened (a named pipe, device, socket or directory is not opened at
//   all; a link is followed to what it names), opened with O_NONBLOCK and checked again, and no
//   more than maxBytes + 1 bytes are ever read, so a file that grows meanwhile is still refused.
//   The result is the bytes or one error kind: Missing (nothing there, or a dangling link),
//   NotRegular, TooLarge, or Failed (with errno: permission, I/O error...). It never throws.
// - describeError(errno) is the failure in a player's words ("disk full", "permission denied").
// - setAsideDamaged renames dir/name to a name of its own, never one that exists: name +
//   ".damaged" for the first, then ".damaged.N" with N one past the highest kept. Afterwards it
//   removes the oldest kept copies (lowest N, ".damaged" being 0) beyond `keep`. It returns the
//   new file name, or nullopt with the reason in *error, leaving the file where it was.
// - removeLeftoverTemporaries removes the regular files "BASE.tmp.XXXXXX" (six letters or
//   digits, as mkstemp makes them) in dir whose BASE `ours` accepts, and returns how many went.
//   Only a process that holds the directory's lock may call it: another's temporary may be live.
// - filesChanged() calls the hook set by setFilesChangedHook (none by default); the game calls it
//   after every file it replaces or appends to. The browser build copies its data directory back
//   to the browser's storage from there. On a thread that called deferFilesChanged(flag) (the
//   file writer's, file_writer.h) it only sets *flag, and the hook runs where the flag is read.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::optional<std::string> replaceFileAtomically(const std::filesystem::path& dir,
                                                 std::string_view name, std::string_view bytes,
                                                 mode_t mode = 0600, int* err = nullptr);

struct FileRead {
  enum class Error { None, Missing, NotRegular, TooLarge, Failed };

  std::optional<std::string> bytes;  // set exactly when error is None
  Error error = Error::None;
  int err = 0;         // errno, for Missing and Failed
  std::string reason;  // what is wrong, for a log line: "Is a named pipe", "Permission denied"

  explicit operator bool() const { return error == Error::None; }
};

FileRead readFileBounded(const std::filesystem::path& path, size_t maxBytes);

std::string describeError(int err);

std::optional<std::string> setAsideDamaged(const std::filesystem::path& dir, std::string_view name,
                                           size_t keep, std::string* error);

size_t removeLeftoverTemporaries(const std::filesystem::path& dir,
                                 const std::function<bool(std::string_view base)>& ours);

void setFilesChangedHook(void (*hook)());
void filesChanged();
/// For the calling thread only; null calls the hook again.
void deferFilesChanged(std::atomic<bool>* flag);

}  // namespace platform
