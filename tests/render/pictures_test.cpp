// Every kind of thing the renderer draws, each in a small world of its own, drawn offscreen and
// checked by regions of the picture: the colour is there where the thing stands, and absent where
// it does not. The things are made by the scene's own builders (figures, effects, the sea, the
// interface), so the pictures show what the game shows; each frame must also raise no GL error.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/hud.h"
#include "core/reload_gauge.h"
#include "core/threat_markers.h"
#include "core/ui_manager.h"
#include "platform/engine/animator.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/input.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/water_footprint.h"
#include "platform/engine/world.h"
#include "platform/physics/trajectory_preview.h"
#include "platform/system/png.h"
#include "render/offscreen.h"
#include "render/pose.h"
#include "render/renderer.h"
#include "render/shared_renderer.h"
#include "scene/builders.h"
#include "scene/tuning.h"

namespace render {
namespace {

using platform::Material;
using platform::MeshRenderer;
using platform::MeshShape;
using platform::Node;
using platform::Rect;
using platform::Vec2;
using platform::Vec3;
using platform::Vec4;
namespace t = scene::tuning;

// Small pictures keep the suite quick; the canvas ones are larger, so a button's lip (14 canvas
// pixels) still covers a few.
constexpr int kW = 270;
constexpr int kH = 480;
constexpr int kCanvasW = 540;
constexpr int kCanvasH = 960;

struct Rgb {
  float r = 0, g = 0, b = 0;
  float brightness() const { return (r + g + b) / 3.0f; }
};
using Colour = std::function<bool(const Rgb&)>;

// A rectangle of the picture, pixels from the top-left, max exclusive.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int area() const { return std::max(0, x1 - x0) * std::max(0, y1 - y0); }
};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;

  Rgb at(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
  }
  PixelBox clip(PixelBox b) const {
    return {std::max(b.x0, 0), std::max(b.y0, 0), std::min(b.x1, width), std::min(b.y1, height)};
  }
  int count(PixelBox b, const Colour& is) const {
    b = clip(b);
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x) n += is(at(x, y)) ? 1 : 0;
    return n;
  }
  Rgb mean(PixelBox b) const {
    b = clip(b);
    Rgb sum;
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x) {
        const Rgb c = at(x, y);
        sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        ++n;
      }
    return n ? Rgb{sum.r / n, sum.g / n, sum.b / n} : Rgb{};
  }
  /// Pixels of the box where the two pictures differ by more than `by` in some channel.
  int differing(const Picture& other, PixelBox b, float by = 0.08f) const {
    b = clip(b);
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x) {
        const Rgb p = at(x, y), q = other.at(x, y);
        n += std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) > by;
      }
    return n;
  }
};

// The colours the tests paint things in, and the tests of them. Shading scales a colour by about
// 0.3 to 1.1, so each test is of hue, not of value.
const Vec4 kYellow{1.0f, 0.9f, 0.1f, 1.0f};
const Vec4 kMagenta{0.9f, 0.1f, 0.9f, 1.0f};
const Vec4 kRed{0.85f, 0.1f, 0.1f, 1.0f};
const Vec4 kGreen{0.1f, 0.7f, 0.15f, 1.0f};
const Vec4 kBlue{0.1f, 0.2f, 0.8f, 1.0f};

bool yellow(const Rgb& c) { return c.r > 0.25f && c.g > 0.22f && c.b < 0.45f * std::min(c.r, c.g); }
bool magenta(const Rgb& c) {
  return c.r > 0.25f && c.b > 0.25f && c.g < 0.45f * std::min(c.r, c.b);
}
bool red(const Rgb& c) { return c.r > 0.25f && c.g < 0.4f * c.r && c.b < 0.4f * c.r; }
bool green(const Rgb& c) { return c.g > 0.25f && c.r < 0.5f * c.g && c.b < 0.5f * c.g; }
bool pale(const Rgb& c) { return std::min({c.r, c.g, c.b}) > 0.75f; }

std::shared_ptr<const Material> material(const Vec4& colour) {
  return std::make_shared<const Material>(Material{"test", colour});
}

class Pictures : public WithSharedRenderer<::testing::Test> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(renderer_);
    game::resetGameState();
    world = std::make_unique<platform::World>();
  }
  void TearDown() override {
    world.reset();
    game::resetGameState();
  }

  Picture shot(int width = kW, int height = kH, const DrawOptions& options = {}) {
    Picture p{width, height, {}};
    std::string error;
    EXPECT_TRUE(renderer_->render(*world, width, height, p.rgba, &error, options)) << error;
    p.rgba.resize(static_cast<size_t>(width * height * 4));
    // BROADSIDE_TEST_PICTURES=DIR keeps every picture, to look at what a test saw.
    if (const char* dir = std::getenv("BROADSIDE_TEST_PICTURES"); dir && *dir) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string name = std::string(info->test_suite_name()) + "." + info->name() + "-" +
                         std::to_string(shots_++) + ".png";
      std::replace(name.begin(), name.end(), '/', '_');
      platform::writePng(std::filesystem::path(dir) / name, width, height, p.rgba, nullptr);
    }
    return p;
  }

  /// The camera the pictures are drawn from: at eye, looking at target.
  void lookFrom(const Vec3& eye, const Vec3& target, float fieldOfView = 60.0f) {
    Node& n = world->createNode("Camera");
    n.setPosition(eye);
    n.lookAt(target);
    n.addComponent<platform::VirtualCamera>().fieldOfView = fieldOfView;
    world->tick(0.0f);
  }

  /// Where a box of the world lands in a picture: the bounds of its corners' projections.
  PixelBox boxOf(const Vec3& min, const Vec3& max, int width = kW, int height = kH) const {
    const platform::CameraState camera = cameraOf(*world);
    PixelBox b{width, height, 0, 0};
    for (int i = 0; i < 8; ++i) {
      const Vec3 p(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z);
      const auto at = projectToPicture(camera, p, width, height);
      if (!at) continue;
      b.x0 = std::min(b.x0, static_cast<int>(std::floor(at->x)));
      b.y0 = std::min(b.y0, static_cast<int>(std::floor(at->y)));
      b.x1 = std::max(b.x1, static_cast<int>(std::ceil(at->x)));
      b.y1 = std::max(b.y1, static_cast<int>(std::ceil(at->y)));
    }
    return b;
  }

  /// A rect of the canvas (1080 x 1920, y up) in a picture (y down), by fractions of the rect.
  static PixelBox canvasBox(const Rect& r, float fx0 = 0, float fy0 = 0, float fx1 = 1,
                            float fy1 = 1, int width = kCanvasW, int height = kCanvasH) {
    const float sx = width / 1080.0f, sy = height / 1920.0f;
    const Vec2 s = r.size();
    const float x0 = r.min.x + s.x * fx0, x1 = r.min.x + s.x * fx1;
    const float yLow = r.min.y + s.y * fy0, yHigh = r.min.y + s.y * fy1;
    return {
        static_cast<int>(std::lround(x0 * sx)), static_cast<int>(std::lround((1920 - yHigh) * sy)),
        static_cast<int>(std::lround(x1 * sx)), static_cast<int>(std::lround((1920 - yLow) * sy))};
  }

  std::unique_ptr<platform::World> world;
  int shots_ = 0;
};

