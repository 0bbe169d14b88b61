// Mesh renderer: what a node looks like, for the renderer to draw.
//
// Contract
// - A node's look is one primitive shape (box, sphere, capsule, cylinder, plane) of a size in
//   node space, centred at an offset, with a material. Scene content builds its models from
//   nodes carrying these; the game only swaps materials.
// - A Material is shared data: several renderers may hold the same one; swapping is a pointer
//   change, so a material is never edited through one renderer behind the others' backs.
// - An Opacity on a node fades every mesh of its subtree: the meshes' alpha is multiplied by the
//   values of the Opacity components on the way from the root (clamped to 0..1); at 0 nothing of
//   the subtree is drawn. It changes only the look: a mesh drawn faded is drawn see-through.
// - A sea material marks the sea: meshes of it are drawn as moving water, and the open sea that
//   the renderer paints beyond them lies at their height (the content lays all of them at one).
#pragma once

#include <memory>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace platform {

struct Material {
  std::string name;
  Vec4 colour{1.0f};  // rgba; alpha below 1 draws see-through
  bool sea = false;   // the sea's water
};

enum class MeshShape { Box, Sphere, Capsule, Cylinder, Plane };

class MeshRenderer : public Component {
 public:
  MeshRenderer() = default;
  MeshRenderer(MeshShape shape, const Vec3& size, std::shared_ptr<const Material> material)
      : shape_(shape), size_(size), material_(std::move(material)) {}

  MeshShape shape() const { return shape_; }
  const Vec3& size() const { return size_; }
  void setSize(const Vec3& size) { size_ = size; }
  const Vec3& offset() const { return offset_; }
  void setOffset(const Vec3& offset) { offset_ = offset; }
  const std::shared_ptr<const Material>& material() const { return material_; }
  void setMaterial(std::shared_ptr<const Material> material) { material_ = std::move(material); }

 private:
  MeshShape shape_ = MeshShape::Box;
  Vec3 size_{1.0f};
  Vec3 offset_{0.0f};
  std::shared_ptr<const Material> material_;
};

class Opacity : public Component {
 public:
  float value = 1.0f;
};

}  // namespace platform
