#include "platform/engine/camera_rig.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/node.h"
#include "platform/engine/world.h"

namespace platform {

namespace {

// The heading the authored camera rotations and offsets were laid out for.
constexpr float kAuthoredHeading = 180.0f;

bool showable(const VirtualCamera& c) {
  const Node& n = c.node();
  return !c.dead() && n.activeInHierarchy() && !n.destroyed();
}

size_t componentIndex(const Node& n, const Component& c) {
  const auto& list = n.components();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == &c) return i;
  return list.size();
}

// Child indices from the root down, the root's place among the world's roots first, so that
// comparing two paths lexicographically gives depth-first order (an ancestor before its subtree).
void searchPath(const Node& n, std::vector<size_t>& out) {
  out.clear();
  const Node* cur = &n;
  for (; cur->parent(); cur = cur->parent()) out.push_back(cur->siblingIndex());
  const auto& roots = cur->world().roots();
  out.push_back(static_cast<size_t>(std::find(roots.begin(), roots.end(), cur) - roots.begin()));
  std::reverse(out.begin(), out.end());
}

void runExtensions(VirtualCamera& camera, CameraStage stage, CameraState& state, float dt) {
  // By index: a hook may add components to the node. Four stages a frame: the cast is the
  // remembered one, not the library's walk of the class hierarchy.
  const Node& n = camera.node();
  for (size_t i = 0; i < n.components().size(); ++i)
    if (auto* e = detail::componentCast<CameraExtension>(n.components()[i].get()))
      e->postStage(camera, stage, state, dt);
}

}  // namespace

// --- VirtualCamera ---

VirtualCamera::~VirtualCamera() {
  if (rig_) rig_->remove(*this);
}

void VirtualCamera::onCreate() {
  if (rig_) return;
  rig_ = &world().service<CameraRig>();
  rig_->add(*this);
}

void VirtualCamera::setFollow(Node* target) { follow_ = NodeRef(target); }
void VirtualCamera::setLookAt(Node* target) { lookAt_ = NodeRef(target); }

// --- CameraRig ---

CameraRig::CameraRig(World& world) : world_(world) {
  world_.stages().cameraRig = [this](float dt) { update(dt); };
}

CameraRig::~CameraRig() { world_.stages().cameraRig = nullptr; }

void CameraRig::add(VirtualCamera& camera) { cameras_.push_back(&camera); }

void CameraRig::remove(VirtualCamera& camera) { std::erase(cameras_, &camera); }

VirtualCamera* CameraRig::activeCamera() const {
  VirtualCamera* best = nullptr;
  for (VirtualCamera* c : cameras_) {
    if (!showable(*c)) continue;
    if (!best || searchedBefore(*c, *best)) best = c;
  }
  return best;
}

bool CameraRig::searchedBefore(const VirtualCamera& x, const VirtualCamera& y) const {
  const Node& nx = x.node();
  const Node& ny = y.node();
  if (&nx == &ny) return componentIndex(nx, x) < componentIndex(ny, y);
  searchPath(nx, pathA_);
  searchPath(ny, pathB_);
  return std::lexicographical_compare(pathA_.begin(), pathA_.end(), pathB_.begin(), pathB_.end());
}

void CameraRig::update(float dt) {
  VirtualCamera* camera = activeCamera();
  if (!camera) {
    shown_ = {};
    return;
  }
  const bool snap = shown_.get() != camera;
  shown_ = camera;
  compute(*camera, snap, dt);
  state_ = camera->state_;
}

void CameraRig::compute(VirtualCamera& camera, bool snap, float dt) {
  const Node& self = camera.node();
  Node* target = camera.follow();
  auto* third = target ? self.getComponent<ThirdPersonFollow>() : nullptr;
  auto* orbit = target && !third ? self.getComponent<OrbitalFollow>() : nullptr;

  CameraState s;
  s.fieldOfView = camera.fieldOfView;

  // Body.
  float targetYaw = 0.0f;
  if (third || orbit) {
    targetYaw = target->eulerAngles().y;
    const Vec3 goal = third
                          ? target->position() + euler(0.0f, targetYaw, 0.0f) * third->offset()
                          : target->position() + euler(0.0f, targetYaw + orbit->headingBias, 0.0f) *
                                                     Vec3(0.0f, orbit->height, -orbit->radius);
    if (snap || camera.positionDamping <= 0.0f) {
      camera.bodyPosition_ = goal;
    } else {
      const float keep = std::pow(0.01f, dt / camera.positionDamping);
      camera.bodyPosition_ += (goal - camera.bodyPosition_) * (1.0f - keep);
    }
    s.position = camera.bodyPosition_;
  } else {
    s.position = self.position();
    camera.bodyPosition_ = s.position;
  }
  runExtensions(camera, CameraStage::Body, s, dt);

  // Aim.
  Node* look = camera.lookAt();
  if (third) {
    // Turning by the heading's difference from the authored one is exact (identity) at 180.
    s.rotation = euler(0.0f, wrapDegrees(targetYaw - kAuthoredHeading), 0.0f) * self.rotation();
  } else {
    s.rotation = self.rotation();
    if (orbit && !look) look = target;
  }
  if (look) s.rotation = platform::lookAt(s.rotation, look->position() - s.position);
  runExtensions(camera, CameraStage::Aim, s, dt);

  // Noise: no authored noise yet; extensions may shake the camera here.
  runExtensions(camera, CameraStage::Noise, s, dt);
  runExtensions(camera, CameraStage::Finalize, s, dt);
  camera.state_ = s;
}

}  // namespace platform
