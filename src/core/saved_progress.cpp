// Saving and restoring the player's progress.
#include "core/saved_progress.h"

#include <charconv>
#include <filesystem>
#include <limits>
#include <system_error>

#include "actors/player_npc.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/float_text.h"
#include "platform/log.h"
#include "platform/save_store.h"

namespace game {

namespace {
// A float32 written as the double nearest to its shortest decimal form: -1.02f is stored as
// -1.02, not -1.0199999809265137, and reads back as the same float.
double shortestDouble(float f) {
  double d = f;
  platform::parseDecimal(platform::shortestText(f), d);
  return d;
}
}  // namespace

nlohmann::ordered_json toJson(const SaveData& d) {
  nlohmann::ordered_json positions = nlohmann::ordered_json::array();
  for (const auto& p : d.cannonCrewPos)
    positions.push_back(
        {{"x", shortestDouble(p.x)}, {"y", shortestDouble(p.y)}, {"z", shortestDouble(p.z)}});
  nlohmann::ordered_json j;
  j["currentLevel"] = d.currentLevel;
  j["currentShipInd"] = d.currentShipInd;
  j["totalMoney"] = d.totalMoney;
  j["maxHp"] = d.maxHp;
  j["swordCrewCount"] = d.swordCrewCount;
  j["cannonCrewCount"] = d.cannonCrewCount;
  j["cannonCrewPos"] = std::move(positions);
  j["shopClicked"] = d.shopClicked;
  j["noAdsEnabled"] = d.noAdsEnabled;
  j["showRateUs"] = d.showRateUs;
  return j;
}

namespace {

constexpr int32_t kMaxSwordCrew = 20;   // the shop sells no more
constexpr size_t kCannonCrewSlots = 3;  // the ship's cannon-crew places

bool readInt(const nlohmann::json& j, const char* name, int32_t& out, std::string* why) {
  const auto it = j.find(name);
  if (it == j.end() || !it->is_number_integer()) {
    if (why) *why = std::string("member \"") + name + "\" is missing or not an integer";
    return false;
  }
  const auto v = it->get<int64_t>();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    if (why) *why = std::string("member \"") + name + "\" is out of range";
    return false;
  }
  out = static_cast<int32_t>(v);
  return true;
}

bool readBool(const nlohmann::json& j, const char* name, bool& out, std::string* why) {
  const auto it = j.find(name);
  if (it == j.end() || !it->is_boolean()) {
    if (why) *why = std::string("member \"") + name + "\" is missing or not a boolean";
    return false;
  }
  out = it->get<bool>();
  return true;
}

bool readPositions(const nlohmann::json& j, std::vector<platform::Vec3>& out, std::string* why) {
  const auto it = j.find("cannonCrewPos");
  if (it == j.end() || !it->is_array()) {
    if (why) *why = "member \"cannonCrewPos\" is missing or not an array";
    return false;
  }
  out.clear();
  if (it->size() > kCannonCrewSlots) {
    if (why) *why = "cannonCrewPos has more entries than the ship has slots";
    return false;
  }
  for (const auto& p : *it) {
    const bool ok = p.is_object() && p.contains("x") && p.contains("y") && p.contains("z") &&
                    p["x"].is_number() && p["y"].is_number() && p["z"].is_number();
    if (!ok) {
      if (why) *why = "an entry of \"cannonCrewPos\" is not an {x, y, z} object";
      return false;
    }
    out.emplace_back(p["x"].get<float>(), p["y"].get<float>(), p["z"].get<float>());
  }
  return true;
}

}  // namespace

