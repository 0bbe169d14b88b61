// The duel against a boat's boarders, with the scene's own sword clips: the boarders of one boat
// land together but strike at their templates' different moments, so the player's tapping
// decides the duel.
#include <map>
#include <vector>

#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "actors/rowing.h"
#include "core/ui_manager.h"
#include "gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/audio.h"
#include "support/case_name.h"

namespace gameplay {
namespace {

using game::EnemyNpc;
using game::PlayerNpc;

struct Duel {
  bool won = false;
  double endedAt = 0.0;  // seconds after the boat's arrival
};

class DuelCurve : public GameplayTest {
 protected:
  // Level 3 sends one ready-manned coast boat when the battle starts; it is manned with exactly
  // `boarders`, and the player, who never fires, waits for it to land.
  void land(int boarders) {
    support::writeSavedRecord(dataDir, {.currentLevel = 3});
    startLevel();
    landCoastBoat(boarders);
    if (HasFatalFailure()) return;
    arrivedAt = world->time().unscaledTime;
  }

  // Taps `tapsPerSecond` from the landing on, until the duel is decided or `seconds` are up.
  Duel duel(float tapsPerSecond, double seconds = 60.0) {
    double nextTap = arrivedAt;
    while (EnemyNpc::EnemyOnRaft && PlayerNpc::remainingHp > 0 &&
           world->time().unscaledTime - arrivedAt < seconds) {
      if (tapsPerSecond > 0.0f && world->time().unscaledTime >= nextTap) {
        press(540.0f, 700.0f);
        release(540.0f, 700.0f);
        nextTap += 1.0 / tapsPerSecond;
      }
      frames(1);
    }
    return {PlayerNpc::remainingHp > 0 && !EnemyNpc::EnemyOnRaft,
            world->time().unscaledTime - arrivedAt};
  }

  Duel fight(int boarders, float tapsPerSecond) {
    land(boarders);
    return duel(tapsPerSecond);
  }

  // When the boarders' blades fell (each plays the second sword clip), from the arrival on.
  std::vector<double> bladeTimes() const {
    std::vector<double> out;
    for (const auto& p : world->service<platform::AudioSystem>().nullDevice().played())
      if (p.clip == "swordHit2") out.push_back(p.time);
    return out;
  }

  double arrivedAt = 0.0;
};

struct CurveCase {
  int boarders;
  float tapsPerSecond;
  bool won;
};

void PrintTo(const CurveCase& c, std::ostream* os) {
  *os << support::caseName("boarders", c.boarders, "taps", c.tapsPerSecond);
}

class Curve : public DuelCurve, public ::testing::WithParamInterface<CurveCase> {};

TEST_P(Curve, TappingFastEnoughBeatsTheBoat) {
  const CurveCase c = GetParam();
  EXPECT_EQ(fight(c.boarders, c.tapsPerSecond).won, c.won);
}

// Not tapping always loses; a small boat falls to 2 taps a second, a dozen to 4, a coast boat's
// crowd only to fast tapping.
INSTANTIATE_TEST_SUITE_P(BoardersAndTaps, Curve,
                         ::testing::Values(CurveCase{8, 0.0f, false}, CurveCase{8, 2.0f, true},
                                           CurveCase{12, 2.0f, false}, CurveCase{12, 4.0f, true},
                                           CurveCase{20, 4.0f, false}, CurveCase{20, 8.0f, true},
                                           CurveCase{24, 4.0f, false}),
                         ::testing::PrintToStringParamName());

// Twenty boarders land in one frame, yet their first blades fall at four moments, one for each
// soldier template, and none of them with more than half the boat.
TEST_F(DuelCurve, BoardersWhoLandTogetherStrikeAtDifferentMoments) {
  land(20);
  PlayerNpc::remainingHp = 1000;  // to see every boarder's first blow
  duel(0.0f, 5.0);
  std::map<double, int> blows;
  for (double t : bladeTimes())
    if (t >= arrivedAt) ++blows[t];
  EXPECT_EQ(blows.size(), 4u);
  int total = 0;
  for (const auto& [t, n] : blows) {
    EXPECT_LT(n, 10) << "at " << t - arrivedAt << " s";
    total += n;
  }
  EXPECT_EQ(total, 20);
}

// So a crowd too big to beat at 4 taps a second still holds the captain longer than no taps do.
TEST_F(DuelCurve, TappingTooSlowlyToWinStillHoldsOutLonger) {
  const Duel idle = fight(24, 0.0f);
  TearDown();
  SetUp();
  const Duel tapping = fight(24, 4.0f);
  ASSERT_FALSE(idle.won);
  ASSERT_FALSE(tapping.won);
  EXPECT_GT(tapping.endedAt, idle.endedAt);
}

}  // namespace
}  // namespace gameplay
