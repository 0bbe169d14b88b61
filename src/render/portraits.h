// Portraits: the pictures of 3D figures that canvas images ask for (platform::Portrait), drawn once
// with the game's own renderer into textures and kept for the renderer's life.
//
// Contract
// - prepare(world, renderer) walks every Canvas tree of the world, hidden nodes included, and for
//   each image whose portrait has no picture yet builds the figure into a private world and draws
//   it into a texture of the portrait's size (4 samples, resolved; a clear background). The
//   game's world is only read. The framebuffer and viewport bound before the call are restored.
// - textureOf(portrait) is the GL texture of a drawn portrait, rows bottom first, or 0.
// - Needs the renderer's GL context current; the destructor frees the textures. forget() drops
//   them without a GL call (their context is gone), so each portrait is drawn again when next
//   asked for.
#pragma once

#include <memory>
#include <unordered_map>

namespace platform {
class World;
class Node;
struct Portrait;
}  // namespace platform

namespace render {

class Renderer;

class Portraits {
 public:
  Portraits() = default;
  ~Portraits();
  Portraits(const Portraits&) = delete;
  Portraits& operator=(const Portraits&) = delete;

  void prepare(const platform::World& world, Renderer& renderer);
  unsigned textureOf(const platform::Portrait& portrait) const;
  void forget() { pictures_.clear(); }

 private:
  void visit(const platform::Node& node, Renderer& renderer);
  void draw(const std::shared_ptr<const platform::Portrait>& portrait, Renderer& renderer);

  struct Picture {
    unsigned texture = 0;
    std::shared_ptr<const platform::Portrait> keep;  // holds the address, so it is never reused
  };
  std::unordered_map<const platform::Portrait*, Picture> pictures_;
};

}  // namespace render