// --- figures ---

enum class View { Front, Side };  // looking at the figure's face, or at its right side
enum class Part { ArmR, ArmL, Torso, Legs };

struct PoseCase {
  const char* state;
  float fraction;  // of the clip's length
  View view;
  Part part;
  Vec3 min, max;          // where that part stands, in the figure's space (feet at the origin)
  const char* elsewhere;  // a state whose pose has nothing of the part there
};

void PrintTo(const PoseCase& c, std::ostream* os) { *os << c.state << " at " << c.fraction; }

class FigurePoses : public Pictures, public ::testing::WithParamInterface<PoseCase> {
 protected:
  /// A figure as the scene builds one, in the captain's clips, coat red and trousers green, its
  /// right arm repainted yellow and its left magenta, posed `seconds` into `state`.
  Picture posed(const char* state, float fraction, View view) {
    world = std::make_unique<platform::World>();
    const auto palette = scene::makePalette();
    const scene::FigureClips clips = scene::makeFigureClips();
    Node& root = world->createNode("Stage");
    Node& figure = scene::buildPosingFigure(
        *world, root, "Figure", *palette, {material(kRed), material(kGreen), material(kBlue), 0, 1},
        clips.captain, state);
    figure.findChild("ArmR")->getComponent<MeshRenderer>()->setMaterial(material(kYellow));
    figure.findChild("ArmL")->getComponent<MeshRenderer>()->setMaterial(material(kMagenta));
    const auto* animator = figure.getComponent<platform::Animator>();
    const platform::AnimationClip* clip = currentClip(*animator);
    EXPECT_NE(clip, nullptr) << state;
    const float seconds = clip ? clip->length * fraction : 0.0f;
    lookFrom(view == View::Front ? Vec3(0.0f, 1.1f, 4.2f) : Vec3(4.2f, 1.1f, 0.0f),
             Vec3(0.0f, 1.1f, 0.0f));
    world->tick(seconds);
    EXPECT_EQ(animator->currentState(), state);
    EXPECT_NEAR(animator->time(), std::min(seconds, clip ? clip->length : 0.0f), 1e-4f);
    return shot();
  }
};

Colour colourOf(Part part) {
  switch (part) {
    case Part::ArmR:
      return yellow;
    case Part::ArmL:
      return magenta;
    case Part::Torso:
      return red;
    case Part::Legs:
      return green;
  }
  return red;
}

TEST_P(FigurePoses, EachPartStandsWhereThePoseSays) {
  const PoseCase& c = GetParam();
  const Picture pose = posed(c.state, c.fraction, c.view);
  const PixelBox where = boxOf(c.min, c.max);
  ASSERT_GT(where.area(), 100) << "the region is out of the picture";
  const Colour is = colourOf(c.part);
  EXPECT_GT(pose.count(where, is), 15) << "nothing of the part where " << c.state << " puts it";
  const Picture other = posed(c.elsewhere, 0.25f, c.view);
  EXPECT_LE(other.count(where, is), 2) << c.elsewhere << " has the part there too";
  // The whole figure is drawn in either pose: coat, trousers and both arms.
  for (const Colour& part : {Colour(red), Colour(green), Colour(yellow)})
    EXPECT_GT(pose.count({0, 0, kW, kH}, part) + other.count({0, 0, kW, kH}, part), 30);
}

// Regions worked out from the poses: a shoulder at (±0.33, 1.345), arms 0.62 long; falls tilt
// the body 85 degrees about the feet.
// clang-format off
INSTANTIATE_TEST_SUITE_P(EveryState, FigurePoses, ::testing::Values(
    //       state    clip    view         part        where: min                 max          not in
    PoseCase{"idle",   0.25f, View::Front, Part::ArmR,  {0.25f, 0.8f, -0.2f},   {0.45f, 1.15f, 0.2f},  "hang"},
    PoseCase{"sit",    0.0f,  View::Side,  Part::Legs,  {-0.3f, 0.05f, 0.35f},  {0.3f, 0.6f, 0.95f},   "idle"},
    PoseCase{"lift",   0.35f, View::Side,  Part::ArmR,  {0.2f, 1.15f, 0.3f},    {0.5f, 1.6f, 0.8f},    "idle"},
    PoseCase{"sword",  0.7f,  View::Front, Part::ArmR,  {0.2f, 1.6f, -0.3f},    {0.55f, 2.1f, 0.3f},   "idle"},
    PoseCase{"run",    0.25f, View::Side,  Part::ArmR,  {0.2f, 0.55f, 0.45f},   {0.5f, 1.15f, 0.95f},  "idle"},
    PoseCase{"walk",   0.25f, View::Side,  Part::ArmR,  {0.2f, 0.75f, 0.13f},   {0.5f, 1.2f, 0.5f},    "idle"},
    PoseCase{"jump",   0.55f, View::Front, Part::ArmR,  {0.2f, 1.55f, -0.5f},   {0.7f, 2.2f, 0.5f},    "idle"},
    PoseCase{"fall1",  1.0f,  View::Side,  Part::Torso, {-0.3f, -0.2f, -1.4f},  {0.3f, 0.5f, -0.6f},   "idle"},
    PoseCase{"fall2",  1.0f,  View::Side,  Part::Torso, {-0.3f, -0.2f, 0.6f},   {0.3f, 0.5f, 1.4f},    "idle"},
    PoseCase{"fall3",  1.0f,  View::Front, Part::Torso, {-1.4f, -0.2f, -0.3f},  {-0.6f, 0.5f, 0.3f},   "idle"},
    PoseCase{"fall4",  1.0f,  View::Front, Part::Torso, {0.6f, -0.2f, -0.3f},   {1.4f, 0.5f, 0.3f},    "idle"},
    PoseCase{"taunt1", 0.5f,  View::Front, Part::ArmR,  {0.35f, 1.45f, -0.3f},  {0.8f, 2.0f, 0.3f},    "idle"},
    PoseCase{"taunt2", 0.5f,  View::Front, Part::ArmR,  {0.2f, 1.55f, -0.3f},   {0.5f, 2.1f, 0.4f},    "idle"},
    PoseCase{"taunt3", 0.5f,  View::Front, Part::ArmR,  {0.5f, 1.15f, -0.3f},   {1.0f, 1.55f, 0.3f},   "idle"},
    PoseCase{"taunt4", 0.125f, View::Side, Part::ArmR,  {0.2f, 0.5f, 0.8f},     {0.6f, 1.2f, 1.3f},    "idle"},
    PoseCase{"wave",   0.25f, View::Front, Part::ArmR,  {0.35f, 1.45f, -0.3f},  {0.85f, 2.0f, 0.3f},   "idle"},
    PoseCase{"dance1", 0.5f,  View::Front, Part::ArmR,  {0.5f, 1.35f, -0.3f},   {0.95f, 1.8f, 0.3f},   "idle"},
    PoseCase{"dance2", 0.25f, View::Side,  Part::ArmL,  {-0.8f, 1.1f, 0.3f},    {-0.2f, 1.6f, 0.75f},  "idle"},
    PoseCase{"dance3", 0.25f, View::Side,  Part::ArmR,  {-0.3f, 1.0f, -1.0f},   {0.3f, 1.5f, -0.45f},  "idle"},
    PoseCase{"dance4", 0.5f,  View::Front, Part::ArmR,  {0.2f, 1.6f, -0.3f},    {0.55f, 2.1f, 0.3f},   "idle"},
    PoseCase{"hang",   0.5f,  View::Front, Part::ArmR,  {0.2f, 1.6f, -0.3f},    {0.55f, 2.1f, 0.3f},   "idle"}),
    [](const auto& info) { return std::string(info.param.state); });
