// Animation clips: one shared set per figure kind (per template for soldiers), each holding every
// state the game plays.
#include "actors/enemy_npc.h"
#include "actors/fall_report.h"
#include "scene/builders.h"
#include "scene/tuning.h"

namespace scene {

using game::EnemyNpc;
using platform::AnimationClip;
using platform::AnimationClips;
namespace t = tuning;

const std::array<const char*, 21> kAnimationStates{
    EnemyNpc::ANIM_IDLE,     EnemyNpc::ANIM_SIT,      EnemyNpc::ANIM_LIFT,
    EnemyNpc::ANIM_SWORD,    EnemyNpc::ANIM_RUN,      EnemyNpc::ANIM_JUMP,
    EnemyNpc::ANIM_FALL[0],  EnemyNpc::ANIM_FALL[1],  EnemyNpc::ANIM_FALL[2],
    EnemyNpc::ANIM_FALL[3],  EnemyNpc::ANIM_TAUNT[0], EnemyNpc::ANIM_TAUNT[1],
    EnemyNpc::ANIM_TAUNT[2], EnemyNpc::ANIM_TAUNT[3], EnemyNpc::ANIM_WAVE,
    EnemyNpc::ANIM_WALK,     EnemyNpc::ANIM_DANCE1,   EnemyNpc::ANIM_DANCE2,
    EnemyNpc::ANIM_DANCE3,   EnemyNpc::ANIM_DANCE4,   EnemyNpc::ANIM_HANG,
};

namespace {

constexpr const char* kSwordHitMoment = EnemyNpc::EVENT_SWORD_HIT_MOMENT;
constexpr const char* kSwordHit = EnemyNpc::EVENT_SWORD_HIT;
constexpr const char* kPauseAnim = EnemyNpc::EVENT_PAUSE_ANIM;

struct ClipOptions {
  const t::SwordTiming* sword = nullptr;  // null: a sword clip without events
  bool liftPauses = false;
  bool fallReports = false;  // the falls tell the cannon of a kill (soldiers only)
};

AnimationClips makeClips(const ClipOptions& o) {
  auto clips = std::make_shared<std::vector<AnimationClip>>();
  clips->reserve(kAnimationStates.size());  // `add` hands out references into it
  auto add = [&](const char* name, float length, bool loop) -> AnimationClip& {
    clips->push_back(AnimationClip{name, length, loop, {}});
    return clips->back();
  };
  add(EnemyNpc::ANIM_IDLE, t::kIdleLength, true);
  add(EnemyNpc::ANIM_SIT, t::kSitLength, true);
  // Lift plays once: raised, held by pauseAnim while aiming, then lowered after the shot.
  AnimationClip& lift = add(EnemyNpc::ANIM_LIFT, t::kLiftLength, false);
  if (o.liftPauses) lift.events.push_back({t::kLiftPauseAt, kPauseAnim});
  // The sword loops so that queued strikes are swung one after another.
  const t::SwordTiming& timing = o.sword ? *o.sword : t::kSwordCrewSword;
  AnimationClip& sword = add(EnemyNpc::ANIM_SWORD, timing.length, true);
  if (o.sword) {
    sword.events.push_back({timing.bladeLands, kSwordHitMoment});
    sword.events.push_back({timing.swingEnds, kSwordHit});
  }
  add(EnemyNpc::ANIM_RUN, t::kRunLength, true);
  add(EnemyNpc::ANIM_JUMP, t::kJumpLength, false);
  // Falls and taunts play once and hold their last pose.
  for (size_t i = 0; i < 4; ++i) {
    AnimationClip& fall = add(EnemyNpc::ANIM_FALL[i], t::kFallLengths[i], false);
    if (o.fallReports) fall.events.push_back({0.0f, game::FallReport::EVENT_FALLEN});
  }
  for (size_t i = 0; i < 4; ++i) add(EnemyNpc::ANIM_TAUNT[i], t::kTauntLengths[i], false);
  add(EnemyNpc::ANIM_WAVE, t::kWaveLength, true);
  add(EnemyNpc::ANIM_WALK, t::kWalkLength, true);
  add(EnemyNpc::ANIM_DANCE1, t::kDanceLengths[0], true);
  add(EnemyNpc::ANIM_DANCE2, t::kDanceLengths[1], true);
  add(EnemyNpc::ANIM_DANCE3, t::kDanceLengths[2], true);
  add(EnemyNpc::ANIM_DANCE4, t::kDanceLengths[3], true);
  add(EnemyNpc::ANIM_HANG, t::kHangLength, true);
  return clips;
}

}  // namespace

FigureClips makeFigureClips() {
  FigureClips c;
  c.captain = makeClips({&t::kCaptainSword, true});
  for (size_t kind = 0; kind < c.soldiers.size(); ++kind)
    c.soldiers[kind] = makeClips({&t::kSoldierSwords[kind], false, true});
  c.swordCrew = makeClips({&t::kSwordCrewSword, false});
  c.cannonCrew = makeClips({nullptr, false});
  return c;
}

}  // namespace scene
