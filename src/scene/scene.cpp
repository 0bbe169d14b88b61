// The authored scene: the director with the player's vehicles, cannon, captain and ball, the level
// worlds, the cameras, the shared effects and sounds, and the interface, all wired together.
#include "scene/scene.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "actors/cannon.h"
#include "actors/explosion.h"
#include "actors/player_npc.h"
#include "control/camera_shake.h"
#include "control/captain_fade.h"
#include "control/duel_camera.h"
#include "core/battle_feed.h"
#include "core/hud.h"
#include "core/reload_gauge.h"
#include "core/threat_markers.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/audio.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/figure_rig.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/water_footprint.h"
#include "platform/physics/physics.h"
#include "platform/physics/trajectory_preview.h"
#include "platform/services/notifications.h"
#include "scene/builders.h"
#include "scene/tuning.h"

namespace scene {

using game::Spawner;
using platform::MeshShape;
using platform::ParticleEffect;
using platform::Vec4;
namespace t = tuning;

// Prints what is absent and who needs it, then ends the process. It does not come back, and
// requireChild depends on that, having nothing to return after the call. The lengths are passed as
// int because a string_view need not end in a null character.
void missingLink(std::string_view what, std::string_view wantedBy) {
  std::fprintf(stderr, "scene: %.*s is missing, wanted by %.*s\n", static_cast<int>(what.size()),
               what.data(), static_cast<int>(wantedBy.size()), wantedBy.data());
  // abort need not flush open streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

// Looks the child up by name and stops the program through missingLink when there is none, so the
// caller gets a usable reference without testing for null. The message joins both names, as in
// "Raft/RaftDeck".
Node& requireChild(const Node& parent, std::string_view name, std::string_view wantedBy) {
  if (Node* child = parent.findChild(name)) return *child;
  missingLink(parent.name() + "/" + std::string(name), wantedBy);
}

namespace {

// The raft floats with its origin at the waterline; the cannon stands on its deck.
Node& buildRaft(World& world, Node& spawner, const Palette& p) {
  Node& raft = world.createNode("Raft", &spawner);
  raft.setPosition(Spawner::initPosRaft);
  raft.setRotation(Spawner::initRotRaft);
  // Half of the 3.8 by 3.8 log layer below; resize the two together.
  raft.addComponent<platform::WaterFootprint>().halfSize = {1.9f, 1.9f};
  // Boxes are placed by their centres. The deck's centre is 0.3 under kRaftDeckTop and it is 0.6
  // thick, so its upper face lies exactly at that height; the logs fill the next 0.6 below it,
  // from 0.6 to 1.2 under the deck top.
  addMesh(world, raft, "RaftLogs", MeshShape::Box, {3.8f, 0.6f, 3.8f}, p.wood,
          {0.0f, t::kRaftDeckTop - 0.9f, 0.0f});
  addMesh(world, raft, "RaftDeck", MeshShape::Box, {3.4f, 0.6f, 3.4f}, p.plank,
          {0.0f, t::kRaftDeckTop - 0.3f, 0.0f});
  addMesh(world, raft, "RaftPole", MeshShape::Cylinder, {0.12f, 2.6f, 0.12f}, p.darkWood,
          {1.5f, t::kRaftDeckTop + 1.3f, 1.5f});
  // The flag spans 2.05 to 2.55 above the deck, just under the top of the 2.6 high pole, and runs
  // inward from the pole along z, from 1.45 to 0.65.
  addMesh(world, raft, "RaftFlag", MeshShape::Box, {0.04f, 0.5f, 0.8f}, p.flagRed,
          {1.5f, t::kRaftDeckTop + 2.3f, 1.05f});
  return raft;
}

// The fixed platform of the in-town and guard-coast levels: a timber stand whose top is its
// origin, where the cannon sits.
Node& buildStand(World& world, Node& spawner, const Palette& p) {
  // Placed at the in-town pose to begin with. The children are set out around an origin that is
  // the cannon's seat, which is why the deck is centred 0.3 off it in x and z.
  Node& stand = world.createNode("Stand", &spawner);
  stand.setPosition(Spawner::inTownPos);
  stand.setRotation(Spawner::inTownRot);
  addMesh(world, stand, "StandDeck", MeshShape::Box, {3.6f, 0.3f, 3.6f}, p.plank,
          {0.3f, t::kStandDeckTop - 0.15f, 0.3f});
  // The rail's foot rests on the deck top, and its outer face is flush with the deck's edge: the
  // deck reaches from -1.5 to 2.1 in z, the rail from -1.5 to -1.38.
  addMesh(world, stand, "StandRail", MeshShape::Box, {3.6f, 0.5f, 0.12f}, p.darkWood,
          {0.3f, t::kStandDeckTop + 0.25f, -1.44f});
  return stand;
}

// The player's one ball: kinematic while it rests in the barrel, flown by physics when fired.
Node& buildPlayerBall(World& world, Node& cannon, const Palette& p) {
  // A child of the cannon, so the resting pose set here is in the cannon's frame and the ball
  // turns with the barrel.
  Node& ball = world.createNode("Cannonball", &cannon);
  ball.setLocalPosition(Spawner::cannonballStartOffset);
  ball.setLocalRotation(Spawner::cannonballStartRotation);
  ball.setTag(game::TAG_CANNONBALL);
  auto& body = ball.addComponent<platform::Rigidbody>();
  body.setKinematic(true);
  body.setMass(t::kCannonballMass);
  body.setDrag(t::kCannonballDrag);
  // Solid: boats hear of the ball only through a collision.
  ball.addComponent<platform::Collider>(platform::ColliderShape::Sphere)
      .setRadius(t::kCannonballRadius);
  ball.addComponent<platform::TrajectoryPreview>();
  // Mesh sizes are full widths while the collider takes a radius, hence the doubling: the drawn
  // ball and the solid one have the same extent.
  ball.addComponent<platform::MeshRenderer>(MeshShape::Sphere, Vec3(2.0f * t::kCannonballRadius),
                                            p.ball);
  return ball;
}

// Gives each source a node of its own under the parent, so its volume and clip can be set without
// touching another source.
platform::AudioSource& audioSource(World& world, Node& parent, std::string name) {
  return world.createNode(std::move(name), &parent).addComponent<platform::AudioSource>();
}

// Sets only the lens and the damping. The node is returned rather than the component because
// callers still have to place it or add a follow behaviour to it.
Node& camera(World& world, Node& parent, std::string name, float fieldOfView, float damping) {
  Node& n = world.createNode(std::move(name), &parent);
  auto& cam = n.addComponent<platform::VirtualCamera>();
  cam.fieldOfView = fieldOfView;
  cam.positionDamping = damping;
  return n;
}

}  // namespace

// Builds the whole scene in dependency order: the shared services and looks, then the spawner with
// its vehicles, the level worlds, cameras, effects, sounds and interface. Objects are joined by
// plain pointers, so each has to exist before its address is taken. The spawner's own fields are
// filled last, since they point at nearly everything made before.
GameScene buildGameScene(World& world) {
  // Named so that it lasts until the function returns; an unnamed temporary would end on this
  // line, before a single node is made.
  World::BuildScope scope(world);
  auto& physics = world.service<platform::PhysicsWorld>();
  // Figures and boundary volumes are kept from meeting their own kind and each other. The volumes
  // do overlap: the walls made by Build::enclose reach down to the underside of its floor.
  // buildPlayerBall puts the ball on neither layer by name.
  physics.ignoreLayers(tuning::kFigureLayer, tuning::kFigureLayer);
  physics.ignoreLayers(tuning::kFigureLayer, tuning::kVolumeLayer);
  physics.ignoreLayers(tuning::kVolumeLayer, tuning::kVolumeLayer);
  // Made with the world rather than at the battle's first sound, which is a frame mid-battle.
  auto& audioSystem = world.service<platform::AudioSystem>();
  // The shared pointer is kept beside the plain reference p because makeTemplates takes the
  // pointer itself near the end.
  const std::shared_ptr<const Palette> palette = makePalette();
  const Palette& p = *palette;
  const FigureClips clips = makeFigureClips();
  const SoundBank sounds = synthesiseSounds(audioSystem);

  Node& root = world.createNode("Scene");

  // The director and its two vehicles; the player's ship will be its third child.
  Node& spawnerNode = world.createNode("Spawner", &root);
  // Its address goes to the cannon, the captain, the boundary volumes and the readouts long before
  // its own fields are set at the end of this function. Nothing that runs during the build may
  // count on those fields.
  auto& spawner = spawnerNode.addComponent<Spawner>();
  // The raft comes first and the stand second. Another child added to the spawner here would push
  // the ship out of third place.
  Node& raft = buildRaft(world, spawnerNode, p);
  buildStand(world, spawnerNode, p);

  // The player's cannon starts on the raft, as on the first level.
  Node& cannonNode = world.createNode("Cannon", &raft);
  // Local to the raft, so the cannon moves with it; the quarter turn is also measured from the
  // raft's heading, not the world's.
  cannonNode.setLocalPosition(t::kRaftCannonLocalPosition);
  cannonNode.setLocalRotation(platform::euler(0.0f, -90.0f, 0.0f));
  auto& cannon = cannonNode.addComponent<game::Cannon>();
  addCannonMeshes(world, cannonNode, p);
  Node& captain = buildCaptain(world, cannonNode, spawner, p, clips);
  cannon.spawner = &spawner;
  cannon.npc = &captain;
  cannon.playerControlled = true;
  Node& ball = buildPlayerBall(world, cannonNode, p);
  // The smoke hangs on the ball and travels with it, while the muzzle flash hangs on the cannon,
  // 0.25 ahead of the ball's resting place, and stays at the barrel after the shot.
  auto& smoke = addEffect(world, ball, "Smoke", ParticleEffect::kSmoke,
                          Vec4(0.85f, 0.85f, 0.85f, 0.8f), t::kSmokeSize, t::kSmokeDuration, false);
  auto& muzzle =
      addEffect(world, cannonNode, "MuzzleFlash", ParticleEffect::kMuzzleFlash,
                Vec4(1.0f, 0.8f, 0.3f, 1.0f), t::kMuzzleFlashSize, t::kMuzzleFlashDuration, false,
                Spawner::cannonballStartOffset + Vec3(0.0f, 0.0f, 0.25f));
  // The win's confetti bursts over the cannon, in front of the camera wherever the vehicle is.
  const std::array<Vec3, 4> confettiAt{
      {{-3.0f, 4.0f, 5.0f}, {3.0f, 4.0f, 5.0f}, {-1.5f, 5.5f, 8.0f}, {1.5f, 5.5f, 8.0f}}};
  const std::array<Vec4, 4> confettiColour{{{0.95f, 0.25f, 0.3f, 1.0f},
                                            {1.0f, 0.85f, 0.2f, 1.0f},
                                            {0.3f, 0.85f, 0.4f, 1.0f},
                                            {0.3f, 0.55f, 1.0f, 1.0f}}};
  // Entry i takes its place and colour from entry i of the two tables above: i = 0 becomes
  // Confetti1 at (-3, 4, 5), in red. The interface has one separate field per burst, so a fifth
  // would need a new field as well as longer tables.
  std::array<platform::ParticleEffect*, 4> confetti{};
  for (size_t i = 0; i < confetti.size(); ++i)
    confetti[i] =
        &addEffect(world, cannonNode, "Confetti" + std::to_string(i + 1), ParticleEffect::kConfetti,
                   confettiColour[i], t::kConfettiSize, t::kConfettiDuration, false, confettiAt[i]);

  // Needs the spawner already made, because each boundary volume stores its address. The result
  // carries the pointers to the levels' parent, the shop's gunner and the town folk that are
  // handed on below.
  const LevelWorlds worlds = buildLevelWorlds(world, root, spawner, p, clips);

  // Cameras: only the main one is shown at start; the game switches the others on.
  Node& cameras = world.createNode("Cameras", &root);
  Node& mainCam =
      camera(world, cameras, "MainCamera", t::kMainCameraFieldOfView, t::kMainCameraDamping);
  auto& follow = mainCam.addComponent<platform::ThirdPersonFollow>();
  follow.setOffset(Spawner::camStartOffset);
  mainCam.getComponent<platform::VirtualCamera>()->setFollow(&cannonNode);
  mainCam.setRotation(platform::euler(Spawner::camStartRotation));
  // Only the cannon's yaw is used, so a raised barrel or a tilted deck cannot swing the camera up
  // or sideways. With a yaw of 90 degrees, an offset of (0, 0, -5) becomes (-5, 0, 0). The cannon
  // must already be in place on the raft.
  const platform::Quat heading = platform::euler(0.0f, cannonNode.eulerAngles().y, 0.0f);
  mainCam.setPosition(cannonNode.position() + heading * Spawner::camStartOffset);
  Node& orbitalCam =
      camera(world, cameras, "OrbitalCamera", t::kOrbitalFieldOfView, t::kOrbitalDamping);
  // No target is given here; the spawner receives this component below, along with the camera it
  // belongs to.
  auto& orbit = orbitalCam.addComponent<platform::OrbitalFollow>();
  orbit.radius = t::kOrbitalRadius;
  orbit.height = t::kOrbitalHeight;
  const ShopView view = shopView();
  Node& shopCannonCam = camera(world, cameras, "ShopCannonCamera", t::kShopCameraFieldOfView, 0.0f);
  // The position has to be set before lookAt, which works out the turn from where the camera
  // stands. The shop cameras get zero damping, as they are given a fixed place and no follow
  // component.
  shopCannonCam.setPosition(view.cannonPageEye);
  shopCannonCam.lookAt(view.cannonPageTarget);
  Node& shopSwordCam = camera(world, cameras, "ShopSwordCamera", t::kShopCameraFieldOfView, 0.0f);
  shopSwordCam.setPosition(view.swordPageEye);
  shopSwordCam.lookAt(view.swordPageTarget);
  for (Node* n : {&orbitalCam, &shopCannonCam, &shopSwordCam}) n->setActive(false);

  // Shared effects, moved to each spot by the game.
  Node& effects = world.createNode("Effects", &root);
  auto& shipExplosion = addEffect(world, effects, "ShipExplosion", ParticleEffect::kExplosion,
                                  Vec4(1.0f, 0.55f, 0.15f, 1.0f), t::kShipExplosionSize,
                                  t::kShipExplosionDuration, false);
  auto& boatExplosion = addEffect(world, effects, "BoatExplosion", ParticleEffect::kExplosion,
                                  Vec4(1.0f, 0.62f, 0.2f, 1.0f), t::kBoatExplosionSize,
                                  t::kBoatExplosionDuration, false);
  // The one effect here that passes true for the last flag, together with a loop duration; the
  // bursts pass false.
  auto& fire = addEffect(world, effects, "ShipFire", ParticleEffect::kFire,
                         Vec4(1.0f, 0.45f, 0.1f, 1.0f), t::kFireSize, t::kFireLoopDuration, true);
  auto& splash = addEffect(world, effects, "WaterSplash", ParticleEffect::kSplash,
                           Vec4(0.8f, 0.9f, 1.0f, 0.9f), t::kSplashSize, t::kSplashDuration, false);

  Node& audio = world.createNode("Audio", &root);
  auto& mainSource = audioSource(world, audio, "MainAudio");
  auto& action1 = audioSource(world, audio, "ActionAudio1");
  auto& action2 = audioSource(world, audio, "ActionAudio2");
  auto& action3 = audioSource(world, audio, "ActionAudio3");

  Node& preview = buildCannonCrewPreview(world, root, p);

  Node& uiNode = world.createNode("UIManager", &root);
  // Made before the feedback, readouts and feed because each of them stores its address. The way
  // back, from the spawner to the interface, is closed further down.
  auto& ui = uiNode.addComponent<game::UIManager>();
  Node& reminders = world.createNode("Notifications", &root);
  ui.manager = &reminders.addComponent<platform::NotificationScheduler>();
  ui.spawner = &spawner;
  ui.transparentMat = p.hullTransparent;
  ui.endingConfetti1 = confetti[0];
  ui.endingConfetti2 = confetti[1];
  ui.endingConfetti3 = confetti[2];
  ui.endingConfetti4 = confetti[3];
  ui.buyCannonCrewNpc = worlds.shopFigure;

  // The play screen's teaching and feedback: it watches the game and changes none of it.
  Node& hudNode = world.createNode("Feedback", &root);
  auto& hud = hudNode.addComponent<game::Hud>();
  hud.uiManager = &ui;
  hud.spawner = &spawner;
  // A splash separate from the spawner's WaterSplash, so moving one to a new spot does not drag
  // the other away.
  hud.missSplash =
      &addEffect(world, hudNode, "BallSplash", ParticleEffect::kSplash,
                 Vec4(0.85f, 0.93f, 1.0f, 0.9f), t::kBallSplashSize, t::kSplashDuration, false);
  hud.splashSource = &audioSource(world, hudNode, "BallSplashAudio");
  hud.splashSource->setVolume(t::kBallSplashVolume);
  hud.splashClip = synthesiseBallSplash(audioSystem);
  // The same constant places the sea planes in Build::sea, so the height used here agrees with the
  // drawn water.
  hud.waterHeight = t::kWaterHeight;
  // The shake sits on the main camera's node, though the Hud holds the pointer to it.
  hud.shake = &mainCam.addComponent<game::CameraShake>();
  // Taken from the constant that sizes the ShipExplosion effect, so the reference size follows
  // when that blast is retuned.
  hud.fullBlastSize = t::kShipExplosionSize;
  hud.nearBlastDistance = t::kNearBlastDistance;
  // The battle's view: the captain fades while the player aims, the camera frames the duels.
  auto& fade = hudNode.addComponent<game::CaptainFade>();
  fade.uiManager = &ui;
  fade.spawner = &spawner;
  // Both components are looked up on the captain's own node, so buildCaptain has to have put them
  // there by now.
  fade.opacity = captain.getComponent<platform::Opacity>();
  fade.rig = captain.getComponent<platform::FigureRig>();
  fade.stand = t::kCaptainStand;
  mainCam.addComponent<game::DuelCamera>().spawner = &spawner;

  // Has to come before the readouts and the feed, which are built onto the canvas it returns, and
  // before the portraits are set on the interface.
  Node& canvas = buildInterface(world, ui, hud);

  // The battle readouts: where the threats off screen are, and whether the cannon is loaded.
  // Like the Hud they only watch.
  Node& readoutsNode = world.createNode("BattleReadouts", &root);
  auto& markers = readoutsNode.addComponent<game::ThreatMarkers>();
  markers.spawner = &spawner;
  markers.uiManager = &ui;
  auto& gauge = readoutsNode.addComponent<game::ReloadGauge>();
  gauge.spawner = &spawner;
  gauge.uiManager = &ui;
  const ReloadSounds reloadSounds = synthesiseReloadSounds(audioSystem);
  // Ready and not-yet clicks have a source each, so each keeps its own volume.
  gauge.readySource = &audioSource(world, readoutsNode, "ReloadReadyAudio");
  gauge.readySource->setVolume(t::kReloadClickVolume);
  gauge.readyClip = reloadSounds.ready;
  gauge.refuseSource = &audioSource(world, readoutsNode, "ReloadNotYetAudio");
  gauge.refuseSource->setVolume(t::kReloadNotYetVolume);
  gauge.refuseClip = reloadSounds.notYet;
  buildBattleReadouts(world, canvas, markers, gauge);

  // The battle's running commentary: it watches the game, and asks the cannon to fly the money
  // popup to the counter.
  Node& feedNode = world.createNode("BattleFeed", &root);
  auto& feed = feedNode.addComponent<game::BattleFeed>();
  feed.uiManager = &ui;
  feed.spawner = &spawner;
  // Must run before the markers' keepClear list is filled just below: that list reads feed.callout
  // and the interface's successImg, and both are dereferenced there.
  buildBattleFeed(world, canvas, ui, feed);
  // The praise and the call-out are read in the moment they stand: edge markers make way.
  markers.keepClear = {ui.successImg->node().getComponent<platform::RectElement>(),
                       feed.callout->getComponent<platform::RectElement>()};

  spawner.uiManager = &ui;
  spawner.levelsParent = worlds.levelsParent;
  spawner.currentCannon = &cannon;
  // The spawner wants the captain's PlayerNpc component, while the cannon was given his node; both
  // refer to the same figure.
  spawner.currentNpc =
      &requireComponent<game::PlayerNpc>(captain, "PlayerNpc", "Spawner.currentNpc");
  spawner.currentCannonball = &ball;
  // Copies the list of pointers, not the figures: the shop's swordsman first, then the six
  // villagers, all left inactive by buildIsland.
  spawner.townFolk = worlds.townFolk;
  spawner.prototypeCannonCrew = &preview;

  // Not const, because its members are moved out below.
  Templates templates = makeTemplates(palette, clips);
  // Has to stay ahead of the moves, while the templates still hold their figures.
  setPortraits(ui, templates);
  // From here on each member of templates is given up to the spawner; do not read one after its
  // move.
  spawner.shipPrefab = std::move(templates.ship);
  spawner.cannonPrefab = std::move(templates.cannon);
  spawner.enemyNpcPrefabs = std::move(templates.soldiers);
  spawner.rowingPrefabs = std::move(templates.boats);
  spawner.swordCrewPrefab = std::move(templates.swordCrew);
  spawner.cannonCrewPrefab = std::move(templates.cannonCrew);

  // The spawner keeps the camera components, not their nodes. The two follow behaviours are passed
  // separately so their settings can be reached directly.
  spawner.virtualCamera = mainCam.getComponent<platform::VirtualCamera>();
  spawner.virtualCameraOrbital = orbitalCam.getComponent<platform::VirtualCamera>();
  spawner.virtualCameraShopCannon = shopCannonCam.getComponent<platform::VirtualCamera>();
  spawner.virtualCameraShopSword = shopSwordCam.getComponent<platform::VirtualCamera>();
  spawner.virtualCameraFollow = &follow;
  spawner.orbitalFollow = &orbit;

  spawner.cannonballSmokeEffect = &smoke;
  spawner.cannonMuzzleEffect = &muzzle;
  spawner.shipExplosionEffect = &shipExplosion;
  spawner.rowingExplosionEffect = &boatExplosion;
  spawner.shipBurningEffect = &fire;
  spawner.enemyCannonExploWaterEffect = &splash;

  spawner.cannonClip = sounds.cannon;
  spawner.enemyCannonClip = sounds.enemyCannon;
  spawner.enemyExplosionClip = sounds.enemyExplosion;
  spawner.explosionClip1 = sounds.explosion1;
  spawner.explosionClip2 = sounds.explosion2;
  spawner.explosionClip3 = sounds.explosion3;
  spawner.maleGruntClips = sounds.grunts;
  spawner.swordHitClip1 = sounds.swordHit1;
  spawner.swordHitClip2 = sounds.swordHit2;
  spawner.cashClip = sounds.cash;
  spawner.placeCannon = sounds.placeCannon;
  spawner.successClip = sounds.success;
  spawner.failedLvlClip = sounds.failed;
  // These four sources are separate from the ones made for the splash and the reload clicks, which
  // stay with the Hud and the gauge.
  spawner.mainAudioSource = &mainSource;
  spawner.audioSourceAction = &action1;
  spawner.audioSourceAction2 = &action2;
  spawner.audioSourceAction3 = &action3;

  spawner.trajectoryForce = t::kTrajectoryForce;
  spawner.shipCheckTimer = t::kShipCheckTimerStart;

  // Filled by position, so the order must match the fields of GameScene. Root and canvas are both
  // nodes, and swapping those two would still compile. The pointers refer to objects in the world
  // and are of use only while it keeps them.
  return {&root, &canvas, &ui, &spawner, &hud, &markers, &gauge, &feed};
}

}  // namespace scene