// clang-format on

// The sword is held in the right hand: at rest it juts forward at the hip; in the wind-up it lies
// over the head, pointing back.
TEST_F(Pictures, TheSwordTurnsWithTheRightArm) {
  const auto palette = scene::makePalette();
  const scene::FigureClips clips = scene::makeFigureClips();
  const auto swordAt = [&](const char* state, float fraction) {
    world = std::make_unique<platform::World>();
    Node& figure = scene::buildPosingFigure(
        *world, world->createNode("Stage"), "Figure", *palette,
        {material(kRed), material(kGreen), material(kBlue), 0, 1}, clips.captain, state);
    Node* sword = figure.findChild("Sword");
    EXPECT_NE(sword, nullptr);
    sword->setActive(true);
    sword->getComponent<MeshRenderer>()->setMaterial(material(kMagenta));
    lookFrom({4.2f, 1.1f, 0.0f}, {0.0f, 1.1f, 0.0f});
    world->tick(currentClip(*figure.getComponent<platform::Animator>())->length * fraction);
    return shot();
  };
  const Picture raised = swordAt("sword", 0.7f);
  const Picture rest = swordAt("idle", 0.25f);
  const PixelBox overhead = boxOf({0.2f, 1.75f, -0.9f}, {0.5f, 2.15f, 0.2f});
  const PixelBox hip = boxOf({0.2f, 0.7f, 0.15f}, {0.5f, 1.0f, 0.9f});
  EXPECT_GT(raised.count(overhead, magenta), 10);
  EXPECT_LE(raised.count(hip, magenta), 2);
  EXPECT_GT(rest.count(hip, magenta), 10);
  EXPECT_LE(rest.count(overhead, magenta), 2);
}

// --- meshes and the sea ---

TEST_F(Pictures, AnOpaqueMeshCoversItsPlaceAndNothingElse) {
  Node& box = world->createNode("Box");
  box.addComponent<MeshRenderer>(MeshShape::Box, Vec3(1.5f), material(kRed));
  lookFrom({0.0f, 0.5f, -6.0f}, {0.0f, 0.0f, 0.0f});
  const Picture p = shot();
  const PixelBox inside = boxOf({-0.5f, -0.5f, -0.75f}, {0.5f, 0.5f, -0.75f});
  EXPECT_GT(p.count(inside, red), inside.area() * 95 / 100);
  EXPECT_EQ(p.count({0, 0, kW / 4, kH}, red), 0);
  EXPECT_EQ(p.count({kW * 3 / 4, 0, kW, kH}, red), 0);
}

TEST_F(Pictures, ASeeThroughMeshShowsWhatLiesBehindIt) {
  world->createNode("Wall").addComponent<MeshRenderer>(MeshShape::Box, Vec3(3.0f, 3.0f, 0.2f),
                                                       material(kRed));
  Node& glass = world->createNode("Glass");
  glass.setPosition({-0.75f, 0.0f, -1.5f});
  glass.addComponent<MeshRenderer>(MeshShape::Box, Vec3(1.5f, 1.5f, 0.1f),
                                   material({0.1f, 0.2f, 0.9f, 0.5f}));
  lookFrom({0.0f, 0.0f, -7.0f}, {0.0f, 0.0f, 0.0f});
  const Picture p = shot();
  const Rgb through = p.mean(boxOf({-1.2f, -0.4f, -1.5f}, {-0.3f, 0.4f, -1.5f}));
  const Rgb wall = p.mean(boxOf({0.4f, -0.4f, -0.1f}, {1.2f, 0.4f, -0.1f}));
  EXPECT_TRUE(red(wall));
  // Half the glass's blue over half the wall's red: both show.
  EXPECT_GT(through.r, 0.15f);
  EXPECT_GT(through.b, wall.b + 0.15f);
  EXPECT_LT(through.r, wall.r - 0.1f);
}

TEST_F(Pictures, TheSeaIsMovingWaterAndTheOpenSeaLiesAtItsHeight) {
  const auto palette = scene::makePalette();
  Node& sea = world->createNode("Sea");
  sea.setPosition({0.0f, t::kWaterHeight, 0.0f});
  sea.addComponent<MeshRenderer>(MeshShape::Plane, Vec3(30.0f, 0.0f, 30.0f), palette->sea);
  lookFrom({0.0f, 3.0f, -12.0f}, {0.0f, t::kWaterHeight, 0.0f});
  const PixelBox onSea = boxOf({-4.0f, t::kWaterHeight, -4.0f}, {4.0f, t::kWaterHeight, 4.0f});
  const Picture now = shot();
  const Rgb water = now.mean(onSea);
  EXPECT_GT(water.b, water.r + 0.15f);
  // The facets move with the clock: the same place half a second later looks different.
  world->tick(0.5f);
  EXPECT_GT(shot().differing(now, onSea, 0.0f), onSea.area() / 4);

  // Beyond the planes the open sea is painted at the sea's height: from just above it the lower
  // half of the view is water, and with the sea raised over the camera it is sky.
  world = std::make_unique<platform::World>();
  Node& far = world->createNode("Sea");
  far.setPosition({0.0f, t::kWaterHeight, -60.0f});  // behind the camera
  far.addComponent<MeshRenderer>(MeshShape::Plane, Vec3(10.0f, 0.0f, 10.0f), palette->sea);
  lookFrom({0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 10.0f});
  const PixelBox below{0, kH * 3 / 4, kW, kH};
  const Rgb open = shot().mean(below);
  far.setPosition({0.0f, 1.0f, -60.0f});
  const Rgb sky = shot().mean(below);
  EXPECT_GT(open.b, open.r + 0.15f);
  EXPECT_GT(sky.brightness(), open.brightness() + 0.2f);
}

