// Saving and restoring the player's progress.
#include "core/saved_progress.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "actors/player_npc.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/float_text.h"
#include "platform/engine/log.h"
#include "platform/system/save_store.h"

namespace game {

namespace {
// A float32 written as the double nearest to its shortest decimal form: -1.02f is stored as
// -1.02, not -1.0199999809265137, and reads back as the same float.
double shortestDouble(float f) {
  // A position that is not finite would be written as null, which no loader takes back.
  if (std::isnan(f)) f = 0.0f;
  f = std::clamp(f, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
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

// The float a stored number stands for. Past the largest float by less than half its last step
// is the largest float (its shortest decimal form, 3.4028235e38, is such a number); further out
// the record was not written by the game. Converting such a double would be undefined.
std::optional<float> toFloat(double d) {
  constexpr double kMax = std::numeric_limits<float>::max();
  constexpr double kHalfStep = 0x1p103;  // half the gap between the two largest floats
  if (!std::isfinite(d) || std::fabs(d) >= kMax + kHalfStep) return std::nullopt;
  if (std::fabs(d) > kMax)
    return d < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
  return static_cast<float>(d);
}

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
    float xyz[3];
    const char* names[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
      const auto f = toFloat(p[names[i]].get<double>());
      if (!f) {
        if (why) *why = "an entry of \"cannonCrewPos\" is outside the range of a float";
        return false;
      }
      xyz[i] = *f;
    }
    out.emplace_back(xyz[0], xyz[1], xyz[2]);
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

void UIManager::loadPersistentStorage() {
  auto& store = platform::saveStore();
  std::optional<SaveData> loaded;
  using Status = platform::SaveStore::Read::Status;
  platform::SaveStore::Read read = store.read(kSaveKey);
  std::string why = read.reason;
  if (read.status == Status::Loaded) {
    loaded = fromJson(read.value, &why);
    if (!loaded) read.status = Status::Damaged;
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
    // A damaged record is set aside, never overwritten by the next save, so whatever the player
    // had can still be recovered by hand. One that could not even be read may be whole (a
    // permission, a failing disk): it stays where it is and this run saves nothing over it.
    if (read.status == Status::Damaged) {
      if (const auto kept = store.setAside(kSaveKey, why)) {
        platform::debugLog("saved progress is damaged (", why, "); starting afresh; ",
                           "the damaged file was kept as ", *kept);
      } else {
        platform::debugLog("saved progress is damaged (", why, "); starting afresh; ",
                           "it could not be set aside and will not be saved over");
      }
    } else if (read.status == Status::Unreadable) {
      platform::debugLog("saved progress could not be read (", why, "); starting afresh; ",
                         "it is left as it is and will not be saved over");
    }
  }
  if (isDebug) noAdsEnabled = true;
}

}  // namespace game
