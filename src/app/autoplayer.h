// Autoplayer: a built-in player that plays through the player's own inputs.
//
// Contract
// - It only queues pointer events (presses, drags at 15 pixels a degree, releases, taps, button
//   clicks) into the world's PointerInput, exactly as the window does; it reads the scene to
//   choose what to do, as a player reads the screen, and never calls game operations or changes
//   game state itself.
// - step() is called once before every tick and does nothing until the first level is laid out.
//   It aims at the largest group of standing soldiers (on a ship, in a boat or ashore), solving
//   the ballistic flight for the pitch and yaw that land the ball there; taps during a duel at
//   `tapsPerSecond` (0: never; a negative or not-a-number rate is taken as the default); clicks
//   continue or retry on the result panels, accepts the ship when offered.
//   Between battles it shops like a sensible player: it opens the shop when it has money, buys
//   sword crew and cannon crew while the labels say it can afford them, leaves, and places each
//   bought cannon crew on a free slot of the ship.
// - shotsPerBattle >= 0 limits its aimed shots a battle; then it only taps in duels.
// - skill in [0, 1] stands for how careful the player is: 1 aims exactly and reacts in 0.2 s;
//   0 aims with about 3 degrees of error and reacts in 1 s.
// - It keeps a record of every battle and of every sword duel: a duel runs from the first
//   boarder's landing until no boarder is left standing (won) or the captain falls (lost), and
//   counts every boarder who landed in it.
// - Its own random generator (seeded from the options) draws the aim error and reaction times,
//   so the game's draws are the same as a person's would be for the same inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/random.h"
#include "platform/engine/ref.h"

namespace platform {
class World;
class Node;
}  // namespace platform
namespace scene {
struct GameScene;
}
namespace game {
class EnemyNpc;
}

namespace app {

struct AutoplayOptions {
  float skill = 0.8f;
  float tapsPerSecond = 5.0f;
  uint64_t seed = 1;
  // Aimed shots a battle, after which it fights with the sword only (the press that starts a
  // battle is not one of them); negative: no limit. With few shots, many boarders land.
  int shotsPerBattle = -1;
};

/// What the autoplayer saw of one battle, from the first press to its result.
struct BattleRecord {
  int level = 0;
  std::string kind;
  int vehicle = 0;
  bool won = false;
  int soldiersHit = 0;
  int moneyEarned = 0;
  double seconds = 0.0;
  int shots = 0;
  int hits = 0;  // shots after which at least one more soldier was down
  // What the world held when the battle began: a leak shows as growth from battle to battle.
  size_t nodes = 0;
  size_t tweens = 0;  // tweens playing on their own
  size_t sequences = 0;
  size_t routines = 0;
};

/// One sword duel: from the first boarder aboard until the vehicle is clear or the captain falls.
struct DuelRecord {
  int level = 0;
  int firstLanding = 0;  // the boarders whose landing began it (a boat's, or one runner)
  int boarders = 0;      // every boarder who landed while it was on, later boats' too
  int swordCrew = 0;     // sword crew on the vehicle's side when it began
  int hpAtStart = 0;     // the captain's hit points when it began, and at its end
  int hpLeft = 0;
  bool won = false;
  double seconds = 0.0;
};

class Autoplayer {
 public:
  Autoplayer(platform::World& world, const scene::GameScene& scene, AutoplayOptions options);

  void step();

  const std::vector<BattleRecord>& battles() const { return battles_; }
  const std::vector<DuelRecord>& duels() const { return duels_; }
  int shots() const { return shots_; }

  /// The barrel angles (signed pitch, yaw in [0, 360)) that bring the ball closest to `target`,
  /// and how close that is.
  struct Aim {
    float pitch = 0.0f;
    float yaw = 270.0f;
    float miss = 0.0f;
  };
  Aim solveAim(const platform::Vec3& target);

 private:
  enum class Phase { Idle, Dragging, Waiting };

  bool clickIfShown(const char* name);
  bool shown(const char* name);
  int labelNumber(const char* button, size_t child);
  bool shop(double now);
  void click(platform::Node& button);
  bool chooseTarget(platform::Vec3& out);
  void beginShot();
  void finishBattle(bool won);
  void watchDuel();
  // The closest the ball launched at (pitch, yaw) comes to `target`; a flight that cannot come
  // closer than `bound` may be cut short, its answer then being at least `bound`.
  float missFor(float pitch, float yaw, const platform::Vec3& target, float bound);
  float reaction();

  platform::World& world_;
  const scene::GameScene& scene_;
  AutoplayOptions options_;
  platform::Random random_;

  Phase phase_ = Phase::Idle;
  double readyAt_ = 0.0;  // unscaled time before which the player is still reacting
  platform::Vec2 pressAt_{540.0f, 500.0f};
  platform::Vec2 dragTo_{540.0f, 500.0f};
  int dragFrames_ = 0;
  double nextTapAt_ = 0.0;

  // Shopping between battles: one visit per level, then placing crews at sea.
  enum class Shopping { None, Opening, SwordPage, CannonPage, Leaving, Placing };
  Shopping shopping_ = Shopping::None;
  int shoppedLevel_ = 0;
  int placeTries_ = 0;

  bool inBattle_ = false;
  BattleRecord current_;
  double battleStart_ = 0.0;
  int moneyAtLastShot_ = 0;
  int shots_ = 0;
  std::vector<BattleRecord> battles_;
  bool inDuel_ = false;
  DuelRecord duel_;
  double duelStart_ = 0.0;
  std::vector<platform::Ref<game::EnemyNpc>> duelBoarders_;  // who landed in this duel
  std::vector<game::EnemyNpc*> aboard_;                      // watchDuel's scratch
  std::vector<DuelRecord> duels_;
  std::vector<game::EnemyNpc*> soldiers_;  // chooseTarget's scratch
  std::vector<platform::Vec3> standing_;
  std::vector<size_t> byX_;      // standing_ in order of x
  std::vector<size_t> rankByX_;  // where each of standing_ comes in that order
};

}  // namespace app
