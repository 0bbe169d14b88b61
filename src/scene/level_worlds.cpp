// The level worlds: the sea world (open sea, the town island with its guard coast) and the coast
// world laid over it. The sea world's boundary volumes close every battle place, the coast's too:
// the sea world is never hidden, so the coast world adds only its jetties, beaches and water.
//
// Layout. The island runs north-west from the guard-coast stand. Its features are placed in the
// island frame: origin at the guard-coast stand, +z out to sea (south-east, the way the stand's
// cannon faces), +x south-west. In that frame the town's stand is at (6.5, -51.8), the in-town
// soldiers appear at z -82 .. -85 and gather at (5.5, -81.5), the three coast boats start just
// off its shores at (15.3, 1.6), (12.7, -22.4) and (-19.8, -18.9), and the coast raft floats at
// (-0.2, 52.5), looking back at the island's tip.
#include <cmath>
#include <utility>

#include "actors/cannonball_boundary.h"
#include "actors/enemy_npc.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/node.h"
#include "platform/physics/physics.h"
#include "scene/builders.h"
#include "scene/tuning.h"

namespace scene {

using game::Spawner;
using platform::MeshShape;
using platform::Vec2;
namespace t = tuning;

namespace {

constexpr float kIslandYaw = 135.0f;

Vec3 island(float x, float y, float z) {
  const platform::Quat frame = platform::euler(0.0f, kIslandYaw, 0.0f);
  const Vec3 origin{Spawner::guardTownPos.x, 0.0f, Spawner::guardTownPos.z};
  return origin + frame * Vec3(x, 0.0f, z) + Vec3(0.0f, y, 0.0f);
}

struct Build {
  World& world;
  Spawner& spawner;
  const Palette& p;

  Node& group(Node& parent, std::string name) { return world.createNode(std::move(name), &parent); }

  // A volume that takes back the player's missed shots; drawn when it has a look (land, houses).
  Node& boundary(Node& parent, std::string name, const Vec3& centre, const Vec3& size, float yaw,
                 const MaterialRef* look) {
    Node& n = world.createNode(std::move(name), &parent);
    n.setLocalPosition(centre);
    n.setLocalRotation(platform::euler(0.0f, yaw, 0.0f));
    n.addComponent<game::CannonballBoundary>().spawner = &spawner;
    n.addComponent<platform::Collider>(platform::ColliderShape::Box)
        .setTrigger(true)
        .setSize(size)
        .setLayer(t::kVolumeLayer);
    if (look) n.addComponent<platform::MeshRenderer>(MeshShape::Box, size, *look);
    return n;
  }

  // Land in the island frame, from below the water up to `top`; its volume stops short of the
  // surface (see kGroundVolumeSink), so the ground is drawn by a child.
  Node& land(Node& parent, std::string name, float x0, float x1, float z0, float z1, float top,
             const MaterialRef& look) {
    const float volumeTop = top - t::kGroundVolumeSink;
    const float height = volumeTop - t::kLandBottom;
    const Vec3 size{x1 - x0, height, z1 - z0};
    Node& n = boundary(parent, std::move(name),
                       island((x0 + x1) / 2.0f, t::kLandBottom + height / 2.0f, (z0 + z1) / 2.0f),
                       size, kIslandYaw, nullptr);
    const float drawn = top - t::kLandBottom;
    addMesh(world, n, "Surface", MeshShape::Box, {size.x, drawn, size.z}, look,
            {0.0f, (drawn - height) / 2.0f, 0.0f});
    return n;
  }

  // Four invisible walls and a floor just outside the (x, z) rectangle of a play area.
  void enclose(Node& parent, const std::string& area, const Vec2& min, const Vec2& max) {
    Node& walls = group(parent, area + "Boundary");
    const float th = t::kBoundaryWallThickness;
    const float bottom = t::kBoundaryFloorTop - t::kBoundaryFloorThickness;
    const float height = t::kBoundaryWallTop - bottom;
    const float y = bottom + height / 2.0f;
    const Vec2 mid = (min + max) / 2.0f;
    const Vec2 span = max - min;
    boundary(walls, area + "WallNorth", {mid.x, y, max.y + th / 2.0f},
             {span.x + 2.0f * th, height, th}, 0.0f, nullptr);
    boundary(walls, area + "WallSouth", {mid.x, y, min.y - th / 2.0f},
             {span.x + 2.0f * th, height, th}, 0.0f, nullptr);
    boundary(walls, area + "WallEast", {max.x + th / 2.0f, y, mid.y}, {th, height, span.y}, 0.0f,
             nullptr);
    boundary(walls, area + "WallWest", {min.x - th / 2.0f, y, mid.y}, {th, height, span.y}, 0.0f,
             nullptr);
    boundary(walls, area + "Floor",
             {mid.x, t::kBoundaryFloorTop - t::kBoundaryFloorThickness / 2.0f, mid.y},
             {span.x + 2.0f * th, t::kBoundaryFloorThickness, span.y + 2.0f * th}, 0.0f, nullptr);
  }

