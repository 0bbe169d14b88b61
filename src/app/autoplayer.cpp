#include "app/autoplayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/canvas.h"
#include "platform/engine/input.h"
#include "platform/engine/node.h"
#include "platform/engine/world.h"
#include "scene/scene.h"

namespace app {

namespace {

using game::EnemyNpc;
using game::Spawner;
using game::UIManager;
using platform::Vec2;
using platform::Vec3;

constexpr float kPixelsPerDegree = 15.0f;
constexpr float kPitchMin = -30.0f, kPitchMax = 30.0f;
constexpr float kYawMin = 230.0f, kYawMax = 310.0f;
constexpr float kGroupRadius = 1.5f;  // what one explosion knocks down
constexpr float kStep = 0.02f;
constexpr float kGravity = 9.81f;
// A soldier's body parts hold no soldiers (the game keeps it so): a search for them need not
// look inside one found, which passes over most of a crowd's nodes.
constexpr platform::SearchOptions kSoldierSearch{.skipInsideMatches = true};
// The press is made low on the play view, so that an upward drag (raising the barrel) has room.
const Vec2 kPressPoint{540.0f, 420.0f};

const char* kindName() {
  if (Spawner::isCoastLevel()) return "coast";
  if (Spawner::isInTownLevel()) return "in town";
  if (Spawner::isGuardCoastLevel()) return "guard coast";
  return "open sea";
}

}  // namespace

Autoplayer::Autoplayer(platform::World& world, const scene::GameScene& scene,
                       AutoplayOptions options)
    : world_(world), scene_(scene), options_(options), random_(options.seed) {
  options_.skill = std::clamp(options_.skill, 0.0f, 1.0f);
  if (!(options_.tapsPerSecond >= 0.0f)) options_.tapsPerSecond = AutoplayOptions{}.tapsPerSecond;
}

float Autoplayer::reaction() {
  const float base = 1.0f - 0.8f * options_.skill;  // 1 s casual .. 0.2 s careful
  return random_.range(base * 0.7f, base * 1.3f);
}

void Autoplayer::click(platform::Node& button) {
  auto* rect = button.getComponent<platform::RectElement>();
  if (!rect) return;
  const Vec2 at = rect->canvasRect().center();
  auto& input = world_.service<platform::PointerInput>();
  input.queue({platform::PointerPhase::Down, at});
  input.queue({platform::PointerPhase::Up, at});
}

bool Autoplayer::clickIfShown(const char* name) {
  platform::Node* n = world_.find(name);
  if (!n || !n->getComponent<platform::Button>()) return false;
  click(*n);
  return true;
}

bool Autoplayer::shown(const char* name) {
  const platform::Node* n = world_.find(name);
  return n && n->activeInHierarchy();
}

// A number printed on a label under a button (a price or a "have / can" count), as the player
// reads it; -1 when there is none.
int Autoplayer::labelNumber(const char* button, size_t child) {
  platform::Node* n = world_.find(button);
  if (!n || n->childCount() <= child) return -1;
  const auto* label = n->child(child).getComponent<platform::Label>();
  if (!label) return -1;
  const std::string& text = label->text();
  const size_t digit = text.find_first_of("0123456789");
  if (digit == std::string::npos) return -1;
  return std::atoi(text.c_str() + digit);
}

// One step of the between-battle visit to the shop; true while it is busy.
bool Autoplayer::shop(double now) {
  const double wait = 1.2 + reaction();  // the shop's buttons come after a 1 s delay
  switch (shopping_) {
    case Shopping::None:
      if (shoppedLevel_ == Spawner::currentLevel || !shown("shop1Btn") || UIManager::totalMoney < 5)
        return false;
      shoppedLevel_ = Spawner::currentLevel;
      clickIfShown("shop1Btn");
      shopping_ = Shopping::Opening;
      readyAt_ = now + wait;
      return true;
    case Shopping::Opening:
      if (clickIfShown("nextBtn")) shopping_ = Shopping::SwordPage;  // the sword crew page
      readyAt_ = now + reaction();
      return true;
    case Shopping::SwordPage: {
      const int price = labelNumber("buySwordBtn", 2);
      // Keep enough for a cannon crew when one is within reach: it fights on its own.
      if (shown("buySwordBtn") && price > 0 && UIManager::totalMoney >= price &&
          Spawner::swordList.size() < 6 && clickIfShown("buySwordBtn")) {
        readyAt_ = now + reaction();
        return true;
      }
      clickIfShown("prevBtn");
      shopping_ = Shopping::CannonPage;
      readyAt_ = now + reaction();
      return true;
    }
    case Shopping::CannonPage: {
      const int price = labelNumber("buyCannonBtn", 2);
      const int before = Spawner::cannonCrewCount;
      if (shown("buyCannonBtn") && price > 0 && UIManager::totalMoney >= price &&
          clickIfShown("buyCannonBtn")) {
        readyAt_ = now + reaction();
        if (Spawner::cannonCrewCount != before || placeTries_ == 0) {
          placeTries_ = 1;
          return true;
        }
      }
      placeTries_ = 0;
      clickIfShown("backToSeaBtn");
      shopping_ = Shopping::Leaving;
      readyAt_ = now + wait;
      return true;
    }
    case Shopping::Leaving:
      shopping_ = Shopping::Placing;
      placeTries_ = 0;
      return true;
    case Shopping::Placing:
      // Step through the ship's slots; a free one shows the placement popup.
      if (Spawner::cannonCrewPos.size() >= static_cast<size_t>(Spawner::cannonCrewCount) ||
          placeTries_ >= 6) {
        if (Spawner::cannonCrewCamInd != 0)
          clickIfShown(Spawner::cannonCrewCamInd > 0 ? "prevBtn" : "nextBtn");
        if (Spawner::cannonCrewCamInd == 0) shopping_ = Shopping::None;
        readyAt_ = now + reaction();
        return Spawner::cannonCrewCamInd != 0;
      }
      if (shown("placeCannonCrewBtn")) {
        clickIfShown("placeCannonCrewBtn");
      } else {
        clickIfShown(placeTries_ < 3 ? "nextBtn" : "prevBtn");
        ++placeTries_;
      }
      readyAt_ = now + reaction();
      return true;
  }
  return false;
}

void Autoplayer::finishBattle(bool won) {
  if (!inBattle_) return;
  inBattle_ = false;
  if (UIManager::tmpMoney > moneyAtLastShot_) ++current_.hits;
  current_.won = won;
  current_.soldiersHit = UIManager::tmpMoney;
  current_.moneyEarned = won ? UIManager::tmpMoney : 0;
  current_.seconds = world_.time().time - battleStart_;
  battles_.push_back(current_);
}

// Follows the duel as the screen shows it: who lands, and how it ends.
void Autoplayer::watchDuel() {
  const bool captainDown = game::PlayerNpc::remainingHp <= 0;
  if (!inDuel_) {
    if (!EnemyNpc::EnemyOnRaft || captainDown) return;
    inDuel_ = true;
    duel_ = DuelRecord{};
    duel_.level = Spawner::currentLevel;
    duel_.swordCrew = static_cast<int>(Spawner::swordList.size());
    duel_.hpAtStart = game::PlayerNpc::remainingHp;
    duelStart_ = world_.time().time;
    duelBoarders_.clear();
  }
  const bool first = duelBoarders_.empty();
  aboard_.clear();
  scene_.spawner->currentCannon->node().parent()->findComponents(aboard_, kSoldierSearch);
  for (EnemyNpc* e : aboard_)
    if (std::none_of(duelBoarders_.begin(), duelBoarders_.end(),
                     [e](const platform::Ref<EnemyNpc>& r) { return r.get() == e; }))
      duelBoarders_.emplace_back(e);
  if (first) duel_.firstLanding = static_cast<int>(duelBoarders_.size());
  if (EnemyNpc::EnemyOnRaft && !captainDown) return;
  inDuel_ = false;
  duel_.boarders = static_cast<int>(duelBoarders_.size());
  // A battle lost otherwise (the cannon wrecked) ends the duel with the level, not in a win.
  duel_.won = !captainDown && UIManager::startGame;
  duel_.hpLeft = std::max(0, game::PlayerNpc::remainingHp);
  duel_.seconds = world_.time().time - duelStart_;
  duels_.push_back(duel_);
  duelBoarders_.clear();
}

float Autoplayer::missFor(float pitch, float yaw, const Vec3& target, float bound) {
  const game::Spawner& sp = *scene_.spawner;
  platform::Node& cannon = sp.currentCannon->node();
  cannon.setLocalEulerAngles({pitch, yaw, 0.0f});
  const platform::Node& ball = *sp.currentCannonball;
  Vec3 p = ball.position();
  Vec3 v = ball.forward() * sp.trajectoryForce;
  // Squared distances: the square root of the least is the least of the square roots.
  constexpr float kNone = std::numeric_limits<float>::infinity();
  const float bound2 = bound * bound;
  float best2 = kNone;
  for (int i = 0; i < 400 && p.y > -4.0f; ++i) {
    v.y -= kGravity * kStep;
    p += v * kStep;
    const Vec3 d = p - target;
    best2 = std::min(best2, glm::dot(d, d));
    if (p.y < target.y - 2.0f && v.y < 0.0f) break;  // well past it on the way down
    // The rest of the flight comes no nearer than sqrt(near2): on the level the ball flies in a
    // straight line, so once past the target there its distance there only grows; falling below
    // the target, so does the height between them. Further than the best point so far, the
    // flight's miss is known; further than `bound`, it cannot win the search.
    const bool away = d.x * v.x >= 0.0f && d.z * v.z >= 0.0f;
    const bool below = d.y <= 0.0f && v.y < 0.0f;
    if (!away && !below) continue;
    float near2 = below ? d.y * d.y : 0.0f;
    if (away) near2 = std::max(near2, d.x * d.x + d.z * d.z);
    if (near2 > std::min(best2, bound2) * (1.0f + 1e-4f)) break;
  }
  return best2 == kNone ? std::numeric_limits<float>::max() : std::sqrt(best2);
}

Autoplayer::Aim Autoplayer::solveAim(const Vec3& target) {
  game::Spawner& sp = *scene_.spawner;
  platform::Node& cannon = sp.currentCannon->node();
  const platform::Quat keep = cannon.localRotation();

  // The yaw straight at the target in the vehicle's frame; the pitch by a coarse then fine search.
  const platform::Node* vehicle = cannon.parent();
  const Vec3 dir = glm::inverse(vehicle->rotation()) * (target - cannon.position());
  float yaw = platform::wrapDegrees(glm::degrees(std::atan2(dir.x, dir.z)));
  yaw = std::clamp(yaw, kYawMin, kYawMax);

  Aim best{0.0f, yaw, std::numeric_limits<float>::max()};
  for (float pitch = kPitchMin; pitch <= kPitchMax; pitch += 2.0f) {
    const float miss = missFor(pitch, yaw, target, best.miss);
    if (miss < best.miss) best = {pitch, yaw, miss};
  }
  // Then 5 x 5 grids around the best so far, each a third as wide: 0.07 degrees in the end, a
  // few centimetres at the longest range, in 75 flights rather than a fine grid's hundreds.
  for (const float step : {0.6f, 0.2f, 0.07f}) {
    const Aim around = best;
    for (int i = -2; i <= 2; ++i)
      for (int j = -2; j <= 2; ++j) {
        if (i == 0 && j == 0) continue;
        const float pitch =
            std::clamp(around.pitch + static_cast<float>(i) * step, kPitchMin, kPitchMax);
        const float y = std::clamp(around.yaw + static_cast<float>(j) * step, kYawMin, kYawMax);
        const float miss = missFor(pitch, y, target, best.miss);
        if (miss < best.miss) best = {pitch, y, miss};
      }
  }
  cannon.setLocalRotation(keep);
  return best;
}

bool Autoplayer::chooseTarget(Vec3& out) {
  std::vector<EnemyNpc*>& soldiers = soldiers_;
  scene_.spawner->levelWorld().findComponents(soldiers, kSoldierSearch);
  for (const auto& r : Spawner::enemyList)
    if (EnemyNpc* e = r.get(); e && !e->node().isDescendantOf(scene_.spawner->levelWorld()))
      soldiers.push_back(e);
  // Where the living stand, worked out once: the grouping below compares every pair.
  standing_.clear();
  for (EnemyNpc* s : soldiers)
    if (!s->isDead) standing_.push_back(s->node().position());
  // Squared: a float's square root is at most 1.5 exactly when the float is at most 2.25.
  constexpr float kReach2 = kGroupRadius * kGroupRadius;
  const auto near = [](const Vec3& o, const Vec3& at) {
    return glm::dot(o - at, o - at) <= kReach2;
  };
  // Sorted by x, the soldiers within reach of one stand in a run around it: along the order the
  // x gap only widens (a float difference is monotonic, and so is its square), and a sum of
  // squares is never below one of them. So the run is cut where the x gap alone is too far, and
  // the count is the one the whole crowd gives. A NaN would not sort: then every pair is compared.
  const size_t n = standing_.size();
  bool sortable = true;
  for (const Vec3& at : standing_) sortable = sortable && !std::isnan(at.x);
  byX_.resize(n);
  rankByX_.resize(n);
  for (size_t i = 0; i < n; ++i) byX_[i] = i;
  if (sortable) {
    std::sort(byX_.begin(), byX_.end(),
              [this](size_t a, size_t b) { return standing_[a].x < standing_[b].x; });
    for (size_t r = 0; r < n; ++r) rankByX_[byX_[r]] = r;
  }
  int bestCount = 0;
  for (size_t i = 0; i < n; ++i) {
    const Vec3& at = standing_[i];
    if (at.y < -2.6f) continue;
    int count = 0;
    if (sortable) {
      const size_t rank = rankByX_[i];
      for (size_t r = rank; r < n; ++r) {
        const Vec3& o = standing_[byX_[r]];
        const float dx = o.x - at.x;
        if (dx * dx > kReach2) break;
        if (near(o, at)) ++count;
      }
      for (size_t r = rank; r-- > 0;) {
        const Vec3& o = standing_[byX_[r]];
        const float dx = o.x - at.x;
        if (dx * dx > kReach2) break;
        if (near(o, at)) ++count;
      }
    } else {
      for (const Vec3& o : standing_)
        if (near(o, at)) ++count;
    }
    if (count > bestCount) {
      bestCount = count;
      out = at;
    }
  }
  return bestCount > 0;
}

void Autoplayer::beginShot() {
  Vec3 target;
  const bool outOfShots =
      options_.shotsPerBattle >= 0 && current_.shots >= options_.shotsPerBattle && inBattle_;
  if (outOfShots || !chooseTarget(target)) {
    // Nobody to aim at yet: on coast and in-town levels the enemy only comes once the battle
    // has started, so a first shot is fired anyway. Out of shots, only that one is.
    if (!UIManager::startGame) {
      auto& input = world_.service<platform::PointerInput>();
      input.queue({platform::PointerPhase::Down, kPressPoint});
      input.queue({platform::PointerPhase::Up, kPressPoint});
      phase_ = Phase::Waiting;
      readyAt_ = world_.time().unscaledTime + reaction();
    }
    return;
  }
  Aim aim = solveAim(target);
  // A casual player misjudges by up to a few degrees.
  const float error = 3.0f * (1.0f - options_.skill);
  aim.pitch += random_.range(-error, error);
  aim.yaw += random_.range(-error, error);

  const Vec3 now = scene_.spawner->currentCannon->node().localEulerAngles();
  const float startPitch = now.x > 300.0f ? now.x - 360.0f : now.x;
  pressAt_ = kPressPoint;
  const float dx = (aim.yaw - now.y) * kPixelsPerDegree;
  const float dy = (startPitch - aim.pitch) * kPixelsPerDegree;
  // Inside the canvas, which a tall window makes taller than 1920.
  const Vec2 canvas = scene_.canvas->getComponent<platform::Canvas>()->referenceSize;
  dragTo_ = {std::clamp(pressAt_.x + dx, 0.0f, canvas.x),
             std::clamp(pressAt_.y + dy, 0.0f, canvas.y)};
  world_.service<platform::PointerInput>().queue({platform::PointerPhase::Down, pressAt_});
  phase_ = Phase::Dragging;
  dragFrames_ = 0;
  ++shots_;
  ++current_.shots;
}

void Autoplayer::step() {
  const double now = world_.time().unscaledTime;
  UIManager& ui = *scene_.uiManager;
  auto& input = world_.service<platform::PointerInput>();

  // Nothing to play until the first level is laid out; the game ignores touches until then.
  if (!ui.levelLoaded) return;

  // Battle bookkeeping, from what the screen shows.
  if (UIManager::startGame && !inBattle_ && !UIManager::endLevel) {
    inBattle_ = true;
    current_ = BattleRecord{};
    current_.level = Spawner::currentLevel;
    current_.kind = kindName();
    current_.vehicle = Spawner::currentShipInd;
    battleStart_ = world_.time().time;
    moneyAtLastShot_ = UIManager::tmpMoney;
    current_.nodes = world_.nodeCount();
    current_.sequences = world_.tweens().activeSequenceCount();
    current_.tweens = world_.tweens().activeCount() - current_.sequences;
    current_.routines = world_.routineCount();
  }
  watchDuel();
  if (phase_ == Phase::Waiting && !scene_.spawner->currentCannon->isFired) phase_ = Phase::Idle;

  if (phase_ == Phase::Dragging) {
    // Drag in a few steps, as a finger would, then let go.
    if (++dragFrames_ <= 3) {
      const float t = static_cast<float>(dragFrames_) / 3.0f;
      input.queue({platform::PointerPhase::Move, pressAt_ + (dragTo_ - pressAt_) * t});
    } else {
      input.queue({platform::PointerPhase::Up, dragTo_});
      phase_ = Phase::Waiting;
      readyAt_ = now + reaction();
    }
    return;
  }

  if (now < readyAt_) return;

  // Result panels and offers.
  if (ui.playResult && ui.playResult->node().activeInHierarchy()) {
    finishBattle(true);
    if (clickIfShown("continueBtn")) readyAt_ = now + reaction();
    return;
  }
  if (ui.playContinue && ui.playContinue->node().activeInHierarchy()) {
    finishBattle(false);
    if (clickIfShown("retryBtn")) readyAt_ = now + reaction();
    return;
  }
  if (ui.askChangeShipObj && ui.askChangeShipObj->activeInHierarchy()) {
    if (clickIfShown("acceptShipBtn")) readyAt_ = now + reaction();
    return;
  }
  if (game::PlayerNpc::remainingHp <= 0 && inBattle_) return;  // the fail panel is on its way

  if (game::EnemyNpc::EnemyOnRaft) {
    if (options_.tapsPerSecond > 0.0f && now >= nextTapAt_) {
      input.queue({platform::PointerPhase::Down, kPressPoint});
      input.queue({platform::PointerPhase::Up, kPressPoint});
      nextTapAt_ = now + 1.0 / options_.tapsPerSecond;
    }
    return;
  }

  if (UIManager::endLevel) return;
  if (!UIManager::startGame && phase_ == Phase::Idle && shop(now)) return;
  if (phase_ == Phase::Idle && !scene_.spawner->currentCannon->isFired) {
    if (UIManager::tmpMoney > moneyAtLastShot_) ++current_.hits;
    moneyAtLastShot_ = UIManager::tmpMoney;
    beginShot();
  }
}

}  // namespace app
