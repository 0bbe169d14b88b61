// The scene's building blocks, shared by the files of scene/ and by nothing else.
//
// Each part is built once per scene: the palette of materials, the animation clips of every
// figure kind, the synthesised sounds, the templates, the level worlds and the interface.
// Mesh sizes are full extents in node space: a box (x, y, z), a sphere or a capsule (diameter,
// height, diameter), a cylinder (diameter, height, diameter) along y, a plane (x, 0, z) facing up.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/animator.h"
#include "platform/engine/math.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/world.h"

namespace platform {
struct AudioClip;
class AudioSystem;
class ParticleEffect;
struct Sprite;
struct Texture;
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

using platform::Node;
using platform::Vec3;
using platform::World;
using MaterialRef = std::shared_ptr<const platform::Material>;
using ClipRef = std::shared_ptr<const platform::AudioClip>;

// --- scene.cpp ---

/// Stops the program with "scene: WHAT is missing, wanted by WHO" on stderr. A link one part of
/// the scene makes to what another part built can only be missing when the scene was changed
/// without the link: that is a fault of the build, named at once rather than crashed on later.
[[noreturn]] void missingLink(std::string_view what, std::string_view wantedBy);

/// The child of `parent` named `name`; stops with missingLink when there is none.
Node& requireChild(const Node& parent, std::string_view name, std::string_view wantedBy);

/// The node's component C; stops with missingLink ("NODE's COMPONENT") when it has none.
template <class C>
C& requireComponent(Node& node, std::string_view component, std::string_view wantedBy) {
  if (C* c = node.getComponent<C>()) return *c;
  missingLink(node.name() + "'s " + std::string(component), wantedBy);
}

// --- materials.cpp ---

struct Palette {
  MaterialRef sea, sand, grass, rock, cliff, path;
  MaterialRef wood, darkWood, plank, sail, flagRed, flagBlack, rope;
  MaterialRef iron, brass, steel, ball;
  MaterialRef wallWhite, wallCream, roofRed, roofSlate, door;
  MaterialRef skin, boots, trousers;
  MaterialRef captainCoat, captainHat;
  std::array<MaterialRef, 4> soldierCoat, soldierHat;
  MaterialRef swordCrewCoat, gunnerCoat;
  std::array<MaterialRef, 4> villagerCoat;
  MaterialRef previewGhost;     // the cannon-crew placement preview
  MaterialRef hullTransparent;  // the player's hull while a battle runs on the open sea
};

std::shared_ptr<const Palette> makePalette();

/// A child node showing one primitive; position and euler (degrees) are local.
Node& addMesh(World& world, Node& parent, std::string name, platform::MeshShape shape,
              const Vec3& size, const MaterialRef& material, const Vec3& position = Vec3(0.0f),
              const Vec3& euler = Vec3(0.0f));

// --- clips.cpp ---

/// Every state the game plays, in the order of the game's table.
extern const std::array<const char*, 21> kAnimationStates;

struct FigureClips {
  platform::AnimationClips captain;  // "lift" raises "pauseAnim"
  // One set per soldier template: each swings its sword at its own pace.
  std::array<platform::AnimationClips, 4> soldiers;
  platform::AnimationClips swordCrew;   // a quick sword
  platform::AnimationClips cannonCrew;  // no events: the crews and the shop figure only pose
};

FigureClips makeFigureClips();

// --- sounds.cpp ---

struct SoundBank {
  ClipRef cannon, enemyCannon, enemyExplosion;
  ClipRef explosion1, explosion2, explosion3;
  std::vector<ClipRef> grunts;
  ClipRef swordHit1, swordHit2;
  ClipRef cash, placeCannon, success, failed;
};

/// Every clip's samples are made by the audio system when a device that sounds needs them
/// (AudioSystem::makeOnDemand); the lengths are known at once.
SoundBank synthesiseSounds(platform::AudioSystem& audio);

/// The splash of the player's ball dropping into the sea (the Hud's, not the game's).
ClipRef synthesiseBallSplash(platform::AudioSystem& audio);

/// The reload ring's cues: the cannon loaded again, and a touch that came too soon.
struct ReloadSounds {
  ClipRef ready, notYet;
};
ReloadSounds synthesiseReloadSounds(platform::AudioSystem& audio);

// --- figures.cpp ---

struct FigureLook {
  MaterialRef coat, trousers, hat;
  int hatStyle = 0;  // 0 tricorn, 1 cap, 2 bandana, 3 tall hat
  float scale = 1.0f;
};

/// The meshes of a standing figure (feet at the node's origin, facing +z), its FigureRig naming the
/// limbs, and its sword, a direct child named "Sword" (returned; hidden unless swordShown).
Node& addFigureMeshes(World& world, Node& figure, const Palette& palette, const FigureLook& look,
                      bool swordShown);

/// The captain: PlayerNpc, Animator, kinematic body and trigger on one node under the cannon.
Node& buildCaptain(World& world, Node& cannon, game::Spawner& spawner, const Palette& palette,
                   const FigureClips& clips);

/// A figure that only poses (town folk, the shop's figures): meshes and an Animator.
Node& buildPosingFigure(World& world, Node& parent, std::string name, const Palette& palette,
                        const FigureLook& look, const platform::AnimationClips& clips,
                        const char* state, bool swordShown = false);

// --- templates.cpp ---

struct Templates {
  platform::Prefab ship, cannon;
  std::array<platform::Prefab, 4> soldiers;
  std::vector<platform::Prefab> boats;
  platform::Prefab swordCrew, cannonCrew;
};

Templates makeTemplates(std::shared_ptr<const Palette> palette, const FigureClips& clips);

/// The gun's meshes (carriage and barrel along +z, muzzle at the ball's rest point).
void addCannonMeshes(World& world, Node& cannon, const Palette& palette);

/// A particle effect node of one of the scene's kinds.
platform::ParticleEffect& addEffect(World& world, Node& parent, std::string name,
                                    const std::string& kind, const platform::Vec4& colour,
                                    float size, float duration, bool loop,
                                    const Vec3& position = Vec3(0.0f));

/// The cannon-crew placement preview: the crew's look in a see-through material, no behaviour.
Node& buildCannonCrewPreview(World& world, Node& parent, const Palette& palette);

// --- level_worlds.cpp ---

struct LevelWorlds {
  Node* levelsParent = nullptr;
  std::vector<Node*> townFolk;
  platform::Animator* shopFigure = nullptr;  // the gunner on the shop's cannon page
};

LevelWorlds buildLevelWorlds(World& world, Node& parent, game::Spawner& spawner,
                             const Palette& palette, const FigureClips& clips);

/// Where the shop cameras stand and look (world points), next to the town's shop.
struct ShopView {
  Vec3 cannonPageEye, cannonPageTarget;
  Vec3 swordPageEye, swordPageTarget;
};
ShopView shopView();

// --- interface.cpp ---

/// The canvas root with every element the game names, filled into the UIManager, and the Hud's
/// own elements, filled into the Hud.
Node& buildInterface(World& world, game::UIManager& ui, game::Hud& feedback);

/// The edge markers of the threats off screen and the cannon's reload ring, on top of the
/// canvas; the reload ring hears each press and release of the touch area before the game.
void buildBattleReadouts(World& world, Node& canvas, game::ThreatMarkers& markers,
                         game::ReloadGauge& gauge);

/// The battle feed's elements (the praise's word, the counter the player sees, the multi-kill
/// call-out, the soldiers left, the duel's counters), built into the layer buildInterface left
/// for them, and filled into the feed.
void buildBattleFeed(World& world, Node& canvas, game::UIManager& ui, game::BattleFeed& feed);

/// Asks for the pictures the front end draws from the templates: the ship on the ship offer and
/// each crew on its shop card. Nothing changes for a run without a front end.
void setPortraits(game::UIManager& ui, const Templates& templates);

}  // namespace scene
