// The ship upgrade: the offer after an open-sea win on the raft, declining and accepting it, and
// the cannon's vehicle at every level load.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "actors/cannon.h"
#include "actors/enemy_cannon.h"
#include "actors/enemy_npc.h"
#include "actors/ship.h"
#include "actors/sword_crew.h"
#include "core/ui_manager.h"
#include "gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/camera_rig.h"
#include "support/case_name.h"

namespace gameplay {
namespace {

using game::EnemyCannon;
using game::EnemyNpc;
using game::Ship;
using game::Spawner;
using game::UIManager;
using platform::Vec3;

// Seats of the cannon in its vehicle's own space, for the vehicles without a ship1CannonPos.
const Vec3 kRaftSpot{-0.13f, 1.05f, -0.45f};
const Vec3 kPlatformSpot{0.0f, 0.0f, 0.0f};

// Marks the shop as already visited, so the first-visit hint plays no part in these tests.
void writeSave(const std::filesystem::path& dir, int level, int ship) {
  support::writeSavedRecord(dir,
                            {.currentLevel = level, .currentShipInd = ship, .shopClicked = true});
}

int savedShip(const std::filesystem::path& dir) {
  return nlohmann::json::parse(support::readFile(dir / "saveData"))["currentShipInd"];
}

// The director's children are the vehicles: 0 is the raft, 1 the platform and 2 the player's ship.
// The last exists only once it has been built, so tests check childCount, or rely on a load that
// builds it, before asking for it.
class Upgrade : public GameplayTest {
 protected:
  Spawner& director() { return *game.spawner; }
  UIManager& ui() { return *game.uiManager; }
  platform::Node& cannon() { return director().currentCannon->node(); }
  platform::Node& vehicleNode(size_t i) { return director().node().child(i); }
  bool offerShown() { return shown(ui().askChangeShipObj); }
  // Looks through the whole log, so it stays true after the first win until the log is cleared.
  bool resultsShown() { return log.contains("vask end success "); }

  // Starts the battle and knocks every soldier out of it, then runs until the win has been
  // decided: the offer's camera swing or the results.
  void winBattle() {
    ui().startGameFunc();
    frames(1);
    std::vector<EnemyNpc*> soldiers;
    world->findAll(soldiers);
    for (EnemyNpc* s : soldiers) s->node().destroy();
    // Bounded, so a win that does not come fails the assertion below and cannot hang the run.
    for (int i = 0; i < 300 && !UIManager::endLevel; ++i) frames(1);
    ASSERT_TRUE(UIManager::endLevel);
    // Ends as soon as either outcome shows. Which one it was is left to the caller, because both
    // are right in different tests.
    for (int i = 0; i < 60 && !resultsShown() && !shown(&director().virtualCameraOrbital->node());
         ++i)
      frames(1);
  }

