/*
 * Loads and saves the mute preference as a small JSON file; a load step that fails leaves the
 * default in place.
 */
#include "render/settings.h"

#include <nlohmann/json.hpp>

#include "platform/atomic_file.h"

namespace render {

namespace {
constexpr size_t kMaxBytes = 16 * 1024;  // the file is a line of one member
}  // namespace

Settings loadSettings(const std::filesystem::path& dataDir) {
  Settings s;
  const platform::FileRead bytes = platform::readFileBounded(dataDir / kSettingsFile, kMaxBytes);
  if (!bytes) return s;
  // With exceptions off, bad JSON parses to a discarded value, which the is_object test turns
  // away.
  const auto json = nlohmann::json::parse(*bytes.bytes, nullptr, false);
  if (json.is_object()) {
    // A member of another type, such as "muted": 1, keeps the default.
    if (const auto it = json.find("muted"); it != json.end() && it->is_boolean())
      s.muted = it->get<bool>();
  }
  return s;
}

std::optional<std::string> saveSettings(const std::filesystem::path& dataDir,
                                        const Settings& settings) {
  const nlohmann::ordered_json json{{"muted", settings.muted}};
  return platform::replaceFileAtomically(dataDir, kSettingsFile, json.dump() + "\n", 0644);
}

}  // namespace render
