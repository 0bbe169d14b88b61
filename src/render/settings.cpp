/*
 * Loads and saves the player's preferences as one small JSON object, and works out the next sound
 * choice. Loading starts from the defaults and lets each usable member replace one, so a bad value
 * costs only itself.
 */
#include "render/settings.h"

#include <nlohmann/json.hpp>

#include "platform/system/atomic_file.h"

namespace render {

namespace {
constexpr size_t kMaxBytes = 16 * 1024;  // the file is a line of a few members

void readFlag(const nlohmann::json& json, const char* name, bool& flag) {
  // A missing name or another type, such as 1 for true, leaves the flag at its default.
  if (const auto it = json.find(name); it != json.end() && it->is_boolean()) flag = it->get<bool>();
}

}  // namespace

Settings loadSettings(const std::filesystem::path& dataDir) {
  Settings s;
  const platform::FileRead bytes = platform::readFileBounded(dataDir / kSettingsFile, kMaxBytes);
  if (!bytes) return s;
  // With exceptions off, malformed text gives a discarded value, which fails the is_object() test
  // below.
  const auto json = nlohmann::json::parse(*bytes.bytes, nullptr, false);
  if (json.is_object()) {
    readFlag(json, "muted", s.muted);
    readFlag(json, "music", s.music);
    readFlag(json, "reduceMotion", s.reduceMotion);
  }
  return s;
}

std::optional<std::string> saveSettings(const std::filesystem::path& dataDir,
                                        const Settings& settings) {
  const nlohmann::ordered_json json{{"muted", settings.muted},
                                    {"music", settings.music},
                                    {"reduceMotion", settings.reduceMotion}};
  return platform::replaceFileAtomically(dataDir, kSettingsFile, json.dump() + "\n", 0644);
}

// Steps through three states: music on, music off, muted, then music on again. Muted is tested
// first, so leaving it turns music on whatever the flag held.
Settings nextSoundStep(const Settings& settings) {
  Settings next = settings;
  if (settings.muted) {
    next.muted = false;
    next.music = true;
  } else if (settings.music) {
    next.music = false;
  } else {
    next.muted = true;
  }
  return next;
}

}  // namespace render