// --- effects and the aiming line ---

// What an effect does to the sea behind it: warms it (flames, flashes, red confetti) or lightens it
// (smoke, spray).
enum class Shift { Warmer, Lighter };

struct EffectCase {
  const char* kind;
  Vec4 colour;
  float size, duration;
  bool loop;
  float age;
  Shift shift;
};

void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.kind; }

class Effects : public Pictures, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(Effects, APlayingEffectShowsWhereItIsAndNowhereElse) {
  const EffectCase& c = GetParam();
  Node& stage = world->createNode("Stage");
  auto& fx =
      scene::addEffect(*world, stage, "Effect", c.kind, c.colour, c.size, c.duration, c.loop);
  lookFrom({0.0f, 5.0f, -7.0f}, {0.0f, 0.0f, 0.0f});  // the sea behind it
  fx.play();
  world->tick(c.age);
  ASSERT_TRUE(fx.isPlaying());
  ASSERT_NEAR(fx.age(), c.age, 1e-4f);
  const Picture playing = shot();
  fx.stop();
  const Picture stopped = shot();
  const float r = c.size;
  const PixelBox around = boxOf({-r, -r, -r}, {r, r + c.size, r});
  // Its own colour where it stands.
  int shifted = 0;
  const PixelBox b = playing.clip(around);
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) {
      const Rgb p = playing.at(x, y), q = stopped.at(x, y);
      shifted += c.shift == Shift::Warmer ? (p.r - p.b) - (q.r - q.b) > 0.25f
                                          : p.brightness() > q.brightness() + 0.15f;
    }
  EXPECT_GT(shifted, 30) << "nothing of the effect's colour where it is";
  // Far off to the side of it nothing changes.
  EXPECT_EQ(playing.differing(stopped, {0, 0, around.x0 - 10, kH}), 0);
  EXPECT_EQ(playing.differing(stopped, {around.x1 + 10, 0, kW, kH}), 0);
}

using Fx = platform::ParticleEffect;
// clang-format off
INSTANTIATE_TEST_SUITE_P(EveryKind, Effects, ::testing::Values(
    EffectCase{Fx::kExplosion,   {1.0f, 0.55f, 0.15f, 1.0f}, t::kShipExplosionSize, t::kShipExplosionDuration, false, 0.2f,  Shift::Warmer},
    EffectCase{Fx::kSplash,      {0.8f, 0.9f, 1.0f, 0.9f},   t::kSplashSize,        t::kSplashDuration,        false, 0.2f,  Shift::Lighter},
    EffectCase{Fx::kConfetti,    {0.95f, 0.25f, 0.3f, 1.0f}, t::kConfettiSize,      t::kConfettiDuration,      false, 0.5f,  Shift::Warmer},
    EffectCase{Fx::kSmoke,       {0.85f, 0.85f, 0.85f, 0.8f}, t::kSmokeSize,        t::kSmokeDuration,         false, 0.3f,  Shift::Lighter},
    EffectCase{Fx::kMuzzleFlash, {1.0f, 0.8f, 0.3f, 1.0f},   t::kMuzzleFlashSize,   t::kMuzzleFlashDuration,   false, 0.05f, Shift::Warmer},
    EffectCase{Fx::kFire,        {1.0f, 0.45f, 0.1f, 1.0f},  t::kFireSize,          t::kFireLoopDuration,      true,  0.5f,  Shift::Warmer}),
    [](const auto& info) { return std::string(info.param.kind); });
// clang-format on

TEST_F(Pictures, TheAimingLineFollowsThePredictedPath) {
  Node& ball = world->createNode("Ball");
  auto& preview = ball.addComponent<platform::TrajectoryPreview>();
  lookFrom({8.0f, 6.0f, 4.0f}, {0.0f, 1.0f, 5.0f});
  preview.predict(Vec3(0.0f), {0.0f, 7.0f, 9.0f}, {0.0f, -9.81f, 0.0f}, 0.0f);
  preview.show();
  ASSERT_TRUE(preview.visible());
  const Picture line = shot();
  preview.hide();
  const Picture none = shot();
  const platform::CameraState camera = cameraOf(*world);
  int samples = 0, on = 0, off = 0, hidden = 0;
  const auto& path = preview.path();
  for (size_t i = 2; i + 2 < path.size(); i += 2) {
    if (path[i].y < 0.2f) continue;
    const auto at = projectToPicture(camera, path[i], kW, kH);
    const auto above = projectToPicture(camera, path[i] + Vec3(0.0f, 0.6f, 0.0f), kW, kH);
    if (!at || !above || at->x < 5 || at->y < 5 || at->x > kW - 5 || at->y > kH - 5) continue;
    const int x = static_cast<int>(at->x), y = static_cast<int>(at->y);
    const PixelBox near{x - 4, y - 4, x + 5, y + 5};  // a dash or the next one
    const int ax = static_cast<int>(above->x), ay = static_cast<int>(above->y);
    ++samples;
    on += line.count(near, pale) > 0;
    hidden += none.count(near, pale) > 0;
    off += line.count({ax - 1, ay - 1, ax + 2, ay + 2}, pale) > 0;
  }
  ASSERT_GT(samples, 8);
  EXPECT_GE(on, samples * 9 / 10);
  EXPECT_EQ(hidden, 0);
  EXPECT_EQ(off, 0);
}

