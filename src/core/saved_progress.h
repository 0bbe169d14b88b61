// Saved progress: the record stored under "saveData" and its JSON form.
//
// Contract
// - SaveData holds the fields in their stored order; a default one is a first start's progress
//   (level 1, a captain of 10 hit points, nothing bought); toJson writes one member per field,
//   named as the field, cannonCrewPos as an array of {"x", "y", "z"} objects in list order,
//   showRateUs always true.
// - fromJson accepts only a complete record: every member present with the right JSON type
//   (integers that fit 32 bits, booleans, an array of objects with numeric x, y, z); anything
//   else yields nullopt and a reason, so a damaged record is never half applied. So do values
//   the game never writes: a level below 1, maxHp below 1, negative money or counts, more than
//   20 sword crew, more placed cannon crews than the ship's three slots, a position outside the
//   range of a float (a number within half a step past the largest float is the largest float).
// - toJson writes every position finite (NaN as 0, an infinity as the largest float), so every
//   record it writes is one fromJson takes back, value for value and bit for bit.
// - Loading (UIManager::loadPersistentStorage) starts afresh on a record that is damaged (read,
//   and refused here or not JSON) and sets it aside through the save store; one that could not
//   be read is left where it is, and the store then refuses to save over it for the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/math.h"

namespace game {

inline constexpr const char* kSaveKey = "saveData";

struct SaveData {
  int32_t currentLevel = 1;
  int32_t currentShipInd = 0;
  int32_t totalMoney = 0;
  int32_t maxHp = 10;
  int32_t swordCrewCount = 0;
  int32_t cannonCrewCount = 0;
  std::vector<platform::Vec3> cannonCrewPos =
      {};  // "= {}": may be left out of a designated initialiser
  bool shopClicked = false;
  bool noAdsEnabled = false;
  bool showRateUs = true;
};

nlohmann::ordered_json toJson(const SaveData& data);
std::optional<SaveData> fromJson(const nlohmann::json& json, std::string* whyNot);

}  // namespace game
