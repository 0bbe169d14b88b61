// Tuning: every number of the authored scene that shapes play, in one place.
//
// The fixed placements, routes and camera offsets are the game's own (level/level_catalogue.cpp);
// the numbers here are the ones the scene chooses around them. Heights are world y in metres,
// local positions are in the owning node's space, times are seconds of clip or game time.
//
// Balance, as the built-in player measures it (scripts/balance.sh build/release/broadside 12 45,
// twelve seeds of 45 battles from a first start; won/played per band of levels, a loss replays
// the level; it accepts the ship and buys sword and cannon crews as it can afford them):
//   careful (skill 1)    1-10 120/120  11-20 120/121  21-30 120/126  31-40 120/150
//   default (skill 0.8)  1-10 120/120  11-20 120/120  21-30 120/129  31-40 117/146
//   casual  (skill 0)    1-10 120/120  11-20 120/122  21-30 120/150  31-40  66/148
// Battles last 13 s on average at 1-10 and 24 s at 31-40 (default skill; 19 and 26 s casual).
// The values below meet that without change: the first levels are won by anyone who aims
// roughly, the larger ships and boat fleets from level 21 on start to beat a careless player,
// and crews keep them winnable. Duels by boarders and taps a second: README.md, "Balance".
#pragma once

#include <array>

#include "platform/engine/math.h"

