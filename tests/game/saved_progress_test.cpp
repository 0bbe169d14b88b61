/*
 * Checks that the game's progress survives a save and a load, and that a bad record costs no more
 * than it must. Static fields on Spawner, UIManager and PlayerNpc are saved to saveData in the
 * test's directory, reset as if the process had ended, and loaded again. Records that can be read
 * but not accepted are set aside under a saveData.damaged name and the game starts from its
 * initial values. Records that cannot be read stay where they are and block saving. The last tests
 * skip the disk and drive toJson and fromJson directly with extreme numbers.
 */
#include "core/saved_progress.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

#include "actors/player_npc.h"
#include "core/ui_manager.h"
#include "game_fixture.h"
#include "level/spawner.h"
#include "support/file_kinds.h"
#include "support/saved_record.h"

namespace game {
namespace {

using testing::GameTest;

using support::readFile;
using support::writeFile;

using SavedProgress = GameTest;

// With no record on disk the load reports one "persistent NULL " line and leaves the initial
// values. The damaged and unreadable cases below fall back to the same level and hit points, so a
// change to these numbers touches those tests too.
TEST_F(SavedProgress, FirstStartUsesTheInitialValues) {
  UIManager::loadPersistentStorage();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"persistent NULL "}));
  EXPECT_EQ(PlayerNpc::maxHp, 10);
  EXPECT_EQ(Spawner::currentLevel, 1);
  EXPECT_EQ(Spawner::currentShipInd, 0);
  EXPECT_EQ(UIManager::totalMoney, 0);
  EXPECT_EQ(Spawner::swordCrewCount, 0);
  EXPECT_FALSE(UIManager::shopClicked);
  EXPECT_FALSE(std::filesystem::exists(dataDir / "saveData"));  // loading writes nothing
}

TEST_F(SavedProgress, StoredRecordIsExactlyTheCompactForm) {
  Spawner::currentLevel = 12;
  Spawner::currentShipInd = 1;
  UIManager::totalMoney = 340;
  UIManager::tmpMoney = 55;  // an unfinished battle's money is never saved
  PlayerNpc::maxHp = 10;
  Spawner::swordCrewCount = 3;
  Spawner::cannonCrewCount = 2;
  Spawner::cannonCrewPos = {{-1.02f, 2.48f, -1.78f}, {-1.02f, 2.48f, 3.79f}};
  UIManager::shopClicked = true;
  UIManager::savePersistentStorage();

  // The positions are floats in memory, yet they must equal the doubles parsed here. Widening
  // -1.02f to double gives about -1.01999998, which differs from -1.02, so the writer has to emit
  // the short decimal form.
  const auto expected = nlohmann::json::parse(
      R"({"currentLevel":12,"currentShipInd":1,"totalMoney":340,"maxHp":10,)"
      R"("swordCrewCount":3,"cannonCrewCount":2,"cannonCrewPos":[{"x":-1.02,"y":2.48,"z":-1.78},)"
      R"({"x":-1.02,"y":2.48,"z":3.79}],"shopClicked":true,"noAdsEnabled":false,"showRateUs":true})");
  const std::string text = readFile(dataDir / "saveData");
  // Parsed objects compare equal whatever the order of their members, so this proves the values
  // alone. The order is checked on the raw text further down, where rfind with position 0 acts as
  // a "starts with" test.
  EXPECT_EQ(nlohmann::json::parse(text), expected);
  EXPECT_EQ(text.find(' '), std::string::npos);  // compact
  // Members in field order, which is not the alphabetical one.
  EXPECT_EQ(text.rfind(R"({"currentLevel":12,"currentShipInd":1,"totalMoney":340,"maxHp":10,)"
                       R"("swordCrewCount":3,"cannonCrewCount":2,"cannonCrewPos":[)",
                       0),
            0u)
      << text;
}

TEST_F(SavedProgress, RestoresARecordExactlyWithItsPositionsInOrder) {
  Spawner::currentLevel = 12;
  Spawner::currentShipInd = 1;
  UIManager::totalMoney = 340;
  // The money of the unfinished battle is set to a non-zero value so that the 0 expected after the
  // restart shows it was left out of the record.
  UIManager::tmpMoney = 20;
  PlayerNpc::maxHp = 10;
  Spawner::swordCrewCount = 3;
  Spawner::cannonCrewCount = 2;
  const std::vector<platform::Vec3> positions{{-1.02f, 2.48f, 3.79f}, {-1.02f, 2.48f, -0.59f}};
  Spawner::cannonCrewPos = positions;
  UIManager::savePersistentStorage();

  resetGameState();  // a new process
  UIManager::loadPersistentStorage();
  // An accepted record is loaded silently; the "persistent NULL " line belongs to the fallback.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(Spawner::currentLevel, 12);
  EXPECT_EQ(Spawner::currentShipInd, 1);
  EXPECT_EQ(UIManager::totalMoney, 340);
  EXPECT_EQ(UIManager::tmpMoney, 0);
  EXPECT_EQ(Spawner::swordCrewCount, 3);
  EXPECT_EQ(Spawner::cannonCrewCount, 2);
  EXPECT_EQ(Spawner::cannonCrewPos, positions);
}