  Node& sea(Node& parent, std::string name, const Vec2& min, const Vec2& max) {
    const Vec2 mid = (min + max) / 2.0f;
    const Vec2 span = max - min;
    Node& n = world.createNode(std::move(name), &parent);
    n.setLocalPosition({mid.x, t::kWaterHeight, mid.y});
    n.addComponent<platform::MeshRenderer>(MeshShape::Plane, Vec3(span.x, 0.0f, span.y), p.sea);
    return n;
  }

  void house(Node& parent, std::string name, float x, float z, const Vec3& size,
             const MaterialRef& wall, const MaterialRef& roof) {
    Node& h = boundary(parent, std::move(name), island(x, t::kTownGroundTop + size.y / 2.0f, z),
                       size, kIslandYaw, &wall);
    // A ridge roof: a box turned 45 degrees about the house's long axis, half sunk into the walls.
    const float r = size.x * 0.7071f;
    addMesh(world, h, "Roof", MeshShape::Box, {r, r, size.z + 0.4f}, roof,
            {0.0f, size.y / 2.0f, 0.0f}, {0.0f, 0.0f, 45.0f});
    addMesh(world, h, "Door", MeshShape::Box, {1.0f, 1.8f, 0.1f}, p.door,
            {0.0f, -size.y / 2.0f + 0.9f, size.z / 2.0f + 0.05f});
  }

  void tree(Node& parent, float x, float z, float ground, float height) {
    Node& trunk = addMesh(world, parent, "Tree", MeshShape::Cylinder, {0.35f, height, 0.35f},
                          p.darkWood, island(x, ground + height / 2.0f, z));
    addMesh(world, trunk, "Crown", MeshShape::Sphere, Vec3(height * 0.7f), p.grass,
            {0.0f, height / 2.0f + height * 0.2f, 0.0f});
  }

  void rock(Node& parent, const Vec3& at, float size) {
    addMesh(world, parent, "Rock", MeshShape::Sphere, {size, size * 0.6f, size * 0.8f}, p.rock, at,
            {0.0f, at.x * 7.0f, 0.0f});
  }