  // A finger on the button's middle, as the player taps it.
  void tap(const std::string& name) {
    platform::Node* button = world->find(name);
    ASSERT_NE(button, nullptr) << name << " is not shown";
    const platform::Vec2 at = platform::canvasRectOf(*button)->center();
    press(at.x, at.y);
    release(at.x, at.y);
    frames(1);
  }
};

TEST_F(Upgrade, WinningOpenSeaOnTheRaftOffersTheShipHalfASecondLater) {
  startLevel();
  winBattle();
  EXPECT_TRUE(shown(&director().virtualCameraOrbital->node()));
  EXPECT_FALSE(resultsShown());
  // No offer at 0.45 s and an offer at 0.55 s, measured from the camera swing at which winBattle
  // stops.
  run(0.45f);
  EXPECT_FALSE(offerShown());
  run(0.1f);
  EXPECT_TRUE(offerShown());
}

struct NoOfferCase {
  int level;
  int ship;
};

void PrintTo(const NoOfferCase& c, std::ostream* os) {
  *os << "level " << c.level << ", ship " << c.ship;
}

class NoOffer : public Upgrade, public ::testing::WithParamInterface<NoOfferCase> {};

// Guard-coast levels send the same type-1 ships as the open sea, and still never offer.
TEST_P(NoOffer, AWinGoesStraightToTheResults) {
  writeSave(dataDir, GetParam().level, GetParam().ship);
  startLevel();
  winBattle();
  EXPECT_TRUE(resultsShown());
  // Twice the half second the offer takes elsewhere, so a late one would be caught.
  run(1.0f);
  EXPECT_FALSE(offerShown());
  EXPECT_FALSE(shown(&director().virtualCameraOrbital->node()));
}

// The first three rows are on the raft but away from the open sea. The last is at sea with the
// ship already owned, so there is nothing left to offer.
INSTANTIATE_TEST_SUITE_P(Table, NoOffer,
                         ::testing::Values(NoOfferCase{3, 0}, NoOfferCase{5, 0}, NoOfferCase{7, 0},
                                           NoOfferCase{2, 1}),
                         [](const auto& info) {
                           const auto& c = info.param;
                           return support::caseName("level", c.level, "ship", c.ship);
                         });

TEST_F(Upgrade, DecliningShowsTheResultsASecondLaterAndTheNextWinOffersAgain) {
  startLevel();
  winBattle();
  // Past the half-second delay, so the offer and its buttons are up before the tap looks for one.
  run(0.6f);
  tap("declineShipBtn");
  EXPECT_FALSE(offerShown());
  // Timed from the tap on decline: no results at 0.95 s, results by 1.05 s.
  run(0.95f);
  EXPECT_FALSE(resultsShown());
  run(0.1f);
  EXPECT_TRUE(resultsShown());
  EXPECT_EQ(Spawner::currentShipInd, 0);

  run(1.0f);
  tap("continueBtn");
  ASSERT_EQ(Spawner::currentLevel, 2);
  run(0.5f);
  // The first win's line is still in the log. Without clearing it, resultsShown would be true at
  // once, and the second winBattle could stop before the outcome is known.
  log.clear();
  winBattle();
  EXPECT_FALSE(resultsShown());
  run(0.6f);
  EXPECT_TRUE(offerShown());
}

TEST_F(Upgrade, AcceptingSavesTheShipBeforeTheResultsAndPutsTheCannonOnIt) {
  startLevel();
  winBattle();
  run(0.6f);
  tap("acceptShipBtn");
  EXPECT_EQ(Spawner::currentShipInd, 1);
  // The save must already hold the ship while the results are still pending, so quitting at this
  // point does not lose it.
  EXPECT_EQ(savedShip(dataDir), 1);
  EXPECT_FALSE(resultsShown());
  EXPECT_FALSE(offerShown());

  ASSERT_EQ(director().node().childCount(), 3u);
  platform::Node& ship = vehicleNode(2);
  EXPECT_NE(ship.getComponent<Ship>(), nullptr);
  EXPECT_EQ(cannon().parent(), &ship);
  EXPECT_EQ(cannon().localPosition(), director().ship1CannonPos);
  EXPECT_TRUE(platform::nearlyEqual(ship.position(), Spawner::initPosShip));
  // The raft is switched off but stays a child, which keeps the indices of the other vehicles as
  // they were.
  EXPECT_FALSE(vehicleNode(0).activeSelf());
  std::vector<EnemyCannon*> guns;
  ship.findComponents(guns, {true, true});
  // The player's ship is of the same kind as the enemies' but must carry no enemy cannon,
  // otherwise it would take part in the battle as one of them.
  EXPECT_TRUE(guns.empty());
  // The reset has cleared the battle's ships.
  std::vector<Ship*> enemies;
  // Searches only under the level world. The player's own ship hangs under the director and so is
  // not mistaken for an enemy.
  director().levelWorld().findComponents(enemies);
  EXPECT_TRUE(enemies.empty());

  run(1.05f);
  EXPECT_TRUE(resultsShown());
}

// The player's resting ball is a kinematic body: if his own hull trigger reached it, every reset
// would start a fresh "Impact ship" and another reset.
TEST_F(Upgrade, ThePlayersShipNeverCatchesItsOwnRestingBall) {
  writeSave(dataDir, 2, 1);
  startLevel();
  ASSERT_EQ(cannon().parent(), &vehicleNode(2));
  // Nine aims, three pitches by three yaws. The middle yaw, 270, is the seat's own -90 degrees,
  // and the others swing 40 degrees to each side.
  for (const float pitch : {-30.0f, 0.0f, 30.0f})
    for (const float yaw : {230.0f, 270.0f, 310.0f}) {
      cannon().setLocalEulerAngles({pitch, yaw, 0.0f});
      director().currentCannon->resetCannon();
      // Leaves time for contacts to be reported after each reset, before the next aim moves the
      // ball away.
      run(0.2f);
    }
  // rfind with position 0 can match only at the start of the line, so this means that no line
  // begins with the text.
  for (const std::string& line : log.lines()) EXPECT_NE(line.rfind("Impact ship", 0), 0u) << line;
}

struct BiggestCase {
  std::vector<int> shipInds;  // a negative type stands for an inactive ship of that type
  // Index into shipInds of the ship expected, or nullopt when getBiggestShip should return null.
  std::optional<size_t> biggest;
};

void PrintTo(const BiggestCase& c, std::ostream* os) {
  *os << "types";
  for (const int t : c.shipInds) *os << " " << t;
}

class BiggestShip : public Upgrade, public ::testing::WithParamInterface<BiggestCase> {};

TEST_P(BiggestShip, IsTheFirstActiveShipOfTheLargestTypeAboveZero) {
  writeSave(dataDir, 3, 0);  // the coast world: no wave ships of its own
  startLevel();
  std::vector<Ship*> made;
  for (const int type : GetParam().shipInds) {
    // Created under the level world, next to where a wave's ships would be, and in the order of
    // the list, since the first of equals has to win.
    platform::Node& n = world->instantiate(director().shipPrefab, &director().levelWorld());
    Ship* s = n.getComponent<Ship>();
    // The sign only carries the active flag: -2 becomes an inactive ship of type 2.
    s->shipInd = type < 0 ? -type : type;
    n.setActive(type >= 0);
    made.push_back(s);
  }
  Ship* expected = GetParam().biggest ? made[*GetParam().biggest] : nullptr;
  EXPECT_EQ(director().getBiggestShip(), expected);
}

// {1, 2, 2} gives index 1, the first of the two largest. {-2, 1} also gives 1, because the larger
// ship is inactive. {0, 0} gives none, as type 0 does not count.
INSTANTIATE_TEST_SUITE_P(Table, BiggestShip,
                         ::testing::Values(BiggestCase{{1, 1}, 0},
                                           BiggestCase{{0, 0}, std::nullopt},
                                           BiggestCase{{0, 1}, 1}, BiggestCase{{1, 2, 2}, 1},
                                           BiggestCase{{2, 1}, 0}, BiggestCase{{-2, 1}, 1},
                                           BiggestCase{{}, std::nullopt}),
                         [](const auto& info) {
                           std::string ships = info.param.shipInds.empty() ? "no_ships" : "ships";
                           for (const int ind : info.param.shipInds)
                             ships = support::caseName(ships, ind);
                           return ships;
                         });

struct SeatCase {
  int level;
  int ship;
  size_t vehicle;  // child of the director's node
  bool shipSpot;   // ship1CannonPos, else `spot`
  // Compared only when shipSpot is false, so the ship rows leave it empty.
  Vec3 spot;
};

void PrintTo(const SeatCase& c, std::ostream* os) {
  *os << "level " << c.level << ", ship " << c.ship;
}

class CannonSeat : public Upgrade, public ::testing::WithParamInterface<SeatCase> {};

TEST_P(CannonSeat, EveryLevelLoadPutsTheCannonOnTheVehicleOfItsKind) {
  writeSave(dataDir, GetParam().level, GetParam().ship);
  startLevel();
  // Wherever the last level or the aim left it.
  cannon().setLocalPosition({5.0f, 5.0f, 5.0f});
  cannon().setLocalEulerAngles({20.0f, 250.0f, 0.0f});
  // Loads the level again over the misplaced cannon, so the seat has to be set by the load and
  // cannot be left over from start-up.
  ui().loadLevel();
  EXPECT_EQ(cannon().parent(), &vehicleNode(GetParam().vehicle));
  EXPECT_EQ(cannon().localPosition(),
            GetParam().shipSpot ? director().ship1CannonPos : GetParam().spot);
  const platform::Quat turned = cannon().localRotation();
  // Compared by absolute value, as q and -q are the same rotation. The limit allows about half a
  // degree.
  EXPECT_GT(std::abs(glm::dot(turned, platform::euler(0.0f, -90.0f, 0.0f))), 0.99999f);
}

// At levels 1, 2 and 3 the saved ship decides between child 0 and child 2. At 5 and 7 the cannon
// goes to the platform, even in the last row, where the ship is owned.
INSTANTIATE_TEST_SUITE_P(Table, CannonSeat,
                         ::testing::Values(SeatCase{1, 0, 0, false, kRaftSpot},
                                           SeatCase{3, 0, 0, false, kRaftSpot},
                                           SeatCase{2, 1, 2, true, {}}, SeatCase{3, 1, 2, true, {}},
                                           SeatCase{5, 0, 1, false, kPlatformSpot},
                                           SeatCase{7, 1, 1, false, kPlatformSpot}),
                         [](const auto& info) {
                           const auto& c = info.param;
                           return support::caseName("level", c.level, "ship", c.ship);
                         });

TEST_F(Upgrade, SwordCrewMoveToTheCannonsNewVehicleWhereTheyStand) {
  startLevel();
  platform::Node& crew = world->instantiate(director().swordCrewPrefab, &vehicleNode(0));
  crew.setLocalPosition({1.0f, 1.1f, 0.5f});
  // Registered by hand, because the member was made straight from the prefab and not bought. The
  // move finds the crew through this list.
  Spawner::swordList.emplace_back(crew.getComponent<game::SwordCrew>());
  const Vec3 standing = crew.position();

  // The order counts: the new level first, then the index derived from it, then the move that
  // picks the vehicle.
  Spawner::currentLevel = 5;
  director().setLevelInd();
  director().moveCannonToRaftShipStandalone();
  EXPECT_EQ(crew.parent(), &vehicleNode(1));
  // The world position is kept, so the local one has to change with the parent. The tolerance
  // covers the rounding of that conversion.
  EXPECT_LT(platform::distance(crew.position(), standing), 1e-3f);
}

TEST_F(Upgrade, AGameStartedInTownWithTheShipBuildsItAtTheNextLevel) {
  writeSave(dataDir, 5, 1);
  startLevel();
  // The ship is owned but not built, since this level seats the cannon on the platform; there are
  // only the raft and the platform.
  EXPECT_EQ(director().node().childCount(), 2u);
  EXPECT_EQ(cannon().parent(), &vehicleNode(1));

  ui().nextLevel();  // level 6, open sea
  frames(1);
  // The ship is built on the way into the next level, and what follows asks of it the same as of a
  // ship just accepted.
  ASSERT_EQ(director().node().childCount(), 3u);
  platform::Node& ship = vehicleNode(2);
  EXPECT_NE(ship.getComponent<Ship>(), nullptr);
  EXPECT_EQ(cannon().parent(), &ship);
  EXPECT_FALSE(vehicleNode(0).activeSelf());
  std::vector<EnemyCannon*> guns;
  ship.findComponents(guns, {true, true});
  EXPECT_TRUE(guns.empty());
}

}  // namespace
}  // namespace gameplay
