// Settings: the desktop's own preferences, kept in "settings.json" beside the save.
//
// Contract
// - The file lives in the data directory and holds {"muted": bool, "music": bool}. It is not
//   part of the game's progress ("saveData"): the game never reads or writes it.
// - loadSettings returns the defaults (sound on, music on) for a missing, unreadable or
//   malformed file (or anything but a regular file, or one over 16 KiB: it is read without
//   blocking and never whole), takes each member it knows on its own (a file without "music",
//   as earlier versions wrote, keeps the music on) and ignores members it does not know;
//   saveSettings replaces the file atomically and returns the reason on failure.
// - The sound steps through three states, one key press each (nextSoundStep): everything on ->
//   music off (the sea and the game's sounds stay) -> all muted -> everything on. Muted mutes
//   everything, whatever "music" says.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace render {

inline constexpr const char* kSettingsFile = "settings.json";

struct Settings {
  bool muted = false;
  bool music = true;
  bool operator==(const Settings&) const = default;
};

Settings loadSettings(const std::filesystem::path& dataDir);
std::optional<std::string> saveSettings(const std::filesystem::path& dataDir,
                                        const Settings& settings);
Settings nextSoundStep(const Settings& settings);

}  // namespace render
