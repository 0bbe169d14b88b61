// Saved progress for tests, benchmarks and fuzz seeds: a record is a first start's progress plus
// the fields a test changes, written in the game's own stored form.
//
//   support::writeSavedRecord(dir, {.currentLevel = 13, .totalMoney = 340, .shopClicked = true});
//
// Fields are named as in game::SaveData, so a field added there needs no change here or in the
// tests that do not care about it.
#pragma once

#include <filesystem>
#include <string>

#include "core/saved_progress.h"
#include "support/scratch.h"

namespace support {

/// The record's stored text: compact JSON, members in field order, as the game writes it.
inline std::string savedRecordText(const game::SaveData& record = {}) {
  return game::toJson(record).dump();
}

/// Writes the record where the save store of `dataDir` keeps it.
inline void writeSavedRecord(const std::filesystem::path& dataDir,
                             const game::SaveData& record = {}) {
  writeFile(dataDir / game::kSaveKey, savedRecordText(record));
}

}  // namespace support