std::optional<SaveData> fromJson(const nlohmann::json& j, std::string* why) {
  if (!j.is_object()) {
    if (why) *why = "the record is not a JSON object";
    return std::nullopt;
  }
  SaveData d;
  bool showRateUs = true;
  if (readInt(j, "currentLevel", d.currentLevel, why) &&
      readInt(j, "currentShipInd", d.currentShipInd, why) &&
      readInt(j, "totalMoney", d.totalMoney, why) && readInt(j, "maxHp", d.maxHp, why) &&
      readInt(j, "swordCrewCount", d.swordCrewCount, why) &&
      readInt(j, "cannonCrewCount", d.cannonCrewCount, why) &&
      readPositions(j, d.cannonCrewPos, why) && readBool(j, "shopClicked", d.shopClicked, why) &&
      readBool(j, "noAdsEnabled", d.noAdsEnabled, why) &&
      readBool(j, "showRateUs", showRateUs, why)) {
    // showRateUs is checked for shape only; its value is never used. Values the game can never
    // write (a level below 1, negative money or counts, more placed crews than the ship has
    // slots) mean the file was damaged or edited: taking them would start a game that breaks.
    const char* bad = nullptr;
    if (d.currentLevel < 1)
      bad = "currentLevel is below 1";
    else if (d.currentShipInd < 0)
      bad = "currentShipInd is negative";
    else if (d.totalMoney < 0)
      bad = "totalMoney is negative";
    else if (d.maxHp < 1)
      bad = "maxHp is below 1";
    else if (d.swordCrewCount < 0 || d.swordCrewCount > kMaxSwordCrew)
      bad = "swordCrewCount is out of range";
    else if (d.cannonCrewCount < 0)
      bad = "cannonCrewCount is negative";
    else if (d.cannonCrewPos.size() > kCannonCrewSlots)
      bad = "cannonCrewPos has more entries than the ship has slots";
    if (!bad) return d;
    if (why) *why = bad;
  }
  return std::nullopt;
}

void UIManager::savePersistentStorage() {
  SaveData d;
  d.currentLevel = Spawner::currentLevel;
  d.currentShipInd = Spawner::currentShipInd;
  d.maxHp = PlayerNpc::maxHp;
  d.swordCrewCount = Spawner::swordCrewCount;
  d.cannonCrewCount = Spawner::cannonCrewCount;
  d.cannonCrewPos = Spawner::cannonCrewPos;
  d.shopClicked = shopClicked;
  d.totalMoney = totalMoney;
  d.noAdsEnabled = noAdsEnabled;
  platform::saveStore().save(kSaveKey, toJson(d));
}

namespace {

// A record that is there but cannot be used is set aside, not overwritten by the next save, so
// whatever the player had can still be recovered by hand.
void setDamagedRecordAside(const std::string& why) {
  const auto& dir = platform::saveStore().dir();
  std::error_code ec;
  std::filesystem::rename(dir / kSaveKey, dir / (std::string(kSaveKey) + ".damaged"), ec);
  if (ec) {
    platform::debugLog("saved progress could not be read (", why, "); starting afresh; ",
                       "it could not be moved aside: ", ec.message());
  } else {
    platform::debugLog("saved progress could not be read (", why, "); starting afresh; ",
                       "the damaged file was kept as ", kSaveKey, ".damaged");
  }
}

}  // namespace

void UIManager::loadPersistentStorage() {
  auto& store = platform::saveStore();
  std::optional<SaveData> loaded;
  std::string why = "the file could not be read as JSON";
  const bool stored = store.has(kSaveKey);
  if (stored) {
    if (auto json = store.load(kSaveKey)) loaded = fromJson(*json, &why);
  }
  if (loaded) {
    Spawner::currentLevel = loaded->currentLevel;
    Spawner::currentShipInd = loaded->currentShipInd;
    PlayerNpc::maxHp = loaded->maxHp;
    Spawner::swordCrewCount = loaded->swordCrewCount;
    Spawner::cannonCrewCount = loaded->cannonCrewCount;
    Spawner::cannonCrewPos = loaded->cannonCrewPos;
    shopClicked = loaded->shopClicked;
    totalMoney = loaded->totalMoney;
    noAdsEnabled = loaded->noAdsEnabled;
  } else {
    platform::debugLog("persistent NULL ");
    PlayerNpc::maxHp = 10;
    if (stored) setDamagedRecordAside(why);
  }
  if (isDebug) noAdsEnabled = true;
}

}  // namespace game
