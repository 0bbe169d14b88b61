/*
 * Plays the crew shop, the placement of cannon crew on the ship and the life of the sword crew
 * through a running game, and checks the cameras, button labels, static counters, save and log
 * that result. A test writes a save from a Progress, starts the level from it, then taps button
 * centres or calls the UI manager and the spawner directly. Tests that tap inside the shop first
 * run a little over a second, because its buttons come up late and a click needs its button on
 * show. Timed behaviour is checked from both sides: not yet just before the moment, done just
 * after.
 */
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "actors/cannon.h"
#include "actors/cannon_crew.h"
#include "actors/sword_crew.h"
#include "core/ui_manager.h"
#include "gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/camera_rig.h"
#include "support/case_name.h"

namespace gameplay {
namespace {

using game::Spawner;
using game::UIManager;
using platform::Node;
using platform::Vec3;

// A point of the play view that no button or popup covers.
constexpr float kPlayX = 540.0f;
constexpr float kPlayY = 1200.0f;

// The part of the saved record these tests vary. A test names only the fields it needs, so
// startWith({.cannonCrews = 1}) still means level 4, ship 1 and no money.
struct Progress {
  int level = 4;
  int ship = 1;
  int money = 0;
  int swordCrews = 0;
  int cannonCrews = 0;
  // Slots already taken, as positions local to the vehicle. The length is independent of
  // cannonCrews: two owned with one position here leaves one crew still to be placed.
  std::vector<Vec3> placed = {};
};

// shopClicked is left at the record's own default. The first-visit test depends on that, since it
// expects the hand hint to be showing at the start.
void writeSave(const std::filesystem::path& dir, const Progress& p) {
  support::writeSavedRecord(dir, {.currentLevel = p.level,
                                  .currentShipInd = p.ship,
                                  .totalMoney = p.money,
                                  .swordCrewCount = p.swordCrews,
                                  .cannonCrewCount = p.cannonCrews,
                                  .cannonCrewPos = p.placed});
}

// The raw text, for showing that a refused action left the save exactly as it was. Comparing
// parsed fields would catch only the fields someone thought to list.
std::string saveText(const std::filesystem::path& dir) {
  return support::readFile(dir / "saveData");
}

// Reads the disk again at each call, so a check placed right after an action proves that the
// action itself saved. Text that is not valid JSON makes parse throw, which fails the test.
nlohmann::json readSave(const std::filesystem::path& dir) {
  return nlohmann::json::parse(saveText(dir));
}

void expectNear(const Vec3& actual, const Vec3& expected) {
  EXPECT_LT(platform::distance(actual, expected), 1e-4f)
      << "(" << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

// q and -q are the same rotation, hence the absolute value. The dot product is the cosine of half
// the angle between the two, so this limit lets about half a degree through.
void expectSameRotation(const platform::Quat& a, const platform::Quat& b) {
  EXPECT_GT(std::abs(glm::dot(a, b)), 1.0f - 1e-5f);
}

// The accessors go through game at each call and keep nothing, so they still work after a test
// tears the world down and starts it again.
class Shop : public GameplayTest {
 protected:
  // The record has to be on disk before startLevel, which builds the crews, the money and the
  // level from it.
  void startWith(const Progress& p) {
    writeSave(dataDir, p);
    startLevel();
  }

  /// A tap on a button, as the window delivers it: down and up on its centre.
  void click(const Node* button) {
    // A fatal assertion returns only from click, not from the test that called it. The press is
    // then skipped, and the test's later checks run against the unchanged state.
    ASSERT_TRUE(shown(button)) << button->name() << " is not shown";
    const platform::Vec2 c = button->getComponent<platform::RectElement>()->canvasRect().center();
    press(c.x, c.y);
    release(c.x, c.y);
    frames(1);
  }
  // Makes no check on what lies under the point. Tests use it to ask whether a touch starts the
  // battle in the current state.
  void tapPlayArea() {
    press(kPlayX, kPlayY);
    release(kPlayX, kPlayY);
    frames(1);
  }

  UIManager& ui() { return *game.uiManager; }
  Spawner& director() { return *game.spawner; }
  Node& cannon() { return director().currentCannon->node(); }
  // Taken from the cannon's present parent, so it names whichever vehicle the cannon is seated on
  // at the time of the call.
  Node& vehicle() { return *cannon().parent(); }
  // One node serves every slot: it is moved to the slot picked and hidden when there is nothing to
  // offer. The camera follows it even while it is hidden.
  Node& preview() { return *director().prototypeCannonCrew; }
  platform::VirtualCamera& mainCamera() { return *director().virtualCamera; }
  // The child must carry a Label. On the buy buttons child 2 is the price of the next crew and
  // child 3 is owned/capacity, such as "1/20".
  std::string label(const Node* button, size_t child) {
    return button->child(child).getComponent<platform::Label>()->text();
  }

  /// Which of the four cameras are active: main, orbital, cannon page, sword page.
  std::vector<bool> cameras() {
    const Spawner& s = director();
    std::vector<bool> out;
    // The order of this list fixes what each position in the result means; the three constants
    // below the fixture rely on it.
    for (const auto* c : {s.virtualCamera, s.virtualCameraOrbital, s.virtualCameraShopCannon,
                          s.virtualCameraShopSword})
      out.push_back(c->node().activeSelf());
    return out;
  }

  // Finds only crews parented under the vehicle. The preview is not counted among them: with one
  // crew placed and the preview on show, a test below still expects one.
  std::vector<game::CannonCrew*> cannonCrews() {
    std::vector<game::CannonCrew*> out;
    vehicle().findComponents(out);
    return out;
  }
};

// Comparing the whole vector also proves that the other three cameras are off, so two left active
// at once would fail.
const std::vector<bool> kMainCameraOnly{true, false, false, false};
const std::vector<bool> kCannonPageCamera{false, false, true, false};
const std::vector<bool> kSwordPageCamera{false, false, false, true};

// --- shop navigation ---

TEST_F(Shop, OpensOnTheCannonPageAndShowsItsButtonsASecondLater) {
  // With one crew owned and not placed, the step buttons are already up at sea. The test can then
  // see that opening the shop hides them before the delay brings them back.
  startWith({.cannonCrews = 1});
  ASSERT_TRUE(shown(ui().nextBtn));  // at sea for placement; in the shop only after the delay
  click(ui().shop1Btn);
  EXPECT_EQ(cameras(), kCannonPageCamera);
  const std::vector<Node*> delayed{ui().backToSeaBtn, ui().nextBtn, ui().prevBtn,
                                   ui().buyCannonBtn};
  for (Node* n : {ui().shop1Btn, ui().buySwordBtn, &ui().hand->node()})
    EXPECT_FALSE(shown(n)) << n->name();
  // Still hidden at 0.95 s and shown at 1.05 s, which pins the delay to about one second. The
  // frame run by click comes on top of both.
  run(0.95f);
  for (Node* n : delayed) EXPECT_FALSE(shown(n)) << n->name();
  run(0.1f);
  for (Node* n : delayed) EXPECT_TRUE(shown(n)) << n->name();
  EXPECT_FALSE(shown(ui().buySwordBtn));
  // One crew is owned, so the label gives the price of the second, 475, and not the first one's
  // 325.
  EXPECT_EQ(label(ui().buyCannonBtn, 2), "475");
  EXPECT_EQ(label(ui().buyCannonBtn, 3), "1/1");
  EXPECT_EQ(label(ui().buySwordBtn, 3), "0/20");
}

TEST_F(Shop, EachPageButtonLeadsToItsOwnPage) {
  startWith({});
  click(ui().shop1Btn);
  run(1.1f);
  struct Step {
    Node* button;
    bool swordPage;
  };
  // Both buttons are also pressed on the page they lead to. That must change nothing: the buttons
  // name a page and do not toggle between the two.
  const Step steps[] = {{ui().prevBtn, false},
                        {ui().nextBtn, true},
                        {ui().nextBtn, true},
                        {ui().prevBtn, false},
                        {ui().prevBtn, false}};
  for (const Step& s : steps) {
    click(s.button);
    EXPECT_EQ(cameras(), s.swordPage ? kSwordPageCamera : kCannonPageCamera);
    EXPECT_EQ(shown(ui().buySwordBtn), s.swordPage);
    EXPECT_EQ(shown(ui().buyCannonBtn), !s.swordPage);
    EXPECT_EQ(Spawner::cannonCrewCamInd, 0);  // the shop's buttons pick no placement slot
  }
}

TEST_F(Shop, ARoundTripLeavesOnlyTheMainCamera) {
  startWith({});
  click(ui().shop1Btn);
  run(1.1f);
  click(ui().nextBtn);
  // The shop's own buttons leave the slot index alone, so a value other than 0 has to be planted
  // to show that backToSea resets it.
  Spawner::cannonCrewCamInd = -1;  // closing the shop clears any slot pick
  click(ui().backToSeaBtn);
  EXPECT_EQ(Spawner::cannonCrewCamInd, 0);
  EXPECT_EQ(cameras(), kMainCameraOnly);
  // An active camera node does not by itself prove that the rig looks through it, so the rig's own
  // choice is checked as well.
  EXPECT_EQ(world->service<platform::CameraRig>().activeCamera(), &mainCamera());
  for (Node* n : {ui().backToSeaBtn, ui().buySwordBtn, ui().buyCannonBtn, ui().shop1Btn})
    EXPECT_FALSE(shown(n)) << n->name();
  // The way back has a delay of its own: the shop button is still hidden at 0.95 s and returns by
  // 1.05 s.
  run(0.95f);
  EXPECT_FALSE(shown(ui().shop1Btn));
  run(0.1f);
  EXPECT_TRUE(shown(ui().shop1Btn));
  // Back at sea a touch starts the battle again.
  tapPlayArea();
  EXPECT_TRUE(UIManager::startGame);
}

// back tells whether the two step buttons are expected to return once the shop has been closed.
struct StepButtonsCase {
  int level;
  int cannonCrews;
  bool back;
};

void PrintTo(const StepButtonsCase& c, std::ostream* os) {
  *os << support::caseName("level", c.level, "crews", c.cannonCrews);
}

class StepButtonsAfterTheShop : public Shop,
                                public ::testing::WithParamInterface<StepButtonsCase> {};

TEST_P(StepButtonsAfterTheShop, ComeBackWithTheShopButtonOnlyToPlaceCrewsOnTheShip) {
  startWith({.level = GetParam().level, .cannonCrews = GetParam().cannonCrews});
  ui().goToShop();
  // Waits past the opening delay so that the step buttons have had time to appear; otherwise
  // finding them hidden right after backToSea would prove little.
  run(1.1f);
  ui().backToSea();
  EXPECT_FALSE(shown(ui().prevBtn));
  EXPECT_FALSE(shown(ui().nextBtn));
  run(1.1f);
  EXPECT_EQ(shown(ui().prevBtn), GetParam().back);
  EXPECT_EQ(shown(ui().nextBtn), GetParam().back);
}

// The first two rows differ only in owning a crew, the last two only in the level. Together they
// show that both conditions are needed.
INSTANTIATE_TEST_SUITE_P(Table, StepButtonsAfterTheShop,
                         ::testing::Values(StepButtonsCase{4, 0, false},
                                           StepButtonsCase{4, 1, true},
                                           StepButtonsCase{7, 1, false}),  // guard coast
                         ::testing::PrintToStringParamName());

TEST_F(Shop, TheFirstVisitIsSavedAndEndsTheHandHintForGood) {
  startWith({});
  EXPECT_TRUE(shown(&ui().hand->node()));
  click(ui().shop1Btn);
  EXPECT_TRUE(UIManager::shopClicked);
  EXPECT_EQ(readSave(dataDir)["shopClicked"], true);

  // A second start of the game within one test. The world goes first, then the static state, and
  // startLevel is called instead of startWith because startWith would overwrite the save that the
  // first half left behind.
  world.reset();
  game::resetGameState();
  startLevel();
  EXPECT_TRUE(shown(ui().shop1Btn));
  EXPECT_FALSE(shown(&ui().hand->node()));
}

// --- cannon-crew placement ---

TEST_F(Shop, ASelectedSlotTakesTheCameraToThePreviewAndClearingItBringsItBack) {
  startWith({.cannonCrews = 1});
  run(1.0f);  // the camera settles on its start pose
  const platform::CameraState before = world->service<platform::CameraRig>().state();
  // The ship rolls to and fro every 2 s: the two views are taken a whole roll (120 frames) apart.
  click(ui().nextBtn);
  EXPECT_EQ(mainCamera().follow(), &preview());
  EXPECT_EQ(mainCamera().lookAt(), &preview());
  frames(60);
  click(ui().prevBtn);
  EXPECT_EQ(Spawner::cannonCrewCamInd, 0);
  EXPECT_EQ(mainCamera().follow(), &cannon());
  // The view is the camera node's own rotation again, not a stare at the cannon.
  EXPECT_EQ(mainCamera().lookAt(), nullptr);
  // Completes the whole roll: 1 frame in the first click, 60, 1 in the second click and 58 make
  // 120. Changing either count alone would compare the ship at different angles and fail.
  frames(58);
  const platform::CameraState after = world->service<platform::CameraRig>().state();
  expectNear(after.position, before.position);
  expectSameRotation(after.rotation, before.rotation);
}

// The index runs from -2 to 1, and 0 means no slot. Index 1 is cannonCrewPos2, -1 is
// cannonCrewPos1 and -2 is cannonCrewPos0, so index and slot number do not match.
TEST_F(Shop, SlotSteppingStopsAtBothEnds) {
  startWith({.cannonCrews = 1});
  struct Step {
    bool next;
    int index;
    const Vec3* slot;  // null: no slot, the camera is back on the cannon
  };
  // Walks to the right end, presses once more, crosses 0 to the left end, presses once more and
  // comes back. The repeated rows show that the index stops at an end and does not wrap round.
  const Step steps[] = {{true, 1, &Spawner::cannonCrewPos2},
                        {true, 1, &Spawner::cannonCrewPos2},
                        {false, 0, nullptr},
                        {false, -1, &Spawner::cannonCrewPos1},
                        {false, -2, &Spawner::cannonCrewPos0},
                        {false, -2, &Spawner::cannonCrewPos0},
                        {true, -1, &Spawner::cannonCrewPos1},
                        {true, 0, nullptr}};
  for (const Step& s : steps) {
    click(s.next ? ui().nextBtn : ui().prevBtn);
    EXPECT_EQ(Spawner::cannonCrewCamInd, s.index);
    EXPECT_EQ(shown(&preview()), s.slot != nullptr);
    EXPECT_EQ(shown(ui().cannonCrewPopup), s.slot != nullptr);
    // The shop button gives way while a slot is picked and returns as soon as the index is 0
    // again.
    EXPECT_EQ(shown(ui().shop1Btn), s.slot == nullptr);
    // Without a slot the preview is hidden, and where it was left is of no interest.
    if (!s.slot) continue;
    EXPECT_EQ(preview().parent(), &vehicle());
    expectNear(preview().localPosition(), *s.slot);
    expectSameRotation(preview().localRotation(), platform::euler(0.0f, -90.0f, 0.0f));
  }
}

TEST_F(Shop, ATakenSlotShowsNeitherPreviewNorPopup) {
  // Two are owned and one is placed, so a crew is still free. The popup is therefore held back
  // because of the slot and not for want of crew.
  startWith({.cannonCrews = 2, .placed = {Spawner::cannonCrewPos2}});
  click(ui().nextBtn);
  EXPECT_FALSE(shown(&preview()));
  EXPECT_FALSE(shown(ui().cannonCrewPopup));
  EXPECT_FALSE(shown(ui().shop1Btn));
  // The camera still goes to the taken slot, which works only because the hidden preview is used
  // as its target there too.
  EXPECT_EQ(mainCamera().follow(), &preview());
  // The first press takes the index from 1 to 0, the second on to -1.
  click(ui().prevBtn);
  click(ui().prevBtn);  // pos1 is free
  EXPECT_TRUE(shown(&preview()));
  EXPECT_TRUE(shown(ui().cannonCrewPopup));
}

TEST_F(Shop, ConfirmingPlacesTheCrewOnTheSlotAndSavesIt) {
  startWith({.cannonCrews = 1});
  click(ui().nextBtn);
  click(ui().cannonCrewPopup->findChild("placeCannonCrewBtn"));
  ASSERT_EQ(Spawner::cannonCrewPos.size(), 1u);
  expectNear(Spawner::cannonCrewPos[0], Spawner::cannonCrewPos2);
  const auto crews = cannonCrews();
  ASSERT_EQ(crews.size(), 1u);
  // A placed crew needs its link to the spawner; the rebuild at start-up is held to the same rule
  // further down.
  EXPECT_EQ(crews[0]->spawner, &director());
  expectNear(crews[0]->node().localPosition(), Spawner::cannonCrewPos2);
  expectSameRotation(crews[0]->node().localRotation(), platform::euler(0.0f, -90.0f, 0.0f));
  EXPECT_FALSE(shown(&preview()));
  EXPECT_FALSE(shown(ui().cannonCrewPopup));
  // Read straight after the tap, so placing a crew has to save at once and not at the end of the
  // level.
  const auto saved = readSave(dataDir)["cannonCrewPos"];
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_FLOAT_EQ(saved[0]["z"].get<float>(), Spawner::cannonCrewPos2.z);

  // The camera stays on the spot until the player steps back to the cannon.
  tapPlayArea();
  // The slot index is still 1 here. Only after the step back to 0 does the same touch start the
  // battle.
  EXPECT_FALSE(UIManager::startGame);
  click(ui().prevBtn);
  tapPlayArea();
  EXPECT_TRUE(UIManager::startGame);
}

TEST_F(Shop, ConfirmingWithEveryCrewPlacedDoesNothing) {
  startWith({.cannonCrews = 1, .placed = {Spawner::cannonCrewPos2}});
  // Taken after start-up, so anything the start itself writes is already included and only the tap
  // could make a difference.
  const std::string before = saveText(dataDir);
  click(ui().prevBtn);  // pos1, free: the popup is offered all the same
  ASSERT_TRUE(shown(ui().cannonCrewPopup));
  click(ui().cannonCrewPopup->findChild("placeCannonCrewBtn"));
  EXPECT_EQ(Spawner::cannonCrewPos.size(), 1u);
  EXPECT_EQ(cannonCrews().size(), 1u);
  EXPECT_TRUE(shown(ui().cannonCrewPopup));
  EXPECT_EQ(saveText(dataDir), before);
}

TEST_F(Shop, PlacedCannonCrewsAreRebuiltAtStartUp) {
  // The middle slot is left out on purpose, so crews have to be rebuilt from the saved positions
  // and not by filling slots in turn. The checks also expect them in saved order.
  startWith({.cannonCrews = 2, .placed = {Spawner::cannonCrewPos0, Spawner::cannonCrewPos2}});
  const auto crews = cannonCrews();
  ASSERT_EQ(crews.size(), 2u);
  expectNear(crews[0]->node().localPosition(), Spawner::cannonCrewPos0);
  expectNear(crews[1]->node().localPosition(), Spawner::cannonCrewPos2);
  for (const auto* c : crews) EXPECT_EQ(c->spawner, &director());
}

// --- buying cannon crew ---

TEST_F(Shop, CannonCrewPricesRiseWithEveryOneOwned) {
  // Level 47 has room for three crews. The money is the sum of the three prices plus 100, or 1545,
  // which leaves 1220, 745 and 100 after the purchases.
  startWith({.level = 47, .money = 325 + 475 + 645 + 100});
  ui().goToShop();
  run(1.1f);
  const struct {
    int money;
    // What the button shows after the purchase, so it is the price of the following crew. The last
    // row still shows 870 although 3/3 leaves no room to buy.
    const char* price;
    const char* capacity;
  } after[] = {{1220, "475", "1/3"}, {745, "645", "2/3"}, {100, "870", "3/3"}};
  for (const auto& a : after) {
    click(ui().buyCannonBtn);
    EXPECT_EQ(UIManager::totalMoney, a.money);
    EXPECT_EQ(ui().txtBanknote->text(), std::to_string(a.money));
    EXPECT_EQ(label(ui().buyCannonBtn, 2), a.price);
    EXPECT_EQ(label(ui().buyCannonBtn, 3), a.capacity);
    EXPECT_EQ(readSave(dataDir)["totalMoney"], a.money);
  }
  EXPECT_EQ(Spawner::cannonCrewCount, 3);
  EXPECT_EQ(readSave(dataDir)["cannonCrewCount"], 3);
  EXPECT_EQ(ui().buyCannonCrewNpc->currentState(), "taunt2");
  EXPECT_TRUE(Spawner::cannonCrewPos.empty());  // bought, not placed
}

struct CapacityCase {
  int level;
  int owned;
  const char* label;
  bool allowed;
};

void PrintTo(const CapacityCase& c, std::ostream* os) {
  *os << support::caseName("level", c.level, "owned", c.owned);
}

class CannonCrewCapacity : public Shop, public ::testing::WithParamInterface<CapacityCase> {};

TEST_P(CannonCrewCapacity, GrowsWithTheLevel) {
  const CapacityCase& c = GetParam();
  // 5000 covers any price in play here, so a refusal can come only from the capacity.
  startWith({.level = c.level, .money = 5000, .cannonCrews = c.owned});
  ui().goToShop();
  // Read before the purchase, so the label gives the owned count the case started with.
  EXPECT_EQ(label(ui().buyCannonBtn, 3), c.label);
  ui().buyCannonCrew();
  EXPECT_EQ(Spawner::cannonCrewCount, c.owned + (c.allowed ? 1 : 0));
}

// Pairs of levels on either side of each step: room for a second crew comes at 21 and for a third
// at 47. The last row fills the third place and is refused again.
INSTANTIATE_TEST_SUITE_P(Table, CannonCrewCapacity,
                         ::testing::Values(CapacityCase{20, 1, "1/1", false},
                                           CapacityCase{21, 1, "1/2", true},
                                           CapacityCase{46, 2, "2/2", false},
                                           CapacityCase{47, 2, "2/3", true},
                                           CapacityCase{47, 3, "3/3", false}),
                         ::testing::PrintToStringParamName());

// --- purchases at the edge of the money ---

struct PriceCase {
  bool sword;
  int money;
  bool bought;
};

void PrintTo(const PriceCase& c, std::ostream* os) {
  *os << support::caseName(c.sword ? "sword" : "cannon", "money", c.money);
}

class PurchaseAtTheEdge : public Shop, public ::testing::WithParamInterface<PriceCase> {};

TEST_P(PurchaseAtTheEdge, IsRefusedSilentlyWhenShortAndLeavesNothingWhenExact) {
  const PriceCase& c = GetParam();
  startWith({.money = c.money});
  ui().goToShop();
  // Taken after the shop is open, because the first visit is itself saved. Taken earlier, it would
  // differ even when the purchase is refused.
  const std::string before = saveText(dataDir);
  const size_t lines = log.lines().size();
  c.sword ? ui().buySwordCrew() : ui().buyCannonCrew();
  if (c.bought) {
    EXPECT_EQ(UIManager::totalMoney, 0);
    EXPECT_EQ(readSave(dataDir)["totalMoney"], 0);
    EXPECT_EQ(readSave(dataDir)[c.sword ? "swordCrewCount" : "cannonCrewCount"], 1);
    return;
  }
  EXPECT_EQ(UIManager::totalMoney, c.money);
  EXPECT_EQ(ui().txtBanknote->text(), std::to_string(c.money));
  // Both counts start at 0, so a sum of 0 shows that neither kind was bought.
  EXPECT_EQ(Spawner::swordCrewCount + Spawner::cannonCrewCount, 0);
  EXPECT_TRUE(Spawner::swordList.empty());
  EXPECT_EQ(label(ui().buySwordBtn, 3), "0/20");
  EXPECT_EQ(label(ui().buyCannonBtn, 3), "0/1");
  EXPECT_EQ(saveText(dataDir), before);
  EXPECT_EQ(log.lines().size(), lines);
}

// One short of the price and exactly the price, for each kind: 5 for a sword crew and 325 for the
// first cannon crew.
INSTANTIATE_TEST_SUITE_P(Table, PurchaseAtTheEdge,
                         ::testing::Values(PriceCase{true, 4, false}, PriceCase{true, 5, true},
                                           PriceCase{false, 324, false},
                                           PriceCase{false, 325, true}),
                         ::testing::PrintToStringParamName());

// --- sword crew ---

TEST_F(Shop, ABoughtMemberRunsUpTheBeachThenWaitsHiddenOnTheVehicle) {
  startWith({.money = 12});
  ui().goToShop();
  run(1.1f);
  click(ui().nextBtn);
  click(ui().buySwordBtn);
  EXPECT_EQ(UIManager::totalMoney, 7);
  EXPECT_EQ(ui().txtBanknote->text(), "7");
  EXPECT_EQ(label(ui().buySwordBtn, 3), "1/20");
  EXPECT_EQ(Spawner::swordCrewCount, 1);
  EXPECT_EQ(readSave(dataDir)["swordCrewCount"], 1);
  EXPECT_EQ(readSave(dataDir)["totalMoney"], 7);
  ASSERT_EQ(Spawner::swordList.size(), 1u);
  game::SwordCrew& member = *Spawner::swordList[0];
  Node& n = member.node();
  EXPECT_EQ(n.name(), "swordCrew_0");
  EXPECT_EQ(member.spawner, &director());
  EXPECT_EQ(member.animator->currentState(), "run");

  // Where the run ends, in world space. The member is compared by world position because he
  // changes parent on arrival.
  const Vec3 to{12.5f, 2.819801f, 118.39f};
  // The run lasts about a second and a half: he is still on his way after 1.4 s and parked after
  // 1.55 s.
  run(1.4f);
  EXPECT_TRUE(shown(&n));
  EXPECT_GT(platform::distance(n.position(), to), 0.1f);
  run(0.15f);
  EXPECT_FALSE(n.activeSelf());
  EXPECT_EQ(n.parent(), &vehicle());
  // Parked where he stopped; the rocking ship has carried him a little since.
  EXPECT_LT(platform::distance(n.position(), to), 0.05f);
  // Parked members have their animator at double speed; those rebuilt at start-up must match.
  EXPECT_FLOAT_EQ(member.animator->speed(), 2.0f);
}

TEST_F(Shop, NoMoreThanTwentySwordCrew) {
  // Twenty members at 5 each cost 100, so 100 is left over and the 21st can be refused only
  // because of the limit.
  startWith({.money = 200});
  for (int i = 0; i < 20; ++i) ui().buySwordCrew();
  EXPECT_EQ(Spawner::swordList.size(), 20u);
  EXPECT_EQ(label(ui().buySwordBtn, 3), "20/20");
  EXPECT_EQ(UIManager::totalMoney, 100);
  ui().buySwordCrew();
  EXPECT_EQ(Spawner::swordList.size(), 20u);
  EXPECT_EQ(Spawner::swordCrewCount, 20);
  EXPECT_EQ(UIManager::totalMoney, 100);
}

TEST_F(Shop, ANewMemberIsNamedAfterTheCrewLeftStanding) {
  startWith({.money = 15});
  ui().buySwordCrew();
  ui().buySwordCrew();
  // Gives both members time to finish the beach run before one of them is hit.
  run(1.6f);
  game::SwordCrew& first = *Spawner::swordList[0];
  first.gotHit();
  first.gotHit();  // the second blade fells him
  ASSERT_EQ(Spawner::swordList.size(), 1u);
  ui().buySwordCrew();
  ASSERT_EQ(Spawner::swordList.size(), 2u);
  // The number is the size of the list before the purchase, here 1, and not a running total. Names
  // can therefore repeat: the survivor was bought second and got the same number.
  EXPECT_EQ(Spawner::swordList[1]->node().name(), "swordCrew_1");
  // Three were bought and one fell, so the count follows losses as well as purchases.
  EXPECT_EQ(Spawner::swordCrewCount, 2);
}

TEST_F(Shop, AStartWithThreeOwnedParksThreeHiddenMembers) {
  startWith({.swordCrews = 3});
  EXPECT_TRUE(log.contains("initSwordCrew swordCrewCount 3 0"));
  ASSERT_EQ(Spawner::swordList.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const game::SwordCrew& m = *Spawner::swordList[i];
    EXPECT_EQ(m.node().name(), "swordCrew_" + std::to_string(i));
    EXPECT_FALSE(m.node().activeSelf());
    EXPECT_EQ(m.node().parent(), &vehicle());
    EXPECT_EQ(m.spawner, &director());
    EXPECT_FLOAT_EQ(m.animator->speed(), 2.0f);
  }
}

// start and post are local to the vehicle, so they hold however the ship rolls.
struct DuelPostCase {
  int level;
  Vec3 start;
  Vec3 post;
};

void PrintTo(const DuelPostCase& c, std::ostream* os) {
  *os << support::caseName("level", c.level);
}

class SwordCrewToTheDuel : public Shop, public ::testing::WithParamInterface<DuelPostCase> {};

TEST_P(SwordCrewToTheDuel, AllRunTheSameLineToTheirPost) {
  const DuelPostCase& c = GetParam();
  startWith({.level = c.level, .swordCrews = 2});
  // A hit left over from earlier, planted so that the 0 expected below proves that runSwordCrew
  // clears it.
  for (const auto& m : Spawner::swordList) m->swordHitCnt = 1;
  director().runSwordCrew();
  EXPECT_TRUE(log.contains("runSwordCrew swordCrewCount 2 2"));
  const game::SwordCrew& a = *Spawner::swordList[0];
  const game::SwordCrew& b = *Spawner::swordList[1];
  for (const game::SwordCrew* m : {&a, &b}) {
    EXPECT_TRUE(shown(&m->node()));
    EXPECT_EQ(m->swordHitCnt, 0);
    EXPECT_EQ(m->animator->currentState(), "run");
    expectNear(m->node().localPosition(), c.start);
  }
  expectSameRotation(a.node().rotation(), b.node().rotation());
  // Facing one unit to the cannon's left.
  const Vec3 towards = cannon().position() - cannon().right() - a.node().position();
  // The dot product of two unit vectors is the cosine of the angle between them, so he may be off
  // by less than one degree.
  EXPECT_GT(glm::dot(glm::normalize(towards), a.node().forward()), 0.9999f);

  run(1.05f);
  EXPECT_EQ(a.animator->currentState(), "run");
  // Brings the run to 1.12 s in all. At 1.05 s they were still running, so the arrival lies
  // between the two.
  run(0.07f);
  for (const game::SwordCrew* m : {&a, &b}) {
    expectNear(m->node().localPosition(), c.post);
    expectSameRotation(m->node().localRotation(), platform::euler(-1.557f, -74.851f, 0.311f));
    EXPECT_EQ(m->animator->currentState(), "sword");
  }

  director().disableSwordCrew();
  // Disabling only hides the members. They stay in the list, ready for another duel.
  EXPECT_EQ(Spawner::swordList.size(), 2u);
  for (const game::SwordCrew* m : {&a, &b}) EXPECT_FALSE(m->node().activeSelf());
}

// Levels 5 and 7 share one line at a constant height of 0.2, while level 4 has its own, which
// starts higher and drops on the way.
INSTANTIATE_TEST_SUITE_P(
    Table, SwordCrewToTheDuel,
    ::testing::Values(DuelPostCase{4, {1.247f, 2.553f, 0.462f}, {-0.036f, 2.417f, 0.98f}},
                      DuelPostCase{5, {1.247f, 0.2f, 0.462f}, {1.43f, 0.2f, 1.23f}},
                      DuelPostCase{7, {1.247f, 0.2f, 0.462f}, {1.43f, 0.2f, 1.23f}}),
    ::testing::PrintToStringParamName());

TEST_F(Shop, WithoutSwordCrewTheDuelCallOnlyLogs) {
  startWith({});
  director().runSwordCrew();
  // back() is the last line logged, so the call must also log nothing after it.
  EXPECT_EQ(log.lines().back(), "runSwordCrew swordCrewCount 0 0");
  EXPECT_TRUE(Spawner::swordList.empty());
}

}  // namespace
}  // namespace gameplay
