// Settings: the desktop's own preferences, kept in "settings.json" beside the save.
//
// Contract
// - The file lives in the data directory and holds {"muted": bool}. It is not part of the game's
//   progress ("saveData"): the game never reads or writes it.
// - loadSettings returns the defaults (not muted) for a missing, unreadable or malformed file
//   (or anything but a regular file, or one over 16 KiB: it is read without blocking and never
//   whole), and ignores members it does not know; saveSettings replaces the file atomically and
//   returns the reason on failure.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace render {

inline constexpr const char* kSettingsFile = "settings.json";

struct Settings {
  bool muted = false;
  bool operator==(const Settings&) const = default;
};

Settings loadSettings(const std::filesystem::path& dataDir);
std::optional<std::string> saveSettings(const std::filesystem::path& dataDir,
                                        const Settings& settings);

}  // namespace render