namespace scene::tuning {

using platform::Vec2;
using platform::Vec3;

// --- the player's shot ---
// Launch speed (m/s). The aim pitch runs -30..30 and the ball sits 5 degrees above the barrel, so
// aimed shots leave at 17..35 degrees and carry 23..38 m: the open-sea ships sail 17..33 m out.
inline constexpr float kTrajectoryForce = 20.0f;
// Mass 1 and no drag: the impulse then gives exactly the velocity the preview line assumes.
inline constexpr float kCannonballMass = 1.0f;
inline constexpr float kCannonballDrag = 0.0f;
// A 30 cm ball: big enough to read on a phone, small enough to thread between soldiers.
inline constexpr float kCannonballRadius = 0.15f;
// The director sweeps the level every 0.8 s from the first battle frame on; no head start.
inline constexpr float kShipCheckTimerStart = 0.0f;

// --- automatic cannons (enemy ship guns and crew guns) ---
// The muzzle where their balls rest; the game returns the ball to this point after each flight.
inline constexpr Vec3 kAutoCannonMuzzle{0.0f, 0.703f, 1.824f};
// Slightly bigger than the player's: these balls must visibly read as incoming at 20+ m.
inline constexpr float kEnemyCannonballRadius = 0.2f;
inline constexpr float kCrewCannonballRadius = 0.18f;
// Crew balls carry the player's tag, "cannonball" (templates.cpp): soldiers fall only to that tag,
// and a crew gun that knocked nobody down would not be worth its price. The cost: a crew ball
// that bursts on a hull or a boundary resets the player's cannon too, so now and then his shot is
// taken back in flight (about one in six with three crews on board).

// --- heights ---
inline constexpr float kWaterHeight = -2.5f;  // boats row at -2.2 and the raft floats at -2.36
// Well under the -4 at which the director takes a ball back: only balls it no longer watches
// (a shot still flying when the battle ends) ever reach the floor.
inline constexpr float kBoundaryFloorTop = -12.0f;
inline constexpr float kBoundaryFloorThickness = 4.0f;
inline constexpr float kBoundaryWallTop = 40.0f;  // a 35-degree shot peaks below 7 m
inline constexpr float kBoundaryWallThickness = 2.0f;
// The town's ground, just under the in-town stand (2.6) and the runners' feet (2.744).
inline constexpr float kTownGroundTop = 2.55f;
// The guard-coast terrace, just under its stand (0.984).
inline constexpr float kShoreGroundTop = 0.85f;
// The land's boundary volumes end this far under its surface: a cannon on a stand aimed 30
// degrees down holds its ball 0.3 below the stand, and a resting ball inside a volume would
// explode in the barrel.
inline constexpr float kGroundVolumeSink = 0.5f;
inline constexpr float kLandBottom = -8.0f;  // land reaches below the water so no gap shows

// --- play areas: each battle place is closed by walls this far from its vehicle ---
// Shots reach at most ~42 m before they drop below -4, so walls at 65+ m never catch a normal one.
inline constexpr Vec2 kOpenSeaAreaMin{250.0f, 25.0f};  // (x, z) around the open-sea raft
inline constexpr Vec2 kOpenSeaAreaMax{390.0f, 170.0f};
// The town, the guard coast and the coast raft's bay share one area: the coast world lies over
// the sea world, so one set of walls serves all three and no floor is doubled.
inline constexpr Vec2 kBayAreaMin{-70.0f, -25.0f};
inline constexpr Vec2 kBayAreaMax{165.0f, 200.0f};

// --- figures (soldiers, captain, crews) ---
// The trigger capsule starts 0.15 above the feet, so figures standing on a deck or on the ground
// never touch the hull trigger or the ground volume below them.
inline constexpr float kFigureCapsuleRadius = 0.3f;
inline constexpr float kFigureCapsuleHeight = 1.6f;
inline constexpr float kFigureCapsuleCentreY = 0.95f;
// A knocked-down soldier gets force 7 for one 0.02 s step: at this mass that is up to 4.7 m/s,
// enough to clear a deck or a raft before he drops into the sea.
inline constexpr float kSoldierMass = 0.03f;
inline constexpr float kSwordCrewMass = 0.03f;
inline constexpr float kCaptainMass = 1.0f;  // kinematic; never thrown
// The captain stands right behind the breech, under the camera's line of sight: 0.12 up is
// where the game holds him while aiming (-1.19 on the raft, whose cannon sits at -1.31), and
// there he is clear of the ball and of the spots where boarders land on the raft and the ship.
inline constexpr Vec3 kCaptainLocalPosition{0.0f, 0.12f, -0.9f};
// He is drawn beside the breech rather than behind it, so that the camera looks over his shoulder
// and the barrel runs clear of him up the picture; his node (and what hits him) stays behind it.
inline constexpr Vec3 kCaptainStand{-0.55f, 0.0f, 0.1f};

// --- the player's vehicles ---
inline constexpr Vec3 kRaftCannonLocalPosition{-0.13f, 1.05f, -0.45f};  // the game's own spot
inline constexpr float kRaftDeckTop = 1.1f;   // boarders land at 1.155, the captain stands at 1.17
inline constexpr float kStandDeckTop = 0.0f;  // the stand's cannon sits at its origin

// --- ships ---
// Deck at 2.3: the game's deck points are 2.25 (boarders) to 2.6 (soldiers).
inline constexpr float kShipDeckTop = 2.3f;
// The hull trigger ends at the deck, below everyone standing on it (the captain on the player's
// ship is held at 2.32): a shot that reaches the hull explodes, one that passes above flies on.
inline constexpr Vec3 kShipHullTriggerCentre{0.0f, 1.05f, 0.75f};
inline constexpr Vec3 kShipHullTriggerSize{3.4f, 2.5f, 10.8f};
// The template's own gun, in the row the game fills with extra guns (z -1.83 .. 2.68, facing +x).
inline constexpr Vec3 kShipCannonLocalPosition{0.9f, 2.294f, 1.55f};
inline constexpr Vec3 kShipCannonLocalEuler{-3.937f, 90.0f, 0.0f};

// --- boats ---
// Seats from a ship are capped by these: a small boat boards a duel the captain can win alone,
// a full large one needs sword crew or sinking on the way.
inline constexpr int kSmallBoatCapacity = 8;
inline constexpr int kLargeBoatCapacity = 20;
// Solid boxes around the hulls, under the seats (0.517 and 0.639 up).
inline constexpr Vec3 kSmallBoatColliderCentre{0.02f, 0.05f, -0.44f};
inline constexpr Vec3 kSmallBoatColliderSize{1.5f, 1.0f, 3.6f};
inline constexpr Vec3 kLargeBoatColliderCentre{-0.03f, 0.1f, 0.1f};
inline constexpr Vec3 kLargeBoatColliderSize{2.2f, 1.2f, 6.2f};

// --- cameras ---
// A little wider than the other cameras: on the ship the cannon stands close below the camera,
// and the battle beyond it needs the room.
inline constexpr float kMainCameraFieldOfView = 64.0f;
inline constexpr float kOrbitalFieldOfView = 60.0f;
// A little lag smooths the raft's rocking without leaving the aim behind.
inline constexpr float kMainCameraDamping = 0.2f;
// Frames a whole ship from the side while the offer swings around it.
inline constexpr float kOrbitalRadius = 25.0f;
inline constexpr float kOrbitalHeight = 10.0f;
inline constexpr float kOrbitalDamping = 0.5f;
inline constexpr float kShopCameraFieldOfView = 50.0f;

// --- animation clips (clip seconds; duels play them at speed 2) ---
struct SwordTiming {
  float length;      // one swing; the clip loops while pending strikes remain
  float bladeLands;  // "swordHitMoment"
  float swingEnds;   // "swordHit"
};
// The captain's blade lands and his swing ends at the same moment (blade first): a tap that
// came between the two would restart the swing before it ended, and a player tapping steadily
// would never close the duel. At speed 2 he strikes at most 8 times a second, so that tapping
// faster pays up to a pace a thumb can keep.
inline constexpr SwordTiming kCaptainSword{0.25f, 0.25f, 0.25f};
// Each soldier template swings at its own pace, in the order of the game's template roll
// (officer, musketeer, sailor, pirate): boarders who land together square up together, and
// only these keep their blows from falling in one frame. The officer strikes first and most
// often; the common sailors and pirates wind up longer. A boarder's first blade lands half the
// blade time after he takes his stance (speed 2), then every half clip length: 2.2 s then every
// 2.8 s for the officer, up to 3.7 s then every 4 s for the pirate. Against the captain's 10 hit
// points, a steady 2 taps a second beats the 8 of a small boat, 4 beat a dozen to 16, and a
// coast boat's 17 to 24 take 6 to 8 taps a second, or sword crew (the figures are in README.md).
inline constexpr std::array<SwordTiming, 4> kSoldierSwords{{
    {5.6f, 4.4f, 5.6f},
    {6.4f, 5.4f, 6.4f},
    {7.2f, 6.4f, 7.2f},
    {8.0f, 7.4f, 8.0f},
}};
// A crew member strikes every 0.5 s at speed 2.
inline constexpr SwordTiming kSwordCrewSword{1.0f, 0.4f, 1.0f};
inline constexpr float kIdleLength = 2.0f;
inline constexpr float kSitLength = 2.0f;
inline constexpr float kLiftLength = 1.0f;
// The barrel is up here: "pauseAnim" freezes the captain while the player aims. Early in the
// clip, so that a quick drag already shows the lifted pose.
inline constexpr float kLiftPauseAt = 0.35f;
inline constexpr float kRunLength = 0.6f;
inline constexpr float kJumpLength = 1.0f;  // the game's landing jumps take 1 s
inline constexpr std::array<float, 4> kFallLengths{1.2f, 1.0f, 1.4f, 1.1f};
inline constexpr std::array<float, 4> kTauntLengths{1.5f, 1.8f, 1.6f, 2.0f};  // < 2.7 s apart
inline constexpr float kWaveLength = 1.2f;
inline constexpr float kWalkLength = 1.0f;
inline constexpr std::array<float, 4> kDanceLengths{1.6f, 2.0f, 1.2f, 2.4f};
inline constexpr float kHangLength = 2.0f;

// --- effects (seconds, metres) ---
inline constexpr float kSmokeDuration = 1.2f;
inline constexpr float kSmokeSize = 0.6f;
inline constexpr float kMuzzleFlashDuration = 0.25f;
inline constexpr float kMuzzleFlashSize = 0.9f;
inline constexpr float kShipExplosionDuration = 1.2f;
inline constexpr float kShipExplosionSize = 3.0f;
inline constexpr float kBoatExplosionDuration = 1.0f;
inline constexpr float kBoatExplosionSize = 2.0f;
inline constexpr float kSplashDuration = 0.9f;
inline constexpr float kSplashSize = 1.8f;
inline constexpr float kFireLoopDuration = 2.0f;
inline constexpr float kFireSize = 2.5f;
inline constexpr float kConfettiDuration = 3.0f;
inline constexpr float kConfettiSize = 4.0f;

// --- sounds (synthesised at start-up) ---
inline constexpr int kSampleRate = 22050;
inline constexpr float kCannonSeconds = 1.1f;
inline constexpr float kEnemyCannonSeconds = 0.8f;
inline constexpr float kEnemyExplosionSeconds = 0.7f;  // the splash of an enemy ball
inline constexpr std::array<float, 3> kExplosionSeconds{1.3f, 1.0f, 1.6f};
inline constexpr std::array<float, 4> kGruntPitches{112.0f, 96.0f, 131.0f, 104.0f};  // Hz
inline constexpr float kGruntSeconds = 0.36f;
inline constexpr float kSwordHitSeconds = 0.4f;
inline constexpr float kCashSeconds = 0.6f;
inline constexpr float kPlaceCannonSeconds = 0.35f;
inline constexpr float kSuccessSeconds = 1.4f;
inline constexpr float kFailedSeconds = 1.9f;
inline constexpr float kSoundPeak = 0.8f;    // headroom for three action sources at once
inline constexpr float kJinglePeak = 0.55f;  // held notes sound louder than bursts of one peak

// --- interface ---
inline constexpr Vec2 kCanvasSize{1080.0f, 1920.0f};
// The hand's authored height; its x is the game's (UIManager::kHandAuthoredX), since the game
// starts the hand's loop only from exactly that x.
inline constexpr float kHandAuthoredY = -260.0f;
// Sold at 5 and capped at 20 by the game; the labels only show it.
inline constexpr int kSwordCrewPriceShown = 5;
inline constexpr int kSwordCrewMaxShown = 20;
inline constexpr int kCannonCrewFirstPriceShown = 325;

// Physics layers. Balls stay on layer 0 and meet everything. Soldiers and sword crew stand
// shoulder to shoulder on decks and in boats, inside hull triggers and boundary volumes: none of
// those pairs matters to the game (every handler looks for a ball), and testing them made the
// pair count grow with the square of the soldiers. The captain stays on layer 0, so that every
// contact he has is still seen.
inline constexpr int kFigureLayer = 1;
inline constexpr int kVolumeLayer = 2;  // hull triggers, boats, boundary volumes

// --- the play screen's teaching and feedback (nothing here changes play) ---
// The level-1 drag hint, from the centre of the canvas: the hand presses where the cannon stands
// in the first level's start pose and drags about a third of the screen up.
inline constexpr Vec2 kDragHintFrom{10.0f, -400.0f};
inline constexpr Vec2 kDragHintTo{10.0f, -60.0f};
// A missed ball's splash, a little smaller than an enemy ball's.
inline constexpr float kBallSplashSize = 1.5f;
inline constexpr float kBallSplashVolume = 0.8f;
inline constexpr float kBallSplashSeconds = 0.8f;
// The ship explosion (the larger blast) shakes fully within this distance of the camera; farther
// blasts shake less, down to a quarter.
inline constexpr float kNearBlastDistance = 12.0f;
// The reload ring's cues, kept under the enemy's shot in the mix.
inline constexpr float kReloadClickSeconds = 0.12f;
inline constexpr float kReloadNotYetSeconds = 0.16f;
inline constexpr float kReloadClickVolume = 0.55f;
inline constexpr float kReloadNotYetVolume = 0.5f;

// --- the battle feed (read from the game, nothing here changes play) ---
// Every element hangs from the edge or corner it belongs to, so that a taller canvas keeps them
// apart. The money popup rises under the middle of the screen and flies to the counter in the
// top-right corner: the praise and the call-out stand left of that way, under the captain's hit
// points; the soldiers left sit between the level and the money panels; the duel's counters in
// the bottom-left corner, below where the duel's tap hints blink.
inline constexpr Vec2 kPraisePosition{250.0f, -370.0f};  // from the top-left corner
inline constexpr Vec2 kPraiseSize{420.0f, 150.0f};
inline constexpr Vec2 kCalloutPosition{190.0f, -505.0f};  // from the top-left corner
inline constexpr Vec2 kCalloutSize{300.0f, 110.0f};
inline constexpr Vec2 kProgressPosition{0.0f, -130.0f};  // from the top edge's middle
inline constexpr Vec2 kProgressSize{280.0f, 120.0f};
inline constexpr Vec2 kDuelPosition{190.0f, 130.0f};  // from the bottom-left corner
inline constexpr Vec2 kDuelSize{300.0f, 120.0f};
inline constexpr int kStrikePips = 6;

}  // namespace scene::tuning
