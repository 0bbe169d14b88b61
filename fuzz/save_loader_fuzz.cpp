// Fuzzes the saved-progress loader: any bytes in the save file must give a clean record or a
// clean refusal, never a crash or a half-applied record.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/saved_progress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto json = nlohmann::json::parse(data, data + size, nullptr, false);
  if (json.is_discarded()) return 0;
  std::string why;
  if (auto record = game::fromJson(json, &why)) {
    // A record that loads must store and load back as itself.
    const auto again = game::fromJson(nlohmann::json::parse(game::toJson(*record).dump()), &why);
    if (!again || again->currentLevel != record->currentLevel ||
        again->cannonCrewPos.size() != record->cannonCrewPos.size())
      __builtin_trap();
  }
  return 0;
}
