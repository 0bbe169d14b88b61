// Fuzzes the saved-progress loader: any bytes in the save file must give a clean record or a
// clean refusal, never a crash or a half-applied record. A record that loads must store and load
// back as itself, field for field and bit for bit: the game writes only records it can read.
// The seed corpus (fuzz/corpus/save_loader_fuzz) starts it from valid records and edge values.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/saved_progress.h"

namespace {

bool sameFloat(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

bool same(const game::SaveData& a, const game::SaveData& b) {
  if (a.currentLevel != b.currentLevel || a.currentShipInd != b.currentShipInd ||
      a.totalMoney != b.totalMoney || a.maxHp != b.maxHp || a.swordCrewCount != b.swordCrewCount ||
      a.cannonCrewCount != b.cannonCrewCount || a.shopClicked != b.shopClicked ||
      a.noAdsEnabled != b.noAdsEnabled || a.cannonCrewPos.size() != b.cannonCrewPos.size())
    return false;
  for (size_t i = 0; i < a.cannonCrewPos.size(); ++i)
    for (int k = 0; k < 3; ++k)
      if (!sameFloat(a.cannonCrewPos[i][k], b.cannonCrewPos[i][k])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto json = nlohmann::json::parse(data, data + size, nullptr, false);
  if (json.is_discarded()) return 0;
  std::string why;
  if (auto record = game::fromJson(json, &why)) {
    const auto again = game::fromJson(nlohmann::json::parse(game::toJson(*record).dump()), &why);
    if (!again || !same(*again, *record)) __builtin_trap();
  }
  return 0;
}
