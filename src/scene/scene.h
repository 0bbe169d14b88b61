// The authored scene: everything the game expects to find built, made by code.
//
// Contract
// - buildGameScene builds the whole scene into a fresh world inside one World::BuildScope, so
//   every component's onCreate runs once all references are wired. No frame is run.
// - Two world roots: `root` holds the 3D scene, the two controllers and the Hud (which only
//   watches them), `canvas` the UI tree.
// - Structure the game relies on:
//   - The Spawner's node has exactly two children: 0 the raft (named "Raft"), 1 the fixed
//     platform ("Stand"); the player's ship becomes child 2 at run time. The cannon node is a
//     child of the raft; the captain's node and the player's ball are children of the cannon.
//   - levelsParent: child 0 the sea world (active: open sea, the town island and the guard coast),
//     child 1 the coast world (inactive). Nothing deactivates a level world once shown, so the
//     coast world is an overlay on the sea world: it adds the coast's jetties, beaches and water,
//     and the sea world's boundary volumes (land, houses, walls, floors) close its bay too.
//   - A figure's component, Animator, kinematic Rigidbody and trigger capsule sit on one node;
//     its "Sword" is a direct child. A ship's child 0 is its hull mesh; its gun hangs two levels
//     below the root (root -> "CannonDeck" -> "EnemyCannon").
//   - Only the main camera's node is active.
//   - Button nodes are named after the game's fields (and "continueBtn", "retryBtn",
//     "acceptShipBtn", "declineShipBtn", "placeCannonCrewBtn"); names are unique in the world.
// - Materials, clips and sounds are shared, immutable data; templates capture them.
// - A link one part of the scene makes to what another part built is checked as it is made: a
//   missing one stops the program with "scene: NODE is missing, wanted by WHAT" on stderr.
#pragma once

namespace platform {
class Node;
class World;
}  // namespace platform

namespace game {
class BattleFeed;
class Hud;
class ReloadGauge;
class Spawner;
class ThreatMarkers;
class UIManager;
}  // namespace game

namespace scene {

struct GameScene {
  platform::Node* root = nullptr;
  platform::Node* canvas = nullptr;
  game::UIManager* uiManager = nullptr;
  game::Spawner* spawner = nullptr;
  game::Hud* hud = nullptr;  // the teaching and feedback layer; it only watches the game
  game::ThreatMarkers* threatMarkers = nullptr;  // edge markers; they only watch the game
  game::ReloadGauge* reloadGauge = nullptr;      // the cannon's reload ring; it only watches
  game::BattleFeed* feed = nullptr;  // the battle's course on the screen; it only watches
};

GameScene buildGameScene(platform::World& world);

}  // namespace scene