// The aiming line ends in a ring on the water, and stays in sight where a figure stands in front
// of it.
TEST_F(Pictures, TheAimingLineEndsInARingAndShowsThroughWhatStandsInFrontOfIt) {
  const auto palette = scene::makePalette();
  constexpr float kSea = platform::TrajectoryPreview::kWaterHeight;
  Node& sea = world->createNode("Sea");
  sea.setPosition({0.0f, kSea, 0.0f});
  sea.addComponent<MeshRenderer>(MeshShape::Plane, Vec3(60.0f, 0.0f, 60.0f), palette->sea);
  Node& ball = world->createNode("Ball");
  auto& preview = ball.addComponent<platform::TrajectoryPreview>();
  preview.predict(Vec3(0.0f), {0.0f, 5.0f, 7.0f}, {0.0f, -9.81f, 0.0f}, 0.0f);
  const Vec3 end = preview.path().back();
  ASSERT_NEAR(end.y, kSea, 1e-3f);
  // Behind the ball's start, looking along its flight: a wall stands over the first stretch.
  lookFrom({0.0f, 2.0f, -6.0f}, {0.0f, -1.0f, 6.0f});
  Node& wall = world->createNode("Wall");
  wall.setPosition({0.0f, 0.8f, -3.0f});
  wall.addComponent<MeshRenderer>(MeshShape::Box, Vec3(1.2f, 0.8f, 0.2f), material(kRed));
  preview.show();
  const Picture aiming = shot();
  preview.hide();
  const Picture none = shot();

  const auto ringAt = projectToPicture(cameraOf(*world), end, kW, kH);
  ASSERT_TRUE(ringAt);
  const auto ring = boxOf(end - Vec3(1.3f, 0.0f, 1.3f), end + Vec3(1.3f, 0.0f, 1.3f));
  ASSERT_GT(ring.area(), 40);
  EXPECT_GT(aiming.count(ring, yellow), ring.area() / 10);
  EXPECT_EQ(none.count(ring, yellow), 0);

  // Where the wall covers the line's first metres, the line shows over it, a little fainter.
  int covered = 0, shown = 0;
  for (const Vec3& q : preview.path()) {
    const auto at = projectToPicture(cameraOf(*world), q, kW, kH);
    if (!at) continue;
    const int x = static_cast<int>(at->x), y = static_cast<int>(at->y);
    const PixelBox near{x - 3, y - 3, x + 4, y + 4};
    if (none.count(near, red) < near.area()) continue;  // not behind the wall
    ++covered;
    shown += aiming.differing(none, near, 0.2f) > 0;
  }
  ASSERT_GT(covered, 3);
  EXPECT_GE(shown, covered * 8 / 10);
}

// Hulls and figures cast a soft shadow on what they stand on; a moving hull leaves a wake.
TEST_F(Pictures, HullsAndFiguresSitOnTheirShadows) {
  const auto palette = scene::makePalette();
  const scene::FigureClips clips = scene::makeFigureClips();
  Node& sea = world->createNode("Sea");
  sea.setPosition({0.0f, t::kWaterHeight, 0.0f});
  sea.addComponent<MeshRenderer>(MeshShape::Plane, Vec3(80.0f, 0.0f, 80.0f), palette->sea);
  // A footprint alone (no hull over it), so that its shadow is in plain view.
  Node& boat = world->createNode("Boat");
  boat.setPosition({-3.0f, t::kWaterHeight + 0.5f, 0.0f});
  boat.addComponent<platform::WaterFootprint>().halfSize = {1.0f, 2.0f};
  Node& deck = world->createNode("Deck");
  deck.setPosition({3.0f, 0.0f, 0.0f});
  deck.addComponent<MeshRenderer>(MeshShape::Box, Vec3(4.0f, 0.2f, 4.0f), material(kYellow))
      .setOffset({0.0f, -0.1f, 0.0f});
  scene::buildPosingFigure(*world, deck, "Figure", *palette,
                           {material(kRed), material(kGreen), material(kBlue), 0, 1}, clips.captain,
                           "idle");
  lookFrom({0.0f, 14.0f, -6.0f}, {0.0f, t::kWaterHeight, 0.0f});
  const Picture p = shot();

  const float w = t::kWaterHeight;
  const Rgb under = p.mean(boxOf({-3.4f, w, -0.8f}, {-2.6f, w, 0.8f}));
  const Rgb open = p.mean(boxOf({-7.0f, w, 5.0f}, {-6.0f, w, 6.0f}));
  EXPECT_LT(under.brightness(), open.brightness() * 0.8f);
  EXPECT_GT(under.b, under.r);  // still water, only darker
  // Round the figure's feet, the deck is darker than away from it.
  const Rgb feet = p.mean(boxOf({3.3f, 0.0f, -0.4f}, {3.45f, 0.0f, 0.4f}));
  const Rgb bare = p.mean(boxOf({4.3f, 0.0f, -1.5f}, {4.6f, 0.0f, -1.2f}));
  EXPECT_LT(feet.brightness(), bare.brightness() * 0.85f);

  // Rowed forward (+z) a few metres over a few frames, the boat leaves foam behind it.
  for (int i = 1; i <= 6; ++i) {
    boat.setPosition({-3.0f, t::kWaterHeight + 0.5f, 0.8f * i});
    world->tick(0.1f);
    shot();
  }
  // Behind its stern (now at z 2.8) and clear of its shadow, the water is lighter than open sea.
  const Rgb foam = shot().mean(boxOf({-3.6f, w, -1.0f}, {-2.4f, w, 1.4f}));
  EXPECT_GT(foam.brightness(), open.brightness() + 0.03f);
}

// A boat sunk beside the raft takes its shadow with it: the water over it is as light as the
// open sea, while a boat still afloat beside it keeps its own.
TEST_F(Pictures, ASunkBoatLeavesNoShadowOnTheWater) {
  const auto palette = scene::makePalette();
  Node& sea = world->createNode("Sea");
  sea.setPosition({0.0f, t::kWaterHeight, 0.0f});
  sea.addComponent<MeshRenderer>(MeshShape::Plane, Vec3(80.0f, 0.0f, 80.0f), palette->sea);
  // Footprints alone, at the heights a boat rows at and sinks to.
  Node& afloat = world->createNode("Afloat");
  afloat.setPosition({-3.0f, -2.2f, 0.0f});
  afloat.addComponent<platform::WaterFootprint>().halfSize = {1.0f, 2.0f};
  Node& sunk = world->createNode("Sunk");
  sunk.setPosition({3.0f, -4.0f, 0.0f});
  sunk.addComponent<platform::WaterFootprint>().halfSize = {1.0f, 2.0f};
  lookFrom({0.0f, 14.0f, -6.0f}, {0.0f, t::kWaterHeight, 0.0f});
  // The renderer is shared: foam it may keep from an earlier picture's hull has faded by now.
  shot();
  world->tick(2.5f);
  const Picture p = shot();

  const float w = t::kWaterHeight;
  const Rgb open = p.mean(boxOf({-1.0f, w, 5.0f}, {1.0f, w, 6.0f}));
  const Rgb underAfloat = p.mean(boxOf({-3.4f, w, -0.8f}, {-2.6f, w, 0.8f}));
  const Rgb overSunk = p.mean(boxOf({2.6f, w, -0.8f}, {3.4f, w, 0.8f}));
  EXPECT_LT(underAfloat.brightness(), open.brightness() * 0.8f);
  EXPECT_GT(overSunk.brightness(), open.brightness() * 0.95f);
}

// --- the canvas ---

