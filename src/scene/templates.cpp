// Templates: the builders the game clones (ships, their guns, boats, soldiers and crews).
#include "actors/cannon_crew.h"
#include "actors/enemy_cannon.h"
#include "actors/enemy_npc.h"
#include "actors/explosion.h"
#include "actors/fall_report.h"
#include "actors/rowing.h"
#include "actors/ship.h"
#include "actors/sword_crew.h"
#include "platform/engine/animator.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/water_footprint.h"
#include "platform/physics/physics.h"
#include "scene/builders.h"
#include "scene/tuning.h"

namespace scene {

using platform::ColliderShape;
using platform::MeshShape;
using platform::ParticleEffect;
using platform::Vec4;
namespace t = tuning;

namespace {

// Builds the node trees that the game clones: primitive meshes, colliders, rigidbodies and effects
// are assembled under a root node, and the root's game component is handed pointers to the parts
// it drives. makeTemplates is the way in, but it builds nothing itself; it returns closures that
// run a builder when given a World. Guns on ships and in crews come from the same two helpers,
// addCannonMeshes for the look and addAutoGun for ball and effects, so a change there reaches
// both. Colours come from a shared Palette, and sizes that affect play come from tuning.
constexpr const char* kEnemyBallTag = game::TAG_ENEMY_CANNONBALL;
// Crew balls count as the player's: they knock soldiers down and explode on ships like his.
constexpr const char* kCrewBallTag = game::TAG_CANNONBALL;

// Returns nothing, so a builder that must keep a pointer to the body, as buildSoldier does, adds
// its own Rigidbody instead of calling this.
void makeKinematic(Node& n, float mass = 1.0f) {
  auto& body = n.addComponent<platform::Rigidbody>();
  body.setKinematic(true);
  body.setMass(mass);
}

void addFigureTrigger(Node& n) {
  n.addComponent<platform::Collider>(ColliderShape::Capsule)
      .setTrigger(true)
      .setLayer(t::kFigureLayer)
      .setCenter({0.0f, t::kFigureCapsuleCentreY, 0.0f})
      .setRadius(t::kFigureCapsuleRadius)
      .setHeight(t::kFigureCapsuleHeight)
      .setDirection(1);
}

// Carries the parts of a new gun from addAutoGun to the builder, which copies them into its own
// component. The pointers are borrowed: the nodes belong to the scene tree.
struct Gun {
  Node* ball;
  platform::ParticleEffect* smoke;
  platform::ParticleEffect* muzzle;
};

// The ball of an automatic gun rests at the muzzle; its smoke rides along with it in flight.
Gun addAutoGun(World& world, Node& cannon, const Palette& palette, const char* ballName,
               const char* tag, float radius, bool trigger) {
  addCannonMeshes(world, cannon, palette);
  Node& ball = world.createNode(ballName, &cannon);
  // The resting point is z 1.824, just past the muzzle ring's front face at 1.76 + 0.06 = 1.82. If
  // the barrel in addCannonMeshes changes length, this point has to move with it.
  ball.setLocalPosition(t::kAutoCannonMuzzle);
  ball.setTag(tag);
  makeKinematic(ball);
  ball.addComponent<platform::Collider>(ColliderShape::Sphere)
      .setTrigger(trigger)
      .setRadius(radius);
  // The mesh is sized by diameter, the collider by radius, so 2 * radius keeps them equal: 0.2
  // gives a ball drawn 0.4 across.
  ball.addComponent<platform::MeshRenderer>(MeshShape::Sphere, Vec3(2.0f * radius), palette.ball);
  Gun g{&ball, nullptr, nullptr};
  g.smoke = &addEffect(world, ball, "Smoke", ParticleEffect::kSmoke,
                       Vec4(0.85f, 0.85f, 0.85f, 0.8f), t::kSmokeSize, t::kSmokeDuration, false);
  // Parented to the cannon, not the ball, so the flash stays at the barrel when the ball leaves.
  // The extra 0.15 puts it in front of the resting ball's centre, at z 1.974.
  g.muzzle = &addEffect(world, cannon, "MuzzleFlash", ParticleEffect::kMuzzleFlash,
                        Vec4(1.0f, 0.8f, 0.3f, 1.0f), t::kMuzzleFlashSize, t::kMuzzleFlashDuration,
                        false, t::kAutoCannonMuzzle + Vec3(0.0f, 0.0f, 0.15f));
  return g;
}

// The enemy's ball is a kinematic trigger moved by tweens: it enters the captain's and the
// player's hull triggers, and never knocks the player's flying ball off course.
Node& buildEnemyCannon(World& world, Node* parent, const Palette& palette) {
  // The parent is the CannonDeck node when a ship is being built, and null for the free-standing
  // cannon template.
  Node& n = world.createNode("EnemyCannon", parent);
  auto& cannon = n.addComponent<game::EnemyCannon>();
  const Gun g = addAutoGun(world, n, palette, "EnemyCannonball", kEnemyBallTag,
                           t::kEnemyCannonballRadius, true);
  cannon.cannonball = g.ball;
  cannon.cannonballSmokeEffect = g.smoke;
  cannon.cannonMuzzleEffect = g.muzzle;
  return n;
}

Node& buildShip(World& world, const Palette& palette) {
  Node& ship = world.createNode("Ship");
  ship.addComponent<game::Ship>();
  makeKinematic(ship);
  // Spans y from 1.05 - 1.25 = -0.2 up to 2.3, which is exactly kShipDeckTop. Raising the deck
  // means changing this box too, or the trigger no longer ends at the planks.
  ship.addComponent<platform::Collider>(ColliderShape::Box)
      .setLayer(t::kVolumeLayer)
      .setTrigger(true)
      .setCenter(t::kShipHullTriggerCentre)
      .setSize(t::kShipHullTriggerSize);
  // Child 0 must stay the hull: the game turns it see-through on the player's own ship.
  const float hullHeight = t::kShipDeckTop + 0.3f;
  // The height is 2.6 and the centre sits half of that below the deck, at y 1.0, so the hull runs
  // from -0.3 to 2.3 and its top follows kShipDeckTop.
  addMesh(world, ship, "Hull", MeshShape::Box, {3.2f, hullHeight, 10.5f}, palette.wood,
          {0.0f, t::kShipDeckTop - hullHeight / 2.0f, 0.75f});
  // The second half size runs along z: 1.1 ± 5.9 covers -4.8 to 7.0, taking in the hull (-4.5 to
  // 6.0) and much of the bow. The half width of 1.6 is the hull's own.
  auto& ripple = ship.addComponent<platform::WaterFootprint>();
  ripple.centre = {0.0f, 0.0f, 1.1f};
  ripple.halfSize = {1.6f, 5.9f};
  // A square box turned 45 degrees makes the pointed prow. Its diagonal, 2.26 * 1.414 = 3.2,
  // equals the hull's width, so the side corners meet the hull's front edges at z 6.0 and the
  // front corner reaches 7.6.
  addMesh(world, ship, "Bow", MeshShape::Box, {2.26f, 1.9f, 2.26f}, palette.wood,
          {0.0f, 1.35f, 6.0f}, {0.0f, 45.0f, 0.0f});
  // Centred on the deck height, so its upper face lies 0.02 above the hull's top. Two faces at the
  // same height would flicker against each other.
  addMesh(world, ship, "Deck", MeshShape::Box, {3.0f, 0.04f, 10.3f}, palette.plank,
          {0.0f, t::kShipDeckTop, 0.75f});
  addMesh(world, ship, "Sterncastle", MeshShape::Box, {3.2f, 0.9f, 0.8f}, palette.darkWood,
          {0.0f, t::kShipDeckTop + 0.45f, -4.1f});
  // Masts well fore and aft of the player's gun spot (z 1.92), out of his camera's way.
  addMesh(world, ship, "MainMast", MeshShape::Cylinder, {0.28f, 8.0f, 0.28f}, palette.wood,
          {0.0f, t::kShipDeckTop + 4.0f, -1.2f});
  // The lower edge hangs 4.4 - 1.7 = 2.7 above the deck, clear of the figures' 1.75 capsules.
  addMesh(world, ship, "MainSail", MeshShape::Box, {3.8f, 3.4f, 0.08f}, palette.sail,
          {0.0f, t::kShipDeckTop + 4.4f, -1.05f});
  addMesh(world, ship, "ForeMast", MeshShape::Cylinder, {0.24f, 6.5f, 0.24f}, palette.wood,
          {0.0f, t::kShipDeckTop + 3.25f, 4.6f});
  addMesh(world, ship, "ForeSail", MeshShape::Box, {3.0f, 2.6f, 0.08f}, palette.sail,
          {0.0f, t::kShipDeckTop + 3.5f, 4.75f});
  // Its top edge, 7.7 + 0.3 = 8.0 above the deck, is level with the main mast's top, and it
  // streams aft from the mast at z -1.2 to -2.2.
  addMesh(world, ship, "Flag", MeshShape::Box, {0.04f, 0.6f, 1.0f}, palette.flagBlack,
          {0.0f, t::kShipDeckTop + 7.7f, -1.7f});
  // The gun deck: the game mounts its extra guns beside the template's own, under this node.
  Node& deck = world.createNode("CannonDeck", &ship);
  Node& gun = buildEnemyCannon(world, &deck, palette);
  // The deck node stays at the ship's origin, so this is also a position in ship space. Turned 90
  // degrees about y, the barrel points out over the +x side and its muzzle lies near x 0.9 + 1.82
  // = 2.7, beyond the hull trigger's side at 1.7.
  gun.setLocalPosition(t::kShipCannonLocalPosition);
  gun.setLocalRotation(platform::euler(t::kShipCannonLocalEuler));
  return ship;
}

// Filled by position in makeTemplates. type, capacity and benches are all ints, so swapping them
// would still compile. benches affects the drawing alone; capacity is what the Rowing component
// receives.
struct BoatShape {
  const char* name;
  int type;
  int capacity;
  Vec3 colliderCentre, colliderSize;
  int benches;
};

// The drawn boat is derived from the collider box, so resizing the collider in tuning reshapes
// hull, bow, benches and oars with it.
Node& buildBoat(World& world, const Palette& palette, const BoatShape& s) {
  Node& boat = world.createNode(s.name);
  auto& rowing = boat.addComponent<game::Rowing>();
  rowing.type = s.type;
  rowing.npcCapacity = s.capacity;
  makeKinematic(boat);
  // Solid: the player's ball bounces off a boat, which is how the boat hears of it.
  boat.addComponent<platform::Collider>(ColliderShape::Box)
      .setLayer(t::kVolumeLayer)
      .setCenter(s.colliderCentre)
      .setSize(s.colliderSize);
  const Vec3 c = s.colliderCentre;
  const Vec3 size = s.colliderSize;
  // Slightly smaller than the collider. For the small boat, 1.5 x 1.0 x 3.6 gives a hull of 1.4 x
  // 0.85 x 3.5.
  const Vec3 hull{size.x - 0.1f, size.y - 0.15f, size.z - 0.1f};
  auto& ripple = boat.addComponent<platform::WaterFootprint>();
  ripple.centre = c;
  // Adds half the bow box's side (0.7 / 2 = 0.35 of the hull width) at both ends: for the small
  // boat 1.75 + 0.49 = 2.24.
  ripple.halfSize = {hull.x / 2.0f, hull.z / 2.0f + hull.x * 0.35f};
  // Lowering the centre by half of the 0.15 taken off the height keeps the bottoms level: in the
  // small boat both end at -0.45, while the hull's top is 0.40 and the collider's 0.55.
  addMesh(world, boat, "Hull", MeshShape::Box, hull, palette.wood, {c.x, c.y - 0.075f, c.z});
  // 0.7 is close to 1 / √2, so the box turned 45 degrees is about as wide across its diagonal as
  // the hull.
  const float bow = hull.x * 0.7f;
  addMesh(world, boat, "Bow", MeshShape::Box, {bow, hull.y, bow}, palette.wood,
          {c.x, c.y - 0.075f, c.z + hull.z / 2.0f}, {0.0f, 45.0f, 0.0f});
  const float top = c.y + size.y / 2.0f;
  for (int i = 0; i < s.benches; ++i) {
    // Puts a bench in the middle of each equal slice of the hull. Three benches in 3.5 m sit at
    // about -1.17, 0 and +1.17 from the centre. With no benches the loop never runs, so nothing is
    // divided by zero.
    const float z = c.z - hull.z / 2.0f +
                    hull.z * (static_cast<float>(i) + 0.5f) / static_cast<float>(s.benches);
    addMesh(world, boat, "Bench" + std::to_string(i), MeshShape::Box, {hull.x - 0.1f, 0.06f, 0.25f},
            palette.plank, {c.x, top - 0.1f, z});
  }
  // Multiplying the offset and both angles by side makes the right oar a mirror image of the left.
  for (float side : {-1.0f, 1.0f})
    addMesh(world, boat, side < 0.0f ? "OarL" : "OarR", MeshShape::Box, {0.06f, 0.06f, 2.2f},
            palette.plank, {c.x + side * (hull.x / 2.0f + 0.3f), top - 0.2f, c.z},
            {0.0f, side * 12.0f, side * 15.0f});
  return boat;
}

// kind is the index into Templates::soldiers, and its order matches the sword timings in tuning:
// officer, musketeer, sailor, pirate. Reordering one without the other would give a soldier
// another's pace. Any index above 2 gets the pirate's look.
FigureLook soldierLook(const Palette& p, size_t kind) {
  switch (kind) {
    case 0:  // officer: red coat, black tricorn, a little taller
      return {p.soldierCoat[0], p.trousers, p.soldierHat[0], 0, 1.05f};
    case 1:  // musketeer: green coat, tall hat
      return {p.soldierCoat[1], p.trousers, p.soldierHat[1], 3, 1.0f};
    case 2:  // sailor: white shirt, blue cap, navy trousers
      return {p.soldierCoat[2], p.captainCoat, p.soldierHat[2], 1, 0.98f};
    default:  // pirate: grey shirt, red bandana, brown trousers
      return {p.soldierCoat[3], p.darkWood, p.soldierHat[3], 2, 0.95f};
  }
}

// Component, animator, body and trigger on one node: the animator's sword events must reach the
// soldier's handlers, and the trigger is what the player's ball enters.
Node& buildSoldier(World& world, const Palette& palette, const platform::AnimationClips& clips,
                   size_t kind) {
  Node& n = world.createNode("EnemyNpc");
  auto& npc = n.addComponent<game::EnemyNpc>();
  auto& animator = n.addComponent<platform::Animator>();
  animator.setClips(clips);
  animator.play(game::EnemyNpc::ANIM_IDLE);
  auto& body = n.addComponent<platform::Rigidbody>();
  body.setKinematic(true);  // stands until hit; then the game lets him fly
  body.setMass(t::kSoldierMass);
  addFigureTrigger(n);
  // These pointers and the references above are used after further components have been added, so
  // a component must keep its address while its node grows.
  npc.animator = &animator;
  npc.rb = &body;
  npc.sword = &addFigureMeshes(world, n, palette, soldierLook(palette, kind), false);
  n.addComponent<game::FallReport>().npc = &npc;  // his fall clips' first frame counts the kill
  return n;
}

// Set up like a soldier, but the component is given just its animator: no body pointer, no sword
// and no FallReport.
Node& buildSwordCrew(World& world, const Palette& palette, const platform::AnimationClips& clips) {
  Node& n = world.createNode("SwordCrew");
  auto& crew = n.addComponent<game::SwordCrew>();
  auto& animator = n.addComponent<platform::Animator>();
  animator.setClips(clips);
  animator.play(game::EnemyNpc::ANIM_IDLE);
  auto& body = n.addComponent<platform::Rigidbody>();
  body.setKinematic(true);
  body.setMass(t::kSwordCrewMass);
  addFigureTrigger(n);
  crew.animator = &animator;
  addFigureMeshes(world, n, palette,
                  {palette.swordCrewCoat, palette.trousers, palette.sail, 1, 1.0f}, true);
  return n;
}

// Shared by the real crew and its preview, so the ghost shows the gunner exactly where he will
// stand.
Node& addGunner(World& world, Node& root, const Palette& palette, const FigureLook& look) {
  Node& gunner = world.createNode("Gunner", &root);
  gunner.setLocalPosition({-0.75f, 0.0f, -0.35f});  // beside the breech, clear of the recoil
  addFigureMeshes(world, gunner, palette, look, false);
  return gunner;
}

// The animator sits on the root beside CannonCrew, not on the gunner's node. Unlike the sword
// crew, the root gets no body or figure trigger here; the ball brings its own body and collider.
Node& buildCannonCrew(World& world, const Palette& palette, const platform::AnimationClips& clips) {
  Node& n = world.createNode("CannonCrew");
  auto& crew = n.addComponent<game::CannonCrew>();
  auto& animator = n.addComponent<platform::Animator>();
  animator.setClips(clips);
  animator.play(game::EnemyNpc::ANIM_IDLE);
  crew.animator = &animator;
  const Gun g =
      addAutoGun(world, n, palette, "CrewCannonball", kCrewBallTag, t::kCrewCannonballRadius, true);
  crew.cannonball = g.ball;
  crew.cannonballSmokeEffect = g.smoke;
  crew.cannonMuzzleEffect = g.muzzle;
  addGunner(world, n, palette, {palette.gunnerCoat, palette.darkWood, palette.rope, 1, 1.0f});
  return n;
}

}  // namespace

void addCannonMeshes(World& world, Node& cannon, const Palette& palette) {
  addMesh(world, cannon, "Carriage", MeshShape::Box, {0.8f, 0.35f, 1.3f}, palette.wood,
          {0.0f, 0.3f, 0.25f});
  // Turned 90 degrees about z, the cylinder's axis runs across the carriage. The radius of 0.25
  // equals the height of the centre, so the wheels touch y 0.
  for (float side : {-1.0f, 1.0f})
    addMesh(world, cannon, side < 0.0f ? "WheelL" : "WheelR", MeshShape::Cylinder,
            {0.5f, 0.12f, 0.5f}, palette.darkWood, {side * 0.46f, 0.25f, 0.55f},
            {0.0f, 0.0f, 90.0f});
  // A cylinder stands along y, so the 90 degrees about x lay it along z, the direction the gun
  // fires. It reaches from 0.85 - 0.95 = -0.1 to 1.8.
  addMesh(world, cannon, "Barrel", MeshShape::Cylinder, {0.34f, 1.9f, 0.34f}, palette.iron,
          {0.0f, 0.67f, 0.85f}, {90.0f, 0.0f, 0.0f});
  addMesh(world, cannon, "MuzzleRing", MeshShape::Cylinder, {0.42f, 0.12f, 0.42f}, palette.brass,
          {0.0f, 0.67f, 1.76f}, {90.0f, 0.0f, 0.0f});
}

platform::ParticleEffect& addEffect(World& world, Node& parent, std::string name,
                                    const std::string& kind, const Vec4& colour, float size,
                                    float duration, bool loop, const Vec3& position) {
  // The effect gets a node of its own so that it can be offset from its parent while still moving
  // with it.
  Node& n = world.createNode(std::move(name), &parent);
  n.setLocalPosition(position);
  return n.addComponent<platform::ParticleEffect>(
      platform::ParticleEffect::Description{kind, colour, size, duration, loop});
}

// Looks only: it has no CannonCrew component, ball or effects, so it cannot fire.
// UIManager::placePrototypeCannonCrew later moves it under the player's vehicle and onto the
// chosen slot.
Node& buildCannonCrewPreview(World& world, Node& parent, const Palette& palette) {
  Node& n = world.createNode("CannonCrewPreview", &parent);
  const MaterialRef& ghost = palette.previewGhost;
  addCannonMeshes(world, n, palette);
  addGunner(world, n, palette, {ghost, ghost, ghost, 1, 1.0f});
  // All one see-through colour, so it reads as "would stand here".
  std::vector<platform::MeshRenderer*> renderers;
  // Collected after the cannon and the gunner are in place; a mesh added below this point would
  // keep its ordinary colour.
  n.findComponents(renderers, {true, true});
  for (auto* r : renderers) r->setMaterial(ghost);
  n.setActive(false);  // shown only while a placement slot is picked
  return n;
}

// The closures outlive this call, so they hold their own share of the palette and their own copies
// of the clips. Capturing either parameter by reference would leave it dangling.
Templates makeTemplates(std::shared_ptr<const Palette> palette, const FigureClips& clips) {
  Templates out;
  out.ship = [palette](World& w) -> Node& { return buildShip(w, *palette); };
  out.cannon = [palette](World& w) -> Node& { return buildEnemyCannon(w, nullptr, *palette); };
  // clips.soldiers is read with the same index, so it needs an entry for every slot in
  // out.soldiers.
  for (size_t kind = 0; kind < out.soldiers.size(); ++kind)
    out.soldiers[kind] = [palette, clips = clips.soldiers[kind], kind](World& w) -> Node& {
      return buildSoldier(w, *palette, clips, kind);
    };
  const BoatShape small{"RowingSmall",
                        0,
                        t::kSmallBoatCapacity,
                        t::kSmallBoatColliderCentre,
                        t::kSmallBoatColliderSize,
                        3};
  const BoatShape large{"RowingLarge",
                        1,
                        t::kLargeBoatCapacity,
                        t::kLargeBoatColliderCentre,
                        t::kLargeBoatColliderSize,
                        5};
  // The order sets the index: boats[0] is the small boat with type 0, boats[1] the large one with
  // type 1. shape is captured by copy because the list it refers to is gone once the loop ends.
  for (const BoatShape& shape : {small, large})
    out.boats.push_back(
        [palette, shape](World& w) -> Node& { return buildBoat(w, *palette, shape); });
  out.swordCrew = [palette, clips = clips.swordCrew](World& w) -> Node& {
    return buildSwordCrew(w, *palette, clips);
  };
  out.cannonCrew = [palette, clips = clips.cannonCrew](World& w) -> Node& {
    return buildCannonCrew(w, *palette, clips);
  };
  return out;
}

}  // namespace scene
