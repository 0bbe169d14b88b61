// Figures: the body every soldier, crew member, villager and the captain share.
#include <memory>

#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "platform/engine/animator.h"
#include "platform/engine/figure_rig.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/node.h"
#include "platform/physics/physics.h"
#include "scene/builders.h"
#include "scene/tuning.h"

namespace scene {

using platform::MeshShape;
namespace t = tuning;

namespace {

using game::EnemyNpc;
using platform::FigureMotion;

// The figures' animator states as the renderer poses them; one table for every figure.
std::shared_ptr<const platform::FigureMotions> figureMotions() {
  // Built on the first call and then shared read-only, so every rig points at the same table.
  static const auto table = [] {
    auto m = std::make_shared<platform::FigureMotions>();
    // The last number is the variant within a motion: the four dances share FigureMotion::Dance
    // and differ only by 0 to 3. With the falls and taunts added below, the table covers the same
    // 21 states as kAnimationStates; a state added there needs a row here as well.
    m->states = {{EnemyNpc::ANIM_IDLE, FigureMotion::Idle, 0},
                 {EnemyNpc::ANIM_SIT, FigureMotion::Sit, 0},
                 {EnemyNpc::ANIM_LIFT, FigureMotion::Lift, 0},
                 {EnemyNpc::ANIM_SWORD, FigureMotion::Sword, 0},
                 {EnemyNpc::ANIM_RUN, FigureMotion::Run, 0},
                 {EnemyNpc::ANIM_WALK, FigureMotion::Walk, 0},
                 {EnemyNpc::ANIM_JUMP, FigureMotion::Jump, 0},
                 {EnemyNpc::ANIM_WAVE, FigureMotion::Wave, 0},
                 {EnemyNpc::ANIM_HANG, FigureMotion::Hang, 0},
                 {EnemyNpc::ANIM_DANCE1, FigureMotion::Dance, 0},
                 {EnemyNpc::ANIM_DANCE2, FigureMotion::Dance, 1},
                 {EnemyNpc::ANIM_DANCE3, FigureMotion::Dance, 2},
                 {EnemyNpc::ANIM_DANCE4, FigureMotion::Dance, 3}};
    for (int i = 0; i < 4; ++i) {
      m->states.push_back({EnemyNpc::ANIM_FALL[static_cast<size_t>(i)], FigureMotion::Fall, i});
      m->states.push_back({EnemyNpc::ANIM_TAUNT[static_cast<size_t>(i)], FigureMotion::Taunt, i});
    }
    // These are the event names that clips.cpp puts into the lift and sword clips, so the renderer
    // can find the moment of the hold and of the blade landing from the clips themselves.
    m->pauseEvent = EnemyNpc::EVENT_PAUSE_ANIM;
    m->strikeEvent = EnemyNpc::EVENT_SWORD_HIT_MOMENT;
    return std::shared_ptr<const platform::FigureMotions>(std::move(m));
  }();
  return table;
}

}  // namespace

// Builds the body from primitives stacked up from the feet. At scale 1 the legs span y 0 to 0.8,
// the torso 0.72 to 1.52 and the head 1.55 to 1.85. The node gains a FigureRig here, so callers
// can fetch it only after this call.
Node& addFigureMeshes(World& world, Node& figure, const Palette& palette, const FigureLook& look,
                      bool swordShown) {
  const float k = look.scale;
  // Size and position are scaled together, which keeps the feet on the ground: at scale 1.5 the
  // legs are 1.2 tall and centred at 0.6.
  auto part = [&](const char* name, MeshShape shape, Vec3 size, const MaterialRef& m, Vec3 at) {
    return &addMesh(world, figure, name, shape, size * k, m, at * k);
  };
  // The rig tells the renderer which parts are the limbs it poses.
  auto& rig = figure.addComponent<platform::FigureRig>();
  rig.motions = figureMotions();
  rig.legs = part("Legs", MeshShape::Box, {0.36f, 0.8f, 0.24f}, look.trousers, {0.0f, 0.4f, 0.0f});
  rig.torso =
      part("Torso", MeshShape::Capsule, {0.5f, 0.8f, 0.34f}, look.coat, {0.0f, 1.12f, 0.0f});
  rig.armL =
      part("ArmL", MeshShape::Capsule, {0.13f, 0.62f, 0.13f}, look.coat, {-0.33f, 1.1f, 0.0f});
  rig.armR =
      part("ArmR", MeshShape::Capsule, {0.13f, 0.62f, 0.13f}, look.coat, {0.33f, 1.1f, 0.0f});
  part("Head", MeshShape::Sphere, {0.3f, 0.3f, 0.3f}, palette.skin, {0.0f, 1.7f, 0.0f});
  // Each hat starts below the head's top at 1.85, so no gap shows. Any style outside 0 to 2 gets
  // the tall hat.
  switch (look.hatStyle) {
    case 0:  // tricorn
      part("Hat", MeshShape::Cylinder, {0.44f, 0.1f, 0.44f}, look.hat, {0.0f, 1.86f, 0.0f});
      break;
    case 1:  // cap
      part("Hat", MeshShape::Cylinder, {0.3f, 0.12f, 0.3f}, look.hat, {0.0f, 1.86f, 0.0f});
      break;
    case 2:  // bandana
      part("Hat", MeshShape::Sphere, {0.33f, 0.17f, 0.33f}, look.hat, {0.0f, 1.78f, 0.0f});
      break;
    default:  // tall hat
      part("Hat", MeshShape::Cylinder, {0.26f, 0.32f, 0.26f}, look.hat, {0.0f, 1.96f, 0.0f});
      break;
  }
  // The blade lies along z from about the body's middle to 0.85 in front, near the lower end of
  // the right arm.
  Node& sword =
      *part("Sword", MeshShape::Box, {0.05f, 0.05f, 0.85f}, palette.steel, {0.36f, 0.85f, 0.42f});
  // The sword is built even when hidden, so the rig and the caller hold a node they can show
  // later.
  sword.setActive(swordShown);
  rig.sword = &sword;
  return sword;
}

// Puts the captain together under the cannon, so he moves with it. The components come first, then
// the links between them, since PlayerNpc needs the animator and the sword that are made here.
Node& buildCaptain(World& world, Node& cannon, game::Spawner& spawner, const Palette& palette,
                   const FigureClips& clips) {
  Node& n = world.createNode("Captain", &cannon);
  n.setLocalPosition(t::kCaptainLocalPosition);
  auto& npc = n.addComponent<game::PlayerNpc>();
  auto& animator = n.addComponent<platform::Animator>();
  animator.setClips(clips.captain);
  auto& body = n.addComponent<platform::Rigidbody>();
  // Kinematic, so that forces and gravity do not pull him away from his place under the cannon.
  body.setKinematic(true);
  body.setMass(t::kCaptainMass);
  // A trigger, so that the enemy's tweened (kinematic) balls are seen entering him.
  n.addComponent<platform::Collider>(platform::ColliderShape::Capsule)
      .setTrigger(true)
      .setCenter({0.0f, t::kFigureCapsuleCentreY, 0.0f})
      .setRadius(t::kFigureCapsuleRadius)
      .setHeight(t::kFigureCapsuleHeight)
      .setDirection(1);
  npc.spawner = &spawner;
  npc.animator = &animator;
  // The sword starts hidden; PlayerNpc gets the same node that the rig holds.
  npc.sword =
      &addFigureMeshes(world, n, palette,
                       {palette.captainCoat, palette.trousers, palette.captainHat, 0, 1.0f}, false);
  // Must follow addFigureMeshes, which adds the rig; before it this lookup would have nothing to
  // return.
  n.getComponent<platform::FigureRig>()->stand = t::kCaptainStand;
  n.addComponent<platform::Opacity>();  // faded while the player aims (CaptainFade)
  return n;
}

Node& buildPosingFigure(World& world, Node& parent, std::string name, const Palette& palette,
                        const FigureLook& look, const platform::AnimationClips& clips,
                        const char* state, bool swordShown) {
  Node& n = world.createNode(std::move(name), &parent);
  addFigureMeshes(world, n, palette, look, swordShown);
  auto& animator = n.addComponent<platform::Animator>();
  // The clips are set before play, which names one of their states; `state` should therefore be a
  // name from the set passed in.
  animator.setClips(clips);
  animator.play(state);
  return n;
}

}  // namespace scene
