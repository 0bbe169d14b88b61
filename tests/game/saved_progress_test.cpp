#include "core/saved_progress.h"

#include <fstream>
#include <sstream>

#include "actors/player_npc.h"
#include "core/ui_manager.h"
#include "game_fixture.h"
#include "level/spawner.h"
#include "support/saved_record.h"

namespace game {
namespace {

using testing::GameTest;

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

using SavedProgress = GameTest;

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

  const auto expected = nlohmann::json::parse(
      R"({"currentLevel":12,"currentShipInd":1,"totalMoney":340,"maxHp":10,)"
      R"("swordCrewCount":3,"cannonCrewCount":2,"cannonCrewPos":[{"x":-1.02,"y":2.48,"z":-1.78},)"
      R"({"x":-1.02,"y":2.48,"z":3.79}],"shopClicked":true,"noAdsEnabled":false,"showRateUs":true})");
  const std::string text = readFile(dataDir / "saveData");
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
  UIManager::tmpMoney = 20;
  PlayerNpc::maxHp = 10;
  Spawner::swordCrewCount = 3;
  Spawner::cannonCrewCount = 2;
  const std::vector<platform::Vec3> positions{{-1.02f, 2.48f, 3.79f}, {-1.02f, 2.48f, -0.59f}};
  Spawner::cannonCrewPos = positions;
  UIManager::savePersistentStorage();

  resetGameState();  // a new process
  UIManager::loadPersistentStorage();
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(Spawner::currentLevel, 12);
  EXPECT_EQ(Spawner::currentShipInd, 1);
  EXPECT_EQ(UIManager::totalMoney, 340);
  EXPECT_EQ(UIManager::tmpMoney, 0);
  EXPECT_EQ(Spawner::swordCrewCount, 3);
  EXPECT_EQ(Spawner::cannonCrewCount, 2);
  EXPECT_EQ(Spawner::cannonCrewPos, positions);
}

TEST_F(SavedProgress, ShowRateUsIsIgnoredAndDebugForcesNoAds) {
  support::writeSavedRecord(dataDir, {.currentLevel = 4, .totalMoney = 7, .showRateUs = false});
  UIManager::isDebug = true;
  UIManager::loadPersistentStorage();
  EXPECT_EQ(Spawner::currentLevel, 4);
  EXPECT_TRUE(UIManager::noAdsEnabled);
  UIManager::savePersistentStorage();
  EXPECT_TRUE(nlohmann::json::parse(readFile(dataDir / "saveData"))["showRateUs"].get<bool>());
}

struct DamagedCase {
  const char* what;
  std::string content;
};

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
  EXPECT_EQ(readFile(dataDir / "saveData.damaged"), content);
  const auto& lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("saved progress could not be read"), std::string::npos);
}

const std::string kGood = support::savedRecordText({.currentLevel = 9,
                                                    .currentShipInd = 1,
                                                    .totalMoney = 70,
                                                    .swordCrewCount = 1,
                                                    .shopClicked = true});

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
                     std::string many = "[";
                     for (int i = 0; i < 100000; ++i)
                       many += std::string(i ? "," : "") + R"({"x":1,"y":2,"z":3})";
                     return std::string(kGood).replace(kGood.find("[]"), 2, many + "]");
                   }()}),
    [](const auto& info) {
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
  EXPECT_EQ(Spawner::currentLevel, 1);
  EXPECT_EQ(Spawner::currentShipInd, 0);
  EXPECT_EQ(UIManager::totalMoney, 0);
}

}  // namespace
}  // namespace game
