// The settings the engine gives Bullet: shape margins, the solver's slop, how far the broadphase
// looks ahead, when a step is swept, and the collision groups of the three kinds of body.
// Private to the physics library, and read by the physics benchmark, whose Bullet-only mirror of
// a battle must test the same pairs, sweep the same bodies and solve with the same slop.
#pragma once

namespace platform::detail {

constexpr float kMinMass = 1e-7f;
constexpr float kMinExtent = 1e-4f;
// Bullet keeps a margin inside boxes; a thin box gets a thinner one so it never turns inside out.
constexpr float kBoxMargin = 0.04f;
// Bullet's solver parks a resting body at exactly distance 0, which would never count as touching;
// with this slop resting contacts settle slightly below 0.
constexpr float kLinearSlop = 0.005f;
// The broadphase fattens a moving body's bounds ahead of it by this share of its half size, so
// that soldiers carried along by their ship step out of their bounds (and the tree is reworked)
// far less often. More would make more false pairs than it saves.
constexpr float kBoundsPrediction = 0.5f;
// A step that moves a body further than this share of its smallest half extent could skip a thin
// collider: such steps are swept.
constexpr float kSweepShare = 0.5f;

constexpr int kGroupDynamic = 1;
constexpr int kGroupKinematicSolid = 2;
constexpr int kGroupKinematicTrigger = 4;
constexpr int kMaskAll = kGroupDynamic | kGroupKinematicSolid | kGroupKinematicTrigger;
constexpr int kMaskKinematicSolid = kGroupDynamic | kGroupKinematicTrigger;

}  // namespace platform::detail