// The game's own interface in a world of its own; its controller never starts (its node stays
// inactive), so nothing but the canvas is there.
class Canvas : public Pictures {
 protected:
  void SetUp() override {
    Pictures::SetUp();
    Node& host = world->createNode("UIManager");
    host.setActive(false);
    ui = &host.addComponent<game::UIManager>();
    hud = &host.addComponent<game::Hud>();
    scene::buildInterface(*world, *ui, *hud);
    lookFrom({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 10.0f});
  }
  Picture shot(const DrawOptions& options = {}) {
    return Pictures::shot(kCanvasW, kCanvasH, options);
  }
  static Rect rectOf(const Node& n) {
    return n.getComponent<platform::RectElement>()->canvasRect();
  }
  Node& node(const char* name) {
    Node* n = nullptr;
    for (Node* root : world->roots())
      if (root->name() == "Canvas") n = find(*root, name);
    EXPECT_NE(n, nullptr) << name;
    return *n;
  }
  static Node* find(Node& n, const char* name) {
    if (n.name() == name) return &n;
    for (Node* c : n.children())
      if (Node* f = find(*c, name)) return f;
    return nullptr;
  }

  game::UIManager* ui = nullptr;
  game::Hud* hud = nullptr;
};

bool orange(const Rgb& c) {
  return c.r > 0.45f && c.g > 0.2f && c.g < 0.8f * c.r && c.b < 0.5f * c.g;
}
bool greenKey(const Rgb& c) { return c.g > 0.25f && c.g > c.r + 0.15f && c.g > c.b + 0.15f; }
bool navy(const Rgb& c) { return c.brightness() < 0.3f && c.b > c.r; }

TEST_F(Canvas, APanelHasRoundCornersAndAFullScreenDimmerSquareOnes) {
  const Rect panel = rectOf(node("levelPanel"));
  const Picture p = shot();
  EXPECT_GT(p.count(canvasBox(panel, 0.05f, 0.3f, 0.2f, 0.7f), navy),
            canvasBox(panel, 0.05f, 0.3f, 0.2f, 0.7f).area() * 9 / 10);
  // The corner is cut round: the sky shows there.
  EXPECT_EQ(p.count(canvasBox(panel, 0.0f, 0.96f, 0.015f, 1.0f), navy), 0);

  // A full-screen dimmer covers the picture's very corners.
  const PixelBox corner{0, 0, 3, 3};
  const float before = p.mean(corner).brightness();
  ui->askChangeShipObj->setActive(true);
  const Picture dimmed = shot();
  EXPECT_LT(dimmed.mean(corner).brightness(), before * 0.6f);
  EXPECT_LT(dimmed.mean({kCanvasW - 3, kCanvasH - 3, kCanvasW, kCanvasH}).brightness(), 0.5f);
}

TEST_F(Canvas, AButtonIsARaisedKeyThatSinksWhilePressed) {
  Node& shop = *ui->shop1Btn;
  shop.setActive(true);
  const Rect r = rectOf(shop);
  const PixelBox lip = canvasBox(r, 0.3f, 0.0f, 0.7f, 0.05f);
  const PixelBox face = canvasBox(r, 0.3f, 0.78f, 0.7f, 0.86f);
  const PixelBox top = canvasBox(r, 0.3f, 0.97f, 0.7f, 1.0f);
  const Picture up = shot();
  EXPECT_GT(up.count(face, orange), face.area() * 9 / 10);
  EXPECT_GT(up.count(top, orange), top.area() * 8 / 10);
  EXPECT_LT(up.mean(lip).brightness(), up.mean(face).brightness() * 0.8f);
  EXPECT_GT(up.count(lip, orange), lip.area() / 2);

  // Held down, the face sinks onto the lip: the key's top edge shows what is behind it.
  auto& input = world->service<platform::PointerInput>();
  input.down(r.center());
  world->tick(0.0f);
  ASSERT_TRUE(input.isDown());
  const Picture down = shot();
  EXPECT_EQ(down.count(top, orange), 0);
  EXPECT_GT(down.mean(lip).brightness(), up.mean(lip).brightness() + 0.05f);
}

TEST_F(Canvas, AShopButtonsBackgroundIsItsKey) {
  Node& buy = *ui->buySwordBtn;
  buy.setActive(true);
  const Rect r = rectOf(buy);
  // Under the icon's column: the dark lip at the bottom, the light face above the icon.
  const PixelBox lip = canvasBox(r, 0.1f, 0.0f, 0.2f, 0.05f);
  const PixelBox face = canvasBox(r, 0.1f, 0.87f, 0.2f, 0.93f);
  const PixelBox top = canvasBox(r, 0.1f, 0.97f, 0.2f, 1.0f);
  const Picture p = shot();
  EXPECT_GT(p.count(face, greenKey), face.area() * 9 / 10);
  EXPECT_GT(p.count(top, greenKey), top.area() * 8 / 10);
  EXPECT_GT(p.count(lip, greenKey), lip.area() / 2);
  EXPECT_LT(p.mean(lip).brightness(), p.mean(face).brightness() * 0.8f);

  // Held down, the button's face sinks: its top edge shows what is behind it.
  auto& input = world->service<platform::PointerInput>();
  input.down(r.center());
  world->tick(0.0f);
  const Picture down = shot();
  EXPECT_EQ(down.count(top, greenKey), 0);
  EXPECT_GT(down.mean(lip).brightness(), p.mean(lip).brightness() + 0.05f);
}

TEST_F(Canvas, TheHandHintIsAPointingHand) {
  ui->hand->node().setActive(true);
  const Rect r = ui->hand->canvasRect();
  const auto skin = [](const Rgb& c) {
    return c.r > 0.8f && c.g > 0.7f && c.b > 0.5f && c.r > c.b;
  };
  const Picture p = shot();
  const PixelBox finger = canvasBox(r, 0.4f, 0.75f, 0.48f, 0.9f);
  const PixelBox palm = canvasBox(r, 0.45f, 0.1f, 0.7f, 0.4f);
  const PixelBox besideFinger = canvasBox(r, 0.72f, 0.75f, 0.95f, 0.95f);
  EXPECT_GT(p.count(finger, skin), finger.area() * 8 / 10);
  EXPECT_GT(p.count(palm, skin), palm.area() * 8 / 10);
  // A rect's corner, not a hand's: nothing of it beside the raised finger.
  EXPECT_EQ(p.count(besideFinger, skin), 0);
}

