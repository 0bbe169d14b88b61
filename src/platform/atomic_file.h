// Atomic files: whole-file reads and crash-safe replacement.
//
// Contract
// - replaceFileAtomically writes `bytes` to a temporary "name.tmp.XXXXXX" in `dir`, syncs it,
//   gives it `mode`, renames it over dir/name and syncs the directory. A crash leaves either the
//   old file or the new one. On failure it returns the reason ("write: No space left on
//   device"), leaves the old file as it was and no temporary behind; on success nullopt. A
//   failing directory sync after the rename is no failure: the new content is already in place.
// - readWholeFile returns the file's bytes, or nullopt with errno in `err` (ENOENT: no file).
// - filesChanged() calls the hook set by setFilesChangedHook (none by default); the game calls it
//   after every file it replaces or appends to. The browser build copies its data directory back
//   to the browser's storage from there.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::optional<std::string> replaceFileAtomically(const std::filesystem::path& dir,
                                                 std::string_view name, std::string_view bytes,
                                                 mode_t mode = 0600);

std::optional<std::string> readWholeFile(const std::filesystem::path& path, int& err);

void setFilesChangedHook(void (*hook)());
void filesChanged();

}  // namespace platform