  // A jetty of two arms in the island frame: from the shore out along x, then along z.
  void jetty(Node& parent, std::string name, float shoreX, float outX, float z, float endZ) {
    constexpr float kDeckY = -1.9f;  // just above the boats' gunwales
    constexpr float kWidth = 1.6f;
    Node& j = group(parent, std::move(name));
    const float armX = std::abs(outX - shoreX) + kWidth / 2.0f;
    const float armZ = std::abs(endZ - z);
    const float cx = (shoreX + outX) / 2.0f + (outX > shoreX ? kWidth / 4.0f : -kWidth / 4.0f);
    addMesh(world, j, "Walk", MeshShape::Box, {armX, 0.15f, kWidth}, p.plank, island(cx, kDeckY, z),
            {0.0f, kIslandYaw, 0.0f});
    addMesh(world, j, "Pier", MeshShape::Box, {kWidth, 0.15f, armZ}, p.plank,
            island(outX, kDeckY, (z + endZ) / 2.0f), {0.0f, kIslandYaw, 0.0f});
    for (float pz : {z, endZ})
      addMesh(world, j, "Post", MeshShape::Cylinder, {0.25f, 1.6f, 0.25f}, p.darkWood,
              island(outX, kDeckY - 0.8f, pz));
  }
};

void buildOpenSea(Build& b, Node& seaWorld) {
  Node& area = b.group(seaWorld, "OpenSea");
  // Rocks on the horizon, out of range, so the open sea has something to judge distance by.
  b.rock(area, {268.0f, t::kWaterHeight, 58.0f}, 9.0f);
  b.rock(area, {372.0f, t::kWaterHeight, 46.0f}, 12.0f);
  b.rock(area, {356.0f, t::kWaterHeight, 150.0f}, 7.0f);
  b.rock(area, {280.0f, t::kWaterHeight, 152.0f}, 10.0f);
  b.enclose(area, "OpenSea", t::kOpenSeaAreaMin, t::kOpenSeaAreaMax);
}

void buildIsland(Build& b, Node& seaWorld, LevelWorlds& out, const FigureClips& clips) {
  const Palette& p = b.p;
  Node& area = b.group(seaWorld, "Island");
  // The town plateau catches every shot of an in-town battle; the terrace holds the guard coast's
  // stand at its seaward edge, with the water 1 m in front of it.
  b.land(area, "TownGround", -30.0f, 40.0f, -115.0f, -38.0f, t::kTownGroundTop, p.grass);
  b.land(area, "GuardTerrace", -15.0f, 8.0f, -40.0f, 1.0f, t::kShoreGroundTop, p.sand);

  addMesh(b.world, area, "TownSquare", MeshShape::Box, {26.0f, 0.02f, 20.0f}, p.path,
          island(7.0f, t::kTownGroundTop + 0.01f, -52.0f), {0.0f, kIslandYaw, 0.0f});
  addMesh(b.world, area, "RunnersRoad", MeshShape::Box, {8.0f, 0.02f, 30.0f}, p.path,
          island(4.0f, t::kTownGroundTop + 0.01f, -77.0f), {0.0f, kIslandYaw, 0.0f});

  // Houses line the square and the road without standing in the stand's line of fire.
  Node& town = b.group(area, "Town");
  b.house(town, "House1", 26.0f, -48.0f, {6.0f, 4.5f, 5.0f}, p.wallWhite, p.roofRed);
  b.house(town, "House2", 30.0f, -58.0f, {5.0f, 5.0f, 6.0f}, p.wallCream, p.roofSlate);
  b.house(town, "House3", 25.0f, -67.0f, {6.0f, 4.0f, 5.0f}, p.wallWhite, p.roofRed);
  b.house(town, "House4", -17.0f, -50.0f, {6.0f, 4.5f, 6.0f}, p.wallCream, p.roofSlate);
  b.house(town, "House5", -20.0f, -60.0f, {5.0f, 5.5f, 5.0f}, p.wallWhite, p.roofRed);
  b.house(town, "House6", -16.0f, -70.0f, {6.0f, 4.0f, 5.0f}, p.wallCream, p.roofRed);
  b.house(town, "House7", -6.0f, -102.0f, {7.0f, 5.0f, 5.0f}, p.wallWhite, p.roofSlate);
  b.house(town, "House8", 6.0f, -104.0f, {6.0f, 6.0f, 5.0f}, p.wallCream, p.roofRed);
  b.house(town, "House9", 18.0f, -101.0f, {6.0f, 4.5f, 5.0f}, p.wallWhite, p.roofSlate);
  b.house(town, "Church", 30.0f, -90.0f, {6.0f, 7.0f, 9.0f}, p.wallWhite, p.roofSlate);
  addMesh(b.world, town, "ChurchTower", MeshShape::Box, {3.0f, 14.0f, 3.0f}, p.wallWhite,
          island(30.0f, t::kTownGroundTop + 7.0f, -96.0f), {0.0f, kIslandYaw, 0.0f});
  const std::array<std::pair<float, float>, 6> trees{{{-26.0f, -42.0f},
                                                      {36.0f, -42.0f},
                                                      {-25.0f, -85.0f},
                                                      {37.0f, -75.0f},
                                                      {-12.0f, -110.0f},
                                                      {32.0f, -110.0f}}};
  for (const auto& [x, z] : trees) b.tree(town, x, z, t::kTownGroundTop, 4.0f);

  Node& coast = b.group(area, "GuardCoast");
  Node& lighthouse = addMesh(b.world, coast, "Lighthouse", MeshShape::Cylinder, {1.6f, 8.0f, 1.6f},
                             p.wallWhite, island(-12.0f, t::kShoreGroundTop + 4.0f, -4.0f));
  addMesh(b.world, lighthouse, "Lamp", MeshShape::Cylinder, {1.9f, 1.2f, 1.9f}, p.flagRed,
          {0.0f, 4.6f, 0.0f});
  addMesh(b.world, coast, "Crates", MeshShape::Box, {1.2f, 1.0f, 1.2f}, p.wood,
          island(-4.0f, t::kShoreGroundTop + 0.5f, -6.0f), {0.0f, kIslandYaw + 20.0f, 0.0f});
  b.tree(coast, -10.0f, -30.0f, t::kShoreGroundTop, 3.5f);
  b.tree(coast, 4.0f, -20.0f, t::kShoreGroundTop, 3.0f);

  // The shop: a stall with its gunner and a display cannon in front of it, seen by the cannon
  // page's camera; the sword page's camera looks down the square at a swordsman, behind whom the
  // sword crew bought there run from (16.55, 2.73, 125.87) to the stand's corner. Both stand idle
  // and whole in their view, clear of the page's buttons.
  Node& shop = b.group(area, "Shop");
  Node& stall = addMesh(b.world, shop, "Stall", MeshShape::Box, {3.0f, 1.1f, 1.2f}, p.wood,
                        island(17.4f, t::kTownGroundTop + 0.55f, -48.2f), {0.0f, kIslandYaw, 0.0f});
  addMesh(b.world, stall, "Awning", MeshShape::Box, {3.4f, 0.1f, 1.8f}, p.flagRed,
          {0.0f, 1.9f, 0.2f});
  for (float side : {-1.0f, 1.0f})
    addMesh(b.world, stall, "AwningPole", MeshShape::Cylinder, {0.1f, 2.4f, 0.1f}, p.darkWood,
            {side * 1.6f, 0.65f, -0.5f});
  Node& gunner =
      buildPosingFigure(b.world, shop, "ShopGunner", p, {p.gunnerCoat, p.darkWood, p.rope, 1, 1.0f},
                        clips.cannonCrew, game::EnemyNpc::ANIM_IDLE);
  gunner.setPosition(island(14.9f, t::kTownGroundTop, -46.3f));
  gunner.lookAt(island(10.5f, t::kTownGroundTop, -39.0f));
  out.shopFigure =
      &requireComponent<platform::Animator>(gunner, "Animator", "UIManager.buyCannonCrewNpc");
  Node& display = b.world.createNode("DisplayCannon", &shop);
  addCannonMeshes(b.world, display, p);
  display.setPosition(island(16.5f, t::kTownGroundTop, -45.5f));
  display.lookAt(island(12.0f, t::kTownGroundTop, -39.0f));
  Node& swordsman = buildPosingFigure(b.world, shop, "ShopSwordsman", p,
                                      {p.swordCrewCoat, p.trousers, p.sail, 1, 1.0f},
                                      clips.swordCrew, game::EnemyNpc::ANIM_IDLE, true);
  swordsman.setPosition(island(3.4f, t::kTownGroundTop, -49.8f));
  swordsman.lookAt(island(4.0f, t::kTownGroundTop, -43.5f));
  // He stands for the crew the shop sells, so he is there only while the shop is.
  swordsman.setActive(false);
  out.townFolk.push_back(&swordsman);

  // Town folk cheer around the square, out of both shop views, where only the shop's own figures
  // stand; the game shows them once the player owns the ship.
  Node& folk = b.group(area, "TownFolk");
  struct Villager {
    float x, z;
    const char* state;
  };
  const std::array<Villager, 6> villagers{{{22.0f, -41.0f, "wave"},
                                           {12.0f, -60.0f, "dance1"},
                                           {20.5f, -45.0f, "idle"},
                                           {9.0f, -58.5f, "dance2"},
                                           {-2.0f, -47.0f, "wave"},
                                           {-4.0f, -56.0f, "dance3"}}};
  for (size_t i = 0; i < villagers.size(); ++i) {
    const Villager& v = villagers[i];
    const FigureLook look{p.villagerCoat[i % 4], i % 2 ? p.darkWood : p.trousers,
                          p.villagerCoat[(i + 2) % 4], static_cast<int>(i % 2), 0.95f};
    Node& n = buildPosingFigure(b.world, folk, "Villager" + std::to_string(i + 1), p, look,
                                clips.cannonCrew, v.state);
    n.setPosition(island(v.x, t::kTownGroundTop, v.z));
    n.lookAt(island(7.0f, t::kTownGroundTop, -52.0f));
    n.setActive(false);
    out.townFolk.push_back(&n);
  }
}

void buildCoastWorld(Build& b, Node& coastWorld) {
  const Palette& p = b.p;
  b.sea(coastWorld, "CoastSea", t::kBayAreaMin, t::kBayAreaMax);
  // The boats put out from jetties moored just off the island's shores.
  Node& shore = b.group(coastWorld, "CoastShore");
  b.jetty(shore, "Jetty1", 8.0f, 18.0f, -4.5f, 2.5f);
  b.jetty(shore, "Jetty2", 8.0f, 15.5f, -29.0f, -20.0f);
  b.jetty(shore, "Jetty3", -15.0f, -22.5f, -25.0f, -17.0f);
  const std::array<std::pair<float, float>, 3> boathouses{
      {{4.5f, -5.0f}, {4.5f, -29.0f}, {-11.5f, -25.0f}}};
  for (size_t i = 0; i < boathouses.size(); ++i) {
    Node& h = addMesh(b.world, shore, "Boathouse" + std::to_string(i + 1), MeshShape::Box,
                      {4.0f, 3.0f, 5.0f}, p.darkWood,
                      island(boathouses[i].first, t::kShoreGroundTop + 1.5f, boathouses[i].second),
                      {0.0f, kIslandYaw + 90.0f, 0.0f});
    addMesh(b.world, h, "Roof", MeshShape::Box, {2.9f, 2.9f, 5.4f}, p.roofRed, {0.0f, 1.5f, 0.0f},
            {0.0f, 0.0f, 45.0f});
  }
  // Sand at the waterline around the terrace, where the boats are drawn up.
  addMesh(b.world, shore, "BeachFront", MeshShape::Box, {23.0f, 0.4f, 3.0f}, p.sand,
          island(-3.5f, -2.5f, 2.5f), {0.0f, kIslandYaw, 0.0f});
  addMesh(b.world, shore, "BeachWest", MeshShape::Box, {2.5f, 0.4f, 41.0f}, p.sand,
          island(9.25f, -2.5f, -19.5f), {0.0f, kIslandYaw, 0.0f});
  addMesh(b.world, shore, "BeachEast", MeshShape::Box, {2.5f, 0.4f, 41.0f}, p.sand,
          island(-16.25f, -2.5f, -19.5f), {0.0f, kIslandYaw, 0.0f});

  Node& bay = b.group(coastWorld, "CoastBay");
  b.rock(bay, {140.0f, t::kWaterHeight, 18.0f}, 8.0f);
  b.rock(bay, {150.0f, t::kWaterHeight, 95.0f}, 11.0f);
  b.rock(bay, {60.0f, t::kWaterHeight, 0.0f}, 9.0f);
  // A buoy beside the raft's mooring.
  Node& buoy = addMesh(b.world, bay, "Buoy", MeshShape::Cylinder, {0.6f, 1.2f, 0.6f}, p.flagRed,
                       Spawner::coastPosRaft + Vec3(4.0f, -0.2f, -3.0f));
  addMesh(b.world, buoy, "Top", MeshShape::Sphere, Vec3(0.4f), p.wallWhite, {0.0f, 0.8f, 0.0f});
}

}  // namespace

ShopView shopView() {
  const float g = t::kTownGroundTop;
  return {island(10.5f, g + 4.5f, -39.0f), island(16.5f, g + 0.9f, -47.0f),
          island(4.0f, g + 5.5f, -43.5f), island(3.1f, g + 0.1f, -53.2f)};
}

LevelWorlds buildLevelWorlds(World& world, Node& parent, Spawner& spawner, const Palette& palette,
                             const FigureClips& clips) {
  Build b{world, spawner, palette};
  LevelWorlds out;
  Node& levels = world.createNode("Levels", &parent);
  out.levelsParent = &levels;

  Node& seaWorld = world.createNode("SeaWorld", &levels);
  b.sea(seaWorld, "Sea", {-100.0f, -50.0f}, {420.0f, 230.0f});
  buildOpenSea(b, seaWorld);
  buildIsland(b, seaWorld, out, clips);
  // One set of walls for the town, the guard coast and the coast world's bay.
  b.enclose(seaWorld, "Bay", t::kBayAreaMin, t::kBayAreaMax);

  Node& coastWorld = world.createNode("CoastWorld", &levels);
  buildCoastWorld(b, coastWorld);
  coastWorld.setActive(false);  // shown by the first coast level's load
  return out;
}

}  // namespace scene
