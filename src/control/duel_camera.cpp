/*
 * Works out how far back the camera must stand to show a duel and eases towards that distance.
 * wanted() feeds the figures' feet and heads into a Framing, and postStage() moves pull_ towards
 * the result and shifts the finished pose by it. pull_ carries over between frames; wanted()
 * measures the pose before the shift, so this frame's pull-back does not feed into its own aim.
 */
#include "control/duel_camera.h"

#include <algorithm>
#include <cmath>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "actors/sword_crew.h"
#include "level/spawner.h"
#include "platform/engine/figure_rig.h"
#include "platform/engine/motion_settings.h"
#include "platform/engine/node.h"
#include "platform/engine/view.h"
#include "platform/engine/world.h"

namespace game {

namespace {

using platform::Node;
using platform::Vec3;

// The least distance back along the view that brings a point inside the frame.
struct Framing {
  platform::CameraState pose;
  float tanX = 0.0f, tanY = 0.0f;
  float need = 0.0f;
  Vec3 centre{0.0f};

  // Aboard, standing on the deck about the captain, rather than still on the way in a jump.
  bool near(const Node& figure) const {
    const Vec3 d = figure.position() - centre;
    return d.x * d.x + d.z * d.z <= DuelCamera::kReach * DuelCamera::kReach &&
           std::abs(d.y) <= DuelCamera::kDeckStep;
  }

  // The view looks along +z, so a pull-back p puts a point at depth z + p, and it fits once |x| /
  // tanX <= z + p. With x 3, tanX 0.25 and z 10 that asks for 12 - 10 = 2. A point already inside
  // gives zero or less and leaves need as it was.
  void add(const Vec3& world) {
    const Vec3 eye = glm::conjugate(pose.rotation) * (world - pose.position);
    need = std::max({need, std::abs(eye.x) / tanX - eye.z, std::abs(eye.y) / tanY - eye.z});
  }
  void addFigure(const Node& figure) {
    Vec3 feet = figure.position();
    if (const auto* rig = figure.getComponent<platform::FigureRig>())
      feet = figure.transformPoint(rig->stand);
    add(feet);
    add(feet + Vec3(0.0f, DuelCamera::kFigureHeight, 0.0f));
  }
};

// An inactive or destroyed child cuts off its whole subtree, while a fallen or distant boarder is
// merely not framed and the search goes on below him.
void addBoarders(Framing& f, const Node& n) {
  for (const Node* child : n.children()) {
    if (!child->activeSelf() || child->destroyed()) continue;
    if (const auto* e = child->getComponent<EnemyNpc>(); e && !e->isDead && f.near(*child))
      f.addFigure(*child);
    addBoarders(f, *child);
  }
}

}  // namespace

bool DuelCamera::reduced() const { return platform::motionReduced(world()); }

float DuelCamera::wanted(const platform::CameraState& pose) const {
  if (!EnemyNpc::EnemyOnRaft || !spawner || !spawner->currentCannon) return 0.0f;
  constexpr float kDegrees = 3.14159265358979f / 180.0f;
  Framing f;
  f.pose = pose;
  f.tanY = std::tan(pose.fieldOfView * 0.5f * kDegrees) * kFrameShare;
  f.tanX = std::tan(pose.fieldOfView * 0.5f * kDegrees) * platform::kDesignAspect * kFrameShare;
  f.centre = spawner->currentNpc ? spawner->currentNpc->node().position()
                                 : spawner->currentCannon->node().position();
  if (spawner->currentNpc) f.addFigure(spawner->currentNpc->node());
  if (const Node* vehicle = spawner->currentCannon->node().parent()) addBoarders(f, *vehicle);
  for (const auto& crew : Spawner::swordList)
    if (const SwordCrew* c = crew.get(); c && !c->isDead && c->node().activeInHierarchy())
      f.addFigure(c->node());
  return std::clamp(f.need, kLeastPull, kMostPull);
}

void DuelCamera::postStage(platform::VirtualCamera& /*camera*/, platform::CameraStage stage,
                           platform::CameraState& state, float /*dt*/) {
  if (stage != platform::CameraStage::Finalize) return;
  const float aim = wanted(state);
  if (reduced()) {
    pull_ = aim;
  } else {
    // Unscaled: the win's panel stops the game's clock, and the camera still settles.
    const float dt = world().time().unscaledDeltaTime;
    const float gap = aim - pull_;
    const float eased = std::abs(gap) * (1.0f - std::exp(-std::max(dt, 0.0f) / kEaseSeconds));
    // With a gap of 3 and a dt of 0.016 the easing asks for about 0.16 and the cap allows 0.08;
    // with a gap of 0.01 it asks for about 0.0005 and the floor gives 0.004.
    const float step = std::clamp(eased, kLeastSpeed * dt, kMostSpeed * dt);
    pull_ = std::abs(gap) <= step ? aim : pull_ + std::copysign(step, gap);
  }
  // The exact comparison works because pull_ is assigned aim itself once the step covers the gap.
  if (pull_ == 0.0f) return;
  state.position -= state.rotation * Vec3(0.0f, 0.0f, pull_);
}

}  // namespace game
