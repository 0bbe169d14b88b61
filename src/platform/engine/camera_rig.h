// Camera rig: virtual cameras on nodes and the one camera state the renderer draws from.
//
// Contract
// - A VirtualCamera is a component; the shown one is the first camera whose node is active in
//   the hierarchy and not destroyed, in world search order (depth-first over the roots, the
//   components of a node in order). The game keeps exactly one such camera.
// - Once a frame (the camera-rig stage, scaled dt) the rig computes the shown camera's state in
//   four stages, Body, Aim, Noise, Finalize, calling postStage of every CameraExtension on the
//   camera's node (in component order) after each. What the hooks leave is what is shown. Other
//   cameras keep their last state.
// - Body, with a live follow target:
//   - ThirdPersonFollow on the camera's node: target + H * offset, H = Ry(target's world yaw);
//   - OrbitalFollow on the camera's node: target + Ry(target yaw + headingBias) *
//     (0, height, -radius);
//   - otherwise, or with no follow target: the camera node's own world position.
//   A node with both bodies follows the third-person one.
//   positionDamping > 0 (seconds) makes a follow body decay the remaining distance to that
//   position so that 1 % is left after the damping time; the first frame a camera is shown (again,
//   or after a switch) it snaps.
// - Aim: with a live look-at target, face it (lookRotation(lookAt - position)). Otherwise an
//   orbital camera faces its follow target, and a third-person camera turns as H * H0^-1 * R, R
//   being the camera node's world rotation and H0 = Ry(180): the authored rotations fit a target
//   heading of 180, where R is shown exactly. Anything else shows R.
// - state() of the rig is the shown camera's state of the last update; with no camera it keeps
//   the last one shown.
// - Hazard: cameras register with the rig in onCreate; a subclass that overrides onCreate must
//   call VirtualCamera::onCreate().
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"

namespace platform {

class World;

struct CameraState {
  Vec3 position{0.0f};
  Quat rotation = kIdentity;
  float fieldOfView = 60.0f;
};

enum class CameraStage { Body, Aim, Noise, Finalize };

class CameraRig;

class VirtualCamera : public Component {
 public:
  ~VirtualCamera() override;
  void onCreate() override;

  void setFollow(Node* target);
  void setLookAt(Node* target);
  /// The follow target, or nullptr when there is none or it is gone.
  Node* follow() const { return follow_.get(); }
  Node* lookAt() const { return lookAt_.get(); }

  const CameraState& state() const { return state_; }

  float fieldOfView = 60.0f;
  float positionDamping = 0.0f;

 private:
  friend class CameraRig;

  NodeRef follow_;
  NodeRef lookAt_;
  CameraState state_;
  Vec3 bodyPosition_{0.0f};  // the body's damped position, before any extension moved it
  CameraRig* rig_ = nullptr;
};

class ThirdPersonFollow : public Component {
 public:
  const Vec3& offset() const { return offset_; }
  void setOffset(const Vec3& offset) { offset_ = offset; }

 private:
  Vec3 offset_{0.0f};
};

class OrbitalFollow : public Component {
 public:
  float headingBias = 0.0f;  // degrees
  float radius = 10.0f;
  float height = 0.0f;
};

class CameraExtension : public Component {
 public:
  /// Runs after each stage; may change the state that the later stages start from.
  virtual void postStage(VirtualCamera& camera, CameraStage stage, CameraState& state,
                         float dt) = 0;
};

class CameraRig {
 public:
  explicit CameraRig(World& world);
  ~CameraRig();
  CameraRig(const CameraRig&) = delete;
  CameraRig& operator=(const CameraRig&) = delete;

  const CameraState& state() const { return state_; }
  /// The camera the rig would show now (nullptr when none is active).
  VirtualCamera* activeCamera() const;
  void update(float dt);

 private:
  friend class VirtualCamera;
  void add(VirtualCamera& camera);
  void remove(VirtualCamera& camera);
  void compute(VirtualCamera& camera, bool snap, float dt);
  bool searchedBefore(const VirtualCamera& x, const VirtualCamera& y) const;

  World& world_;
  std::vector<VirtualCamera*> cameras_;  // in registration order; search order is worked out
  Ref<VirtualCamera> shown_;
  CameraState state_;
  // Search paths of two cameras being ordered; kept so that the comparison allocates nothing.
  mutable std::vector<size_t> pathA_;
  mutable std::vector<size_t> pathB_;
};

}  // namespace platform