// The record says false for showRateUs, but the next save writes true again, so the stored value
// has no lasting effect. The other members of the same record, such as level 4, are still taken.
TEST_F(SavedProgress, ShowRateUsIsIgnoredAndDebugForcesNoAds) {
  support::writeSavedRecord(dataDir, {.currentLevel = 4, .totalMoney = 7, .showRateUs = false});
  UIManager::isDebug = true;
  UIManager::loadPersistentStorage();
  EXPECT_EQ(Spawner::currentLevel, 4);
  EXPECT_TRUE(UIManager::noAdsEnabled);
  UIManager::savePersistentStorage();
  EXPECT_TRUE(nlohmann::json::parse(readFile(dataDir / "saveData"))["showRateUs"].get<bool>());
}

// One bad record: what names the test and its printed parameter, content is written to saveData
// byte for byte.
struct DamagedCase {
  const char* what;
  std::string content;
};

// GoogleTest finds this overload by argument lookup and prints the short name in place of a dump
// of the object's bytes.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.what; }

class DamagedSave : public GameTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedSave, StartsAfreshAndKeepsTheDamagedFile) {
  const std::string content = GetParam().content;
  writeFile(dataDir / "saveData", content);
  UIManager::loadPersistentStorage();
  EXPECT_TRUE(log.contains("persistent NULL "));
  EXPECT_EQ(PlayerNpc::maxHp, 10);
  EXPECT_EQ(Spawner::currentLevel, 1);
  EXPECT_EQ(UIManager::totalMoney, 0);
  EXPECT_FALSE(std::filesystem::exists(dataDir / "saveData"));
  // The copy must match byte for byte, so the bad file is kept as found and not rewritten from
  // what could be parsed.
  EXPECT_EQ(readFile(dataDir / "saveData.damaged"), content);
  const auto& lines = log.lines();
  // Calling back() on an empty vector is undefined, so the test stops here if nothing was logged.
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("saved progress is damaged"), std::string::npos) << lines.back();
  EXPECT_NE(lines.back().find("kept as saveData.damaged"), std::string::npos) << lines.back();

  // The game saves afresh beside the copy, which stays as it was.
  UIManager::savePersistentStorage();
  EXPECT_TRUE(fromJson(nlohmann::json::parse(readFile(dataDir / "saveData")), nullptr));
  EXPECT_EQ(readFile(dataDir / "saveData.damaged"), content);
}

// The cases below are made by replacing a piece of this text: ":9" is the level, "70" the money,
// "[]" the empty position list, and the first "true" is shopClicked. If a value changes here its
// search text must change as well, since a failed find returns npos and replace then throws.
const std::string kGood = support::savedRecordText({.currentLevel = 9,
                                                    .currentShipInd = 1,
                                                    .totalMoney = 70,
                                                    .swordCrewCount = 1,
                                                    .shopClicked = true});

// Each entry breaks one rule: the text is no JSON, the top level is no object, a member is absent,
// or a value has the wrong type or range. The huge number exceeds the 64-bit integers, so the
// parser yields a floating-point value for it.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedSave,
    ::testing::
        Values(DamagedCase{"garbage", "\x01\x02not json at all"}, DamagedCase{"empty", ""},
               DamagedCase{"truncated", kGood.substr(0, kGood.size() / 2)},
               DamagedCase{"array", "[1,2,3]"},
               DamagedCase{"missing member", R"({"currentLevel":9,"totalMoney":70})"},
               DamagedCase{"wrong type", std::string(kGood).replace(kGood.find("70"), 2, "\"70\"")},
               DamagedCase{"fractional level",
                           std::string(kGood).replace(kGood.find(":9"), 2, ":9.5")},
               DamagedCase{"bad position",
                           std::string(kGood).replace(kGood.find("[]"), 2, R"([{"x":1,"y":2}])")},
               DamagedCase{"huge number", std::string(kGood)
                                              .replace(kGood.find("70"), 2,
                                                       "99999999999999999999")},
               DamagedCase{"negative level", std::string(kGood)
                                                 .replace(kGood.find(":9"), 2, ":-3")},
               DamagedCase{"level zero", std::string(kGood).replace(kGood.find(":9"), 2, ":0")},
               DamagedCase{"negative money", std::string(kGood)
                                                 .replace(kGood.find("70"), 2, "-70")},
               DamagedCase{
                   "enormous positions",
                   [] {
                     // Each of the 100,000 positions is well formed, about 20 bytes with its
                     // comma, so the record is valid JSON of some 2 MB and differs from kGood in
                     // nothing but the amount.
                     std::string many = "[";
                     for (int i = 0; i < 100000; ++i)
                       many += std::string(i ? "," : "") + R"({"x":1,"y":2,"z":3})";
                     return std::string(kGood).replace(kGood.find("[]"), 2, many + "]");
                   }()}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "missing
      // member" becomes "missing_member".
      std::string n = info.param.what;
      for (auto& c : n)
        if (c == ' ') c = '_';
      return n;
    });