TEST_F(Canvas, ASpriteImageShowsItsTexture) {
  ui->successImg->sprite = ui->successTxtGood[0];
  ui->successImg->node().setActive(true);
  const PixelBox banner =
      canvasBox(ui->successImg->node().getComponent<platform::RectElement>()->canvasRect(), 0.05f,
                0.1f, 0.95f, 0.9f);
  const Picture p = shot();
  // The ribbon's green face and the dark outline round it.
  const auto ink = [](const Rgb& c) { return std::max({c.r, c.g, c.b}) < 0.25f; };
  EXPECT_GT(p.count(banner, greenKey), banner.area() / 4);
  EXPECT_GT(p.count(banner, ink), banner.area() / 40);
}

// The battle readouts on the same canvas: their controllers never start either, the tests place
// their elements by hand.
class Readouts : public Canvas {
 protected:
  void SetUp() override {
    Canvas::SetUp();
    Node& host = world->createNode("BattleReadouts");
    host.setActive(false);
    markers = &host.addComponent<game::ThreatMarkers>();
    gauge = &host.addComponent<game::ReloadGauge>();
    Node* canvas = nullptr;
    for (Node* root : world->roots())
      if (root->name() == "Canvas") canvas = root;
    ASSERT_NE(canvas, nullptr);
    scene::buildBattleReadouts(*world, *canvas, *markers, *gauge);
  }
  game::ThreatMarkers* markers = nullptr;
  game::ReloadGauge* gauge = nullptr;
};

bool threatRed(const Rgb& c) { return c.r > 0.5f && c.g < 0.45f * c.r && c.b < 0.45f * c.r; }

TEST_F(Readouts, AMarkerIsARedBadgeWithItsIconAndAnArrowOnTheSideItPointsTo) {
  auto& m = markers->markers[0];
  m.node->setActive(true);
  m.rect->setAnchoredPosition({540.0f, 960.0f});
  m.icon->sprite = markers->icons[0];
  // Pointing left: the arrow sprite of half a turn, left of the badge.
  m.arrow->sprite = markers->arrows[game::ThreatMarkers::kArrowSteps / 2];
  m.arrowRect->setAnchoredPosition({-game::ThreatMarkers::kArrowDistance, 0.0f});
  const Rect badge = rectOf(*m.node);
  const Picture p = shot();
  // The badge's red ring round a white icon.
  EXPECT_GT(p.count(canvasBox(badge, 0.05f, 0.3f, 0.15f, 0.7f), threatRed), 10);
  EXPECT_GT(p.count(canvasBox(badge, 0.3f, 0.3f, 0.7f, 0.7f), pale), 20);
  // The arrow stands beyond the badge's left edge and not beyond its right one.
  const Rect arrow = rectOf(m.arrowRect->node());
  EXPECT_GT(p.count(canvasBox(arrow, 0.0f, 0.3f, 0.45f, 0.7f), threatRed), 10);
  EXPECT_EQ(p.count(canvasBox(badge, 1.05f, 0.3f, 1.5f, 0.7f), threatRed), 0);
  // Another kind, another icon.
  m.icon->sprite = markers->icons[1];
  EXPECT_GT(shot().differing(p, canvasBox(badge, 0.2f, 0.2f, 0.8f, 0.8f)), 30);
}

TEST_F(Readouts, TheReloadRingFillsClockwiseFromTheTop) {
  gauge->ring->setActive(true);
  gauge->ringRect->setAnchoredPosition({540.0f, 960.0f});
  const auto loading = [](const Rgb& c) { return c.r > 0.6f && c.g > 0.4f && c.b < 0.5f * c.g; };
  const Rect r = rectOf(*gauge->ring);
  const PixelBox right = canvasBox(r, 0.85f, 0.4f, 1.0f, 0.6f);
  const PixelBox left = canvasBox(r, 0.0f, 0.4f, 0.15f, 0.6f);
  const PixelBox middle = canvasBox(r, 0.35f, 0.35f, 0.65f, 0.65f);
  gauge->fillImage->color = gauge->loadingColour;
  gauge->fillImage->sprite = gauge->fills[game::ReloadGauge::kFillSteps / 2];
  const Picture half = shot();
  EXPECT_GT(half.count(right, loading), 5);
  EXPECT_EQ(half.count(left, loading), 0);
  EXPECT_EQ(half.count(middle, loading), 0) << "a ring, not a disc";
  gauge->fillImage->sprite = gauge->fills.back();
  const Picture full = shot();
  EXPECT_GT(full.count(left, loading), 5);
  gauge->fillImage->sprite = gauge->fills.front();
  const Picture empty = shot();
  EXPECT_EQ(empty.count(right, loading), 0);
  EXPECT_EQ(empty.count(left, loading), 0);
  // The track shows where the fill has not come yet: darker than the sky beside the ring.
  EXPECT_LT(empty.mean(left).brightness(),
            empty.mean(canvasBox(r, -0.4f, 0.4f, -0.2f, 0.6f)).brightness());
}

TEST_F(Canvas, TextIsDrawnInItsLabelsColourAndNowhereElse) {
  ui->playResult->node().setActive(true);
  const Rect title = rectOf(node("playResultTitle"));
  const auto gold = [](const Rgb& c) { return c.r > 0.8f && c.g > 0.65f && c.b < 0.5f; };
  const Picture p = shot();
  EXPECT_GT(p.count(canvasBox(title, 0.0f, 0.4f, 1.0f, 0.6f), gold), 30);
  // Above the caption, inside the box: no gold.
  EXPECT_EQ(p.count(canvasBox(title, 0.0f, 1.05f, 1.0f, 1.4f), gold), 0);
  // A label's text changes the picture.
  ui->txtBanknoteInSuccess->setText("12345");
  const Picture more = shot();
  EXPECT_GT(more.differing(p, canvasBox(rectOf(ui->txtBanknoteInSuccess->node()))), 50);
}

TEST_F(Canvas, ThePauseOverlayDimsThePictureAndSaysPaused) {
  const Picture plain = shot();
  const Picture paused = shot({.pausedOverlay = true});
  const PixelBox sky{kCanvasW / 4, kCanvasH / 8, kCanvasW * 3 / 4, kCanvasH / 4};
  EXPECT_LT(paused.mean(sky).brightness(), plain.mean(sky).brightness() * 0.6f);
  // "Paused" across the middle, in white.
  const auto white = [](const Rgb& c) { return std::min({c.r, c.g, c.b}) > 0.9f; };
  const PixelBox words = canvasBox({{0.0f, 900.0f}, {1080.0f, 1100.0f}});
  EXPECT_GT(paused.count(words, white), 200);
  EXPECT_EQ(plain.count(words, white), 0);
}

