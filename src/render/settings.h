// Settings: the desktop's own preferences, kept in "settings.json" beside the save.
//
// Contract
// - The file lives in the data directory and holds {"muted": bool, "music": bool,
//   "reduceMotion": bool}. It is not part of the game's progress ("saveData"): the game never
//   reads or writes it.
// - reduceMotion asks for a calm picture: no camera shake on blasts, no pulsing interface.
// - loadSettings returns the defaults (sound and music on, full motion) for a missing,
//   unreadable or malformed file (or anything but a regular file, or one over 16 KiB: it is read
//   without blocking and never whole). A member that is missing or not a boolean keeps its
//   default, so files written before a member existed load as they were (a file without "music"
//   keeps the music on); members it does not know are ignored. saveSettings replaces the file
//   atomically and returns the reason on failure.
// - The sound steps through three states, one key press each (nextSoundStep): everything on ->
//   music off (the sea and the game's sounds stay) -> all muted -> everything on. Muted mutes
//   everything, whatever "music" says. The step leaves the other settings as they are.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace render {

inline constexpr const char* kSettingsFile = "settings.json";

struct Settings {
  bool muted = false;
  bool music = true;
  bool reduceMotion = false;
  bool operator==(const Settings&) const = default;
};

Settings loadSettings(const std::filesystem::path& dataDir);
std::optional<std::string> saveSettings(const std::filesystem::path& dataDir,
                                        const Settings& settings);
Settings nextSoundStep(const Settings& settings);

}  // namespace render
