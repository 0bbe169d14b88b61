#include "render/settings.h"

#include <nlohmann/json.hpp>

#include "platform/atomic_file.h"

namespace render {

namespace {
constexpr size_t kMaxBytes = 16 * 1024;  // the file is a line of a few members
}  // namespace

Settings loadSettings(const std::filesystem::path& dataDir) {
  Settings s;
  const platform::FileRead bytes = platform::readFileBounded(dataDir / kSettingsFile, kMaxBytes);
  if (!bytes) return s;
  const auto json = nlohmann::json::parse(*bytes.bytes, nullptr, false);
  if (json.is_object()) {
    const auto flag = [&json](const char* name, bool& into) {
      if (const auto it = json.find(name); it != json.end() && it->is_boolean())
        into = it->get<bool>();
    };
    flag("muted", s.muted);
    flag("reduceMotion", s.reduceMotion);
  }
  return s;
}

std::optional<std::string> saveSettings(const std::filesystem::path& dataDir,
                                        const Settings& settings) {
  const nlohmann::ordered_json json{{"muted", settings.muted},
                                    {"reduceMotion", settings.reduceMotion}};
  return platform::replaceFileAtomically(dataDir, kSettingsFile, json.dump() + "\n", 0644);
}

}  // namespace render
