#include "render/settings.h"

#include <nlohmann/json.hpp>

#include "platform/atomic_file.h"

namespace render {

Settings loadSettings(const std::filesystem::path& dataDir) {
  Settings s;
  int err = 0;
  const auto bytes = platform::readWholeFile(dataDir / kSettingsFile, err);
  if (!bytes) return s;
  const auto json = nlohmann::json::parse(*bytes, nullptr, false);
  if (json.is_object()) {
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