TEST_F(SavedProgress, ADamagedRecordDoesNotHalfApply) {
  // Level and money are valid, but a later member is wrong: nothing of it may be taken.
  writeFile(dataDir / "saveData",
            std::string(kGood).replace(kGood.find("true"), 4, "\"yes\""));  // shopClicked
  UIManager::loadPersistentStorage();
  // Had the valid members been applied before the bad one was met, these would read 9, 1 and 70.
  EXPECT_EQ(Spawner::currentLevel, 1);
  EXPECT_EQ(Spawner::currentShipInd, 0);
  EXPECT_EQ(UIManager::totalMoney, 0);
}

// A new process: fresh state and a fresh store on the same directory.
void restart(const std::filesystem::path& dataDir) {
  resetGameState();
  platform::setSaveStoreDirectory(dataDir);
}

// Run 0 is kept as saveData.damaged and run n as saveData.damaged.n. A name freed by dropping an
// old copy is not used again: run 6 becomes saveData.damaged.6 although the plain name is free by
// then.
TEST_F(SavedProgress, EveryDamagedRecordKeepsItsOwnCopy) {
  for (int run = 0; run < 7; ++run) {
    writeFile(dataDir / "saveData", "damaged in run " + std::to_string(run));
    restart(dataDir);
    UIManager::loadPersistentStorage();
    UIManager::savePersistentStorage();
  }
  // The five newest copies, each under its own name; the two oldest were dropped.
  EXPECT_FALSE(std::filesystem::exists(dataDir / "saveData.damaged"));
  EXPECT_FALSE(std::filesystem::exists(dataDir / "saveData.damaged.1"));
  for (int run = 2; run < 7; ++run)
    EXPECT_EQ(readFile(dataDir / ("saveData.damaged." + std::to_string(run))),
              "damaged in run " + std::to_string(run));
}

TEST_F(SavedProgress, ADirectoryInTheWayOfTheCopyDoesNotCostTheRecord) {
  // The directory has something in it, so it can be neither replaced by a rename nor removed by a
  // plain remove. The copy has to move on to the next name.
  std::filesystem::create_directories(dataDir / "saveData.damaged" / "photos");
  writeFile(dataDir / "saveData", "{\"currentLevel\":");
  UIManager::loadPersistentStorage();
  UIManager::savePersistentStorage();
  EXPECT_EQ(readFile(dataDir / "saveData.damaged.1"), "{\"currentLevel\":");
  EXPECT_TRUE(std::filesystem::exists(dataDir / "saveData.damaged" / "photos"));
}