// Paused over the battle, over the won battle's panel and over the lost battle's, on a 9:16
// screen and on a tall one with a notch: "Paused" and how to resume lie where no text, button or
// panel is, inside the safe rect, and the hint names what the player used last.
TEST_F(Canvas, ThePauseTextsKeepClearOfEveryPanelAndNameTheDevice) {
  auto* canvas = node("Canvas").getComponent<platform::Canvas>();
  ASSERT_NE(canvas, nullptr);
  node("levelPanel");  // the battle's HUD is up in every state
  struct Screen {
    Vec2 size;
    platform::Insets insets;
    int width, height;
  };
  const auto white = [](const Rgb& c) { return std::min({c.r, c.g, c.b}) > 0.9f; };
  for (const Screen& screen : {Screen{{1080.0f, 1920.0f}, {}, 540, 960},
                               Screen{{1080.0f, 2398.5f}, {0.0f, 0.0f, 110.0f, 60.0f}, 412, 915}}) {
    canvas->referenceSize = screen.size;
    canvas->safeInsets = screen.insets;
    for (const char* panel : {"", "playResult", "playContinue"}) {
      for (const ResumeHint hint : {ResumeHint::Keys, ResumeHint::Touch}) {
        SCOPED_TRACE(std::string(panel) + " at " + std::to_string(screen.width) + "x" +
                     std::to_string(screen.height));
        ui->playResult->node().setActive(std::string(panel) == "playResult");
        ui->playContinue->node().setActive(std::string(panel) == "playContinue");
        const Picture p = Pictures::shot(screen.width, screen.height,
                                         {.pausedOverlay = true, .resumeHint = hint});
        const auto drawn = renderer_->lastPause();
        ASSERT_TRUE(drawn.has_value());
        EXPECT_STREQ(drawn->hint, hint == ResumeHint::Touch ? "Tap to resume" : "Esc resumes");
        std::vector<CanvasPiece> pieces;
        shownPieces(node("Canvas"), pieces);
        ASSERT_GT(pieces.size(), 5u);
        const Rect safe = canvas->safeRect();
        for (const Rect& text : {drawn->layout.title, drawn->layout.hint}) {
          EXPECT_GE(text.min.y, safe.min.y);
          EXPECT_LE(text.max.y, safe.max.y);
          for (const CanvasPiece& piece : pieces)
            EXPECT_FALSE(text.min.x < piece.rect.max.x && piece.rect.min.x < text.max.x &&
                         text.min.y < piece.rect.max.y && piece.rect.min.y < text.max.y)
                << piece.node->name() << " lies under a pause text";
        }
        EXPECT_LT(drawn->layout.hint.max.y, drawn->layout.title.min.y) << "the hint is below";
        // The title is drawn where the layout says: white letters in its rect.
        const float sx = screen.width / screen.size.x, sy = screen.height / screen.size.y;
        const Rect t = drawn->layout.title;
        const PixelBox box{
            static_cast<int>(t.min.x * sx), static_cast<int>((screen.size.y - t.max.y) * sy),
            static_cast<int>(t.max.x * sx), static_cast<int>((screen.size.y - t.min.y) * sy)};
        EXPECT_GT(p.count(box, white), 100);
      }
    }
  }
  // Over a panel the texts leave the middle, which the panel holds.
  ui->playContinue->node().setActive(true);
  canvas->referenceSize = {1080.0f, 1920.0f};
  canvas->safeInsets = {};
  Pictures::shot(kCanvasW, kCanvasH, {.pausedOverlay = true});
  EXPECT_LT(renderer_->lastPause()->layout.title.max.y, rectOf(node("retryBtn")).min.y);
}

// --- the figures' portraits on the canvas ---

// The interface with the pictures the scene asks for, drawn from the game's own templates.
class Portraits : public Canvas {
 protected:
  void SetUp() override {
    Canvas::SetUp();
    templates = scene::makeTemplates(scene::makePalette(), scene::makeFigureClips());
  }
  scene::Templates templates;
};

bool wood(const Rgb& c) { return c.r > 0.15f && c.r > c.g * 1.2f && c.g > c.b * 1.2f; }
bool skyBack(const Rgb& c) {
  return std::abs(c.r - 0.72f) < 0.05f && std::abs(c.g - 0.86f) < 0.05f &&
         std::abs(c.b - 0.95f) < 0.05f;
}

TEST_F(Portraits, TheShipOfferShowsTheShip) {
  ui->askChangeShipObj->setActive(true);
  const PixelBox area = canvasBox(rectOf(node("upgradePortrait")), 0.05f, 0.05f, 0.95f, 0.95f);
  const Picture asked = shot();
  // Before the scene asks for it, the frame holds a plain field and no hull.
  EXPECT_EQ(asked.count(area, wood), 0);
  scene::setPortraits(*ui, templates);
  const Picture p = shot();
  EXPECT_GT(p.count(area, wood), area.area() / 20);
  // The ship stands on the field: it covers part of the frame, not all of it.
  EXPECT_GT(p.count(area, skyBack), area.area() / 5);
  EXPECT_LT(p.count(area, skyBack), area.area() * 9 / 10);
}

TEST_F(Portraits, EachShopCardShowsTheCrewItSells) {
  const auto blueCoat = [](const Rgb& c) {
    return c.b > 0.3f && c.b > c.r * 1.5f && c.g > c.r * 1.2f && !skyBack(c);
  };
  const struct {
    Node* card;
    Colour figure;  // a colour only the figure has
  } cards[] = {{ui->buySwordBtn, blueCoat}, {ui->buyCannonBtn, wood}};
  scene::setPortraits(*ui, templates);
  for (const auto& c : cards) {
    SCOPED_TRACE(c.card->name());
    c.card->setActive(true);
    const PixelBox icon = canvasBox(rectOf(c.card->child(1)), 0.05f, 0.05f, 0.95f, 0.95f);
    const Picture p = shot();
    EXPECT_GT(p.count(icon, c.figure), icon.area() / 25);
    EXPECT_GT(p.count(icon, skyBack), icon.area() / 5);
    EXPECT_LT(p.count(icon, skyBack), icon.area() * 9 / 10);
    c.card->setActive(false);
  }
}

// A context given back blank: the portraits are drawn again into it, the same pictures.
TEST_F(Portraits, TheShopCardsShowTheirCrewAgainInANewContext) {
  scene::setPortraits(*ui, templates);
  ui->buyCannonBtn->setActive(true);
  const PixelBox icon = canvasBox(rectOf(ui->buyCannonBtn->child(1)), 0.05f, 0.05f, 0.95f, 0.95f);
  const Picture before = shot();
  ASSERT_GT(before.count(icon, wood), icon.area() / 25);
  std::string error;
  ASSERT_TRUE(renderer_->replaceContext(&error)) << error;
  const Picture after = shot();
  EXPECT_GT(after.count(icon, wood), icon.area() / 25);
  EXPECT_TRUE(after.rgba == before.rgba);
}

}  // namespace
}  // namespace render
