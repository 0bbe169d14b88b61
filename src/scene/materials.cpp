// The palette: one shared material per look, and the helper that puts a primitive on a node.
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/node.h"
#include "scene/builders.h"

namespace scene {

namespace {

// Makes one read-only material and hands it out by shared pointer, so the meshes given the same
// reference share a single object. Alpha falls back to 1, so a look is see-through only when a
// fourth number is passed.
MaterialRef material(std::string name, float r, float g, float b, float a = 1.0f) {
  return std::make_shared<const platform::Material>(
      platform::Material{std::move(name), platform::Vec4(r, g, b, a)});
}

}  // namespace

// Fills the palette through a writable pointer and returns it as pointer to const, so callers can
// share the looks but not swap them.
std::shared_ptr<const Palette> makePalette() {
  auto p = std::make_shared<Palette>();
  // Opaque water: the coast world lays its own sea over the sea world's, and two see-through
  // planes would darken each other.
  p->sea = std::make_shared<const platform::Material>(
      platform::Material{"sea", platform::Vec4(0.13f, 0.42f, 0.62f, 1.0f), true});
  p->sand = material("sand", 0.87f, 0.79f, 0.55f);
  p->grass = material("grass", 0.36f, 0.62f, 0.27f);
  p->rock = material("rock", 0.46f, 0.44f, 0.42f);
  p->cliff = material("cliff", 0.58f, 0.52f, 0.42f);
  p->path = material("path", 0.72f, 0.64f, 0.48f);

  p->wood = material("wood", 0.55f, 0.36f, 0.19f);
  p->darkWood = material("darkWood", 0.35f, 0.22f, 0.12f);
  p->plank = material("plank", 0.70f, 0.52f, 0.31f);
  p->sail = material("sail", 0.95f, 0.93f, 0.86f);
  p->flagRed = material("flagRed", 0.80f, 0.12f, 0.12f);
  p->flagBlack = material("flagBlack", 0.08f, 0.08f, 0.09f);
  p->rope = material("rope", 0.78f, 0.68f, 0.48f);

  p->iron = material("iron", 0.18f, 0.18f, 0.20f);
  p->brass = material("brass", 0.78f, 0.62f, 0.25f);
  p->steel = material("steel", 0.80f, 0.82f, 0.86f);
  p->ball = material("cannonball", 0.10f, 0.10f, 0.11f);

  p->wallWhite = material("wallWhite", 0.94f, 0.92f, 0.88f);
  p->wallCream = material("wallCream", 0.93f, 0.84f, 0.66f);
  p->roofRed = material("roofRed", 0.70f, 0.25f, 0.17f);
  p->roofSlate = material("roofSlate", 0.30f, 0.33f, 0.40f);
  p->door = material("door", 0.40f, 0.25f, 0.14f);

  p->skin = material("skin", 0.93f, 0.74f, 0.58f);
  p->boots = material("boots", 0.12f, 0.09f, 0.07f);
  p->trousers = material("trousers", 0.90f, 0.88f, 0.82f);

  p->captainCoat = material("captainCoat", 0.10f, 0.18f, 0.45f);
  p->captainHat = material("captainHat", 0.06f, 0.06f, 0.08f);
  // The four soldier kinds: officers in red, musketeers in green, sailors in white, pirates in
  // grey; each with a hat that reads from a distance.
  p->soldierCoat = {
      material("officerCoat", 0.72f, 0.10f, 0.10f), material("musketeerCoat", 0.16f, 0.45f, 0.20f),
      material("sailorShirt", 0.92f, 0.92f, 0.95f), material("pirateShirt", 0.38f, 0.38f, 0.40f)};
  // Same order as soldierCoat, so one index gives a matching pair: entry 2 is the sailor's shirt
  // there and his cap here. Reorder both lists together.
  p->soldierHat = {
      material("officerHat", 0.10f, 0.08f, 0.08f), material("musketeerHat", 0.55f, 0.42f, 0.20f),
      material("sailorCap", 0.15f, 0.25f, 0.60f), material("pirateBandana", 0.85f, 0.15f, 0.15f)};
  p->swordCrewCoat = material("swordCrewCoat", 0.30f, 0.55f, 0.85f);
  p->gunnerCoat = material("gunnerCoat", 0.55f, 0.40f, 0.22f);
  // buildIsland picks from these by remainder of 4, one coat at i and another two places on:
  // villager index 5 takes entries 1 and 3. Changing the number of entries means changing that
  // arithmetic too.
  p->villagerCoat = {
      material("villagerA", 0.85f, 0.55f, 0.20f), material("villagerB", 0.55f, 0.30f, 0.60f),
      material("villagerC", 0.25f, 0.60f, 0.60f), material("villagerD", 0.90f, 0.80f, 0.30f)};

  p->previewGhost = material("previewGhost", 0.55f, 0.85f, 1.0f, 0.45f);
  // The colour is that of wood with alpha 0.3, so a change to wood has to be repeated here to keep
  // the two alike.
  p->hullTransparent = material("hullTransparent", 0.55f, 0.36f, 0.19f, 0.3f);
  return p;
}

// Position and angles (in degrees) are local to the parent, so the mesh follows it. The size goes
// to the renderer and not into the node's scale, so children hung on the returned node, such as a
// roof on a house, give their own sizes in plain units.
Node& addMesh(World& world, Node& parent, std::string name, platform::MeshShape shape,
              const Vec3& size, const MaterialRef& material, const Vec3& position,
              const Vec3& euler) {
  Node& n = world.createNode(std::move(name), &parent);
  n.setLocalPosition(position);
  n.setLocalRotation(platform::euler(euler));
  n.addComponent<platform::MeshRenderer>(shape, size, material);
  return n;
}

}  // namespace scene