TEST_F(SavedProgress, AnOversizedRecordIsSetAsideWithoutBeingRead) {
  // A sparse file reports its full length while taking hardly any disk space. The size is also
  // above the largest signed 32-bit value, 2,147,483,647.
  file_kinds::makeSparse(dataDir / "saveData", 3'000'000'000);
  UIManager::loadPersistentStorage();
  EXPECT_EQ(Spawner::currentLevel, 1);
  EXPECT_EQ(std::filesystem::file_size(dataDir / "saveData.damaged"), 3'000'000'000u);
  EXPECT_TRUE(log.contains("persistent NULL "));
}

class UnreadableSave : public GameTest,
                       public ::testing::WithParamInterface<file_kinds::FileKind> {};

// A record that could not be read may be whole: it is not moved, and nothing is saved over it.
TEST_P(UnreadableSave, StartsAfreshAndNeverWritesOverIt) {
  const auto path = dataDir / "saveData";
  GetParam().make(path);
  // Taken before the load, so that a change made by either the load or the saves would show.
  const std::string before = file_kinds::fingerprint(path);
  UIManager::loadPersistentStorage();
  EXPECT_TRUE(log.contains("persistent NULL "));
  EXPECT_EQ(PlayerNpc::maxHp, 10);
  EXPECT_EQ(Spawner::currentLevel, 1);
  EXPECT_NE(log.lines().back().find("saved progress could not be read"), std::string::npos)
      << log.lines().back();

  // The level differs from the initial 1, so the saves have something new that they must hold
  // back. Both attempts count as failures, which gives failedSaves 2.
  Spawner::currentLevel = 2;
  UIManager::savePersistentStorage();
  UIManager::savePersistentStorage();
  EXPECT_EQ(file_kinds::fingerprint(path), before);
  EXPECT_FALSE(std::filesystem::exists(dataDir / "saveData.damaged"));
  EXPECT_TRUE(platform::saveStore().report().lastSaveFailed);
  EXPECT_EQ(platform::saveStore().report().failedSaves, 2);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableSave, ::testing::ValuesIn(file_kinds::unreadableKinds()),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // The cast matters because isalnum is undefined for negative char
                           // values.
                           for (auto& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// Every record the game can hold in memory is one its loader takes back, value for value.
TEST(SavedProgressRoundTrip, ExtremeValuesComeBackExactly) {
  constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();
  constexpr float kMaxFloat = std::numeric_limits<float>::max();
  constexpr float kTiny = std::numeric_limits<float>::denorm_min();
  SaveData big;
  big.currentLevel = kMaxInt;
  big.currentShipInd = kMaxInt;
  big.totalMoney = kMaxInt;
  big.maxHp = kMaxInt;
  big.swordCrewCount = 20;
  big.cannonCrewCount = kMaxInt;
  // Chosen for the edges of float: the largest values, the smallest subnormal, a negative zero,
  // and 1e-38f, which is already subnormal.
  big.cannonCrewPos = {
      {kMaxFloat, -kMaxFloat, kTiny}, {-kTiny, -0.0f, 1e-38f}, {0.1f, 3.4e38f, -1.0f}};
  // Level 1 is the lowest accepted one, as the "level zero" case above shows.
  SaveData small;
  small.currentLevel = 1;
  small.maxHp = 1;
  // What the game writes when a position ever stops being finite: the nearest finite one.
  SaveData infinite = small;
  infinite.cannonCrewPos = {{std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()}};
  for (const SaveData* d : {&big, &small, &infinite}) {
    const std::string text = toJson(*d).dump();
    std::string why;
    const auto back = fromJson(nlohmann::json::parse(text), &why);
    ASSERT_TRUE(back) << why << "\n" << text;
    // Writing the loaded data again must give the same text, which also covers the members not
    // compared one by one below.
    EXPECT_EQ(toJson(*back).dump(), text);
    EXPECT_EQ(back->currentLevel, d->currentLevel);
    EXPECT_EQ(back->totalMoney, d->totalMoney);
    ASSERT_EQ(back->cannonCrewPos.size(), d->cannonCrewPos.size());
    for (size_t i = 0; i < d->cannonCrewPos.size(); ++i) {
      for (int k = 0; k < 3; ++k) {
        const float want = d->cannonCrewPos[i][k];
        const float got = back->cannonCrewPos[i][k];
        EXPECT_TRUE(std::isfinite(got));
        if (std::isfinite(want)) {
          // Compared as bits because == treats -0.0f and 0.0f as equal and would miss a lost sign.
          EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want));
        }
      }
    }
  }
  // Infinities become the largest float of their sign, and NaN, which has no nearest value,
  // becomes 0. The JSON library would otherwise write such numbers as null.
  EXPECT_EQ(fromJson(nlohmann::json::parse(toJson(infinite).dump()), nullptr)->cannonCrewPos[0],
            platform::Vec3(kMaxFloat, -kMaxFloat, 0.0f));
}

TEST(SavedProgressRoundTrip, APositionBeyondFloatRangeIsDamaged) {
  auto j = nlohmann::json::parse(kGood);
  // 1e39 is an ordinary double but lies above the largest float, about 3.4e38, so a plain
  // conversion could not keep it.
  j["cannonCrewPos"] = nlohmann::json::array({{{"x", 1e39}, {"y", 0}, {"z", 0}}});
  std::string why;
  EXPECT_FALSE(fromJson(j, &why));
  EXPECT_NE(why.find("range of a float"), std::string::npos) << why;
}

}  // namespace
}  // namespace game
