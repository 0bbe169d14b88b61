// ThreatMarkers: arrows at the screen's edge towards every enemy that can hurt the captain and
// stands outside the picture, flashing when it fires.
//
// Contract
// - One instance in the scene. It only watches: it reads the played level's ships and boats, the
//   free soldiers of the town, the battle flags, the shown camera's state (CameraRig) and the
//   canvas size, and it drives its own interface elements. It writes no game state, draws from
//   no game random stream, logs nothing and starts no tween.
// - Threats, while a battle is on at sea (startGame, not endLevel, not halted, the captain alive,
//   the main camera shown):
//   - Gun: a ship of the played level, not dead, with a live soldier and an active EnemyCannon;
//     its point is kShipRise above the ship's origin, mid-deck.
//   - Boat: a boat of the played level, not dead, carrying a live soldier; kBoatRise above it.
//   - Runner: a free soldier (Spawner::enemyList), live and active, not yet on the vehicle;
//     kRunnerRise above his feet.
// - A threat whose point, projected with the rig's state onto the canvas (Canvas::referenceSize,
//   read each frame), lies inside the canvas by kOnScreenMargin is on screen and gets no marker.
//   Any other gets one, up to kMarkers, the most urgent first (a gun that just fired, then guns,
//   boats, runners, nearer before farther).
// - A marker is a round badge with the threat's icon and an arrow pointing at it. It sits where
//   the threat's projection, clamped into the canvas shrunk by kEdgeMargin and kept below
//   kTopClear (the level, money and hit-point panels), lies; a threat behind the camera is placed
//   along its direction from the canvas centre. A marker that would cover one placed before it
//   slides along its edge by kSpacing; its arrow points from where it ends up. A threat that would
//   stand within kSpacing of a marker of its kind, neither of them flashing, joins that marker,
//   whose count shows how many it stands for (one digit, "+" past nine). A marker also slides off
//   the shown elements of keepClear (the praise and the multi-kill call-out), whose words matter
//   more for the moment they stand.
// - A gun's shot (a play of one of its cannons' muzzle effects) flashes its marker for
//   kFlashSeconds and pulses its size (no pulse with reduce motion).
// - It runs once a frame right after the camera rig's update (runAfterCamera), so that the
//   markers follow the camera of the frame that is drawn.
// - Steady frames allocate nothing once its lists have grown to the level's size.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/view.h"

namespace platform {
class Canvas;
class Image;
class Label;
class Node;
class RectElement;
struct Sprite;
}  // namespace platform

namespace game {

class Spawner;
class UIManager;

class ThreatMarkers : public platform::Component {
 public:
  enum class Kind : uint8_t { Gun, Boat, Runner };
  static constexpr size_t kMarkers = 6;
  static constexpr size_t kExpectedThreats = 256;  // ships, boats and runners of a crowded battle
  static constexpr size_t kArrowSteps = 16;        // arrow sprites, one per 22.5 degrees
  static constexpr float kFlashSeconds = 0.45f;
  static constexpr float kPulse = 0.35f;           // extra size at a shot
  static constexpr float kOnScreenMargin = 40.0f;  // canvas pixels
  static constexpr float kEdgeMargin = 96.0f;      // a marker's centre from the canvas edge
  static constexpr float kTopClear = 330.0f;       // from the canvas top: the panels' band
  static constexpr float kShipRise = 1.5f;
  static constexpr float kBoatRise = 0.5f;
  static constexpr float kRunnerRise = 1.0f;
  static constexpr float kArrowDistance = 72.0f;  // arrow centre from the badge centre
  static constexpr float kSpacing = 118.0f;       // between two markers' centres on one edge

  struct Marker {
    platform::Node* node = nullptr;  // the badge's node; the icon and the arrow are children
    platform::RectElement* rect = nullptr;
    platform::Image* badge = nullptr;
    platform::Image* icon = nullptr;
    platform::RectElement* arrowRect = nullptr;
    platform::Image* arrow = nullptr;
    platform::Node* countTag = nullptr;  // shown from two threats on; holds the count's label
    platform::Label* count = nullptr;
  };

  // --- authored references (filled in by the scene) ---
  Spawner* spawner = nullptr;
  UIManager* uiManager = nullptr;
  platform::Canvas* canvas = nullptr;
  std::array<Marker, kMarkers> markers{};
  std::array<const platform::RectElement*, 2> keepClear{};
  std::array<std::shared_ptr<const platform::Sprite>, 3> icons{};             // by Kind
  std::array<std::shared_ptr<const platform::Sprite>, kArrowSteps> arrows{};  // 0 = right, ccw
  platform::Vec4 threatColour{0.86f, 0.2f, 0.16f, 1.0f};
  platform::Vec4 flashColour{1.0f, 0.9f, 0.45f, 1.0f};

  void onBegin() override;
  /// The frame's work, after the camera is placed.
  void afterCamera();

  // --- what is shown, for tests and the curious ---
  struct Threat {
    const platform::Node* target = nullptr;  // the ship's, boat's or soldier's node
    Kind kind = Kind::Gun;
    platform::Vec3 at{0.0f};
    bool onScreen = false;
    int marker = -1;  // index into markers (shared by a group), -1 when it has none
    float flash = 0.0f;
    platform::ViewPoint view{};  // where the camera puts `at`
  };
  /// This frame's threats.
  const std::vector<Threat>& threats() const { return threats_; }
  /// The threat that leads marker i (the most urgent of its group), or nullptr when it is hidden.
  const Threat* markedBy(size_t i) const;
  /// How many threats marker i stands for (0 when it is hidden).
  int countOf(size_t i) const { return i < kMarkers ? counts_[i] : 0; }

 private:
  struct Memory {  // what is kept of a threat from frame to frame
    uint64_t id = 0;
    uint64_t shots = 0;
    float flash = 0.0f;
    bool seen = false;
  };

  void collect();
  void addGun(platform::Node& shipNode);
  void addThreat(const platform::Node& target, Kind kind, const platform::Vec3& at, uint64_t shots);
  void place(float dt);
  void hideAll();
  platform::Vec2 apart(platform::Vec2 at, size_t k, const platform::Vec2& lo,
                       const platform::Vec2& hi) const;

  std::vector<Threat> threats_;
  std::vector<Memory> memory_;
  std::vector<size_t> order_;
  std::array<platform::Vec2, kMarkers> placed_{};  // where each marker stands
  std::array<platform::Vec2, kMarkers> wanted_{};  // where it would have stood, before sliding
  std::array<int, kMarkers> counts_{};
  std::array<int, kMarkers> shownThreat_{-1, -1, -1, -1, -1, -1};
};

}  // namespace game
