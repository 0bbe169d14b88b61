// Renderer state: what the passes of Renderer::draw share, private to render/. One Renderer::Impl
// holds the GL objects and the frame's collected lists; each pass's file defines its methods.
//
// Contract
// - renderer.cpp builds and frees the Impl and runs the frame: collectScene, setView, drawScene
//   (scene_pass.cpp), drawEffects (effects_pass.cpp), the stretch of a scaled scene, drawCanvas
//   (canvas_pass.cpp), in that order.
// - The lists are cleared and refilled each frame and only grow: drawing allocates nothing once
//   they have grown. Across frames it keeps the wakes' trails, the canvas textures, the
//   portraits and the scaled scene's target.
// - Every GL name lives here (and in the portraits): makeGpu() makes them, freeGpu() deletes them
//   and forgetGpu() drops them without a GL call, for a context that is gone.
// - Every pass leaves GL as the next expects (depth test, blending, culling); checkpoint(pass)
//   keeps the frame's first GL error when checks are on.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/math.h"
#include "platform/engine/mesh_renderer.h"
#include "render/effects.h"
#include "render/font.h"
#include "render/gl.h"
#include "render/ground_marks.h"
#include "render/pause_overlay.h"
#include "render/portraits.h"
#include "render/renderer.h"
#include "render/shapes.h"
#include "render/viewport.h"

namespace platform {
class Animator;
class FigureRig;
class Node;
class ParticleEffect;
class PointerInput;
class TrajectoryPreview;
class WaterFootprint;
}  // namespace platform

namespace render {

inline constexpr float kNear = 0.1f;
inline constexpr float kFar = 1500.0f;
inline constexpr float kDefaultWaterY = -2.5f;

// Figures are many small meshes: a software renderer (llvmpipe, SwiftShader) pays for every
// instance of an instanced draw as for a draw of its own. So each shape's buffer holds
// kInstanceBatch copies of it, each vertex names its copy, and one plain draw covers that many
// meshes, their placements read from a uniform block.
inline constexpr int kInstanceBatch = 128;
inline constexpr int kInstanceVec4s =
    6;  // the model matrix's four columns, the colour, the stretch

inline constexpr std::array<platform::MeshShape, 5> kShapes{
    platform::MeshShape::Box, platform::MeshShape::Sphere, platform::MeshShape::Capsule,
    platform::MeshShape::Cylinder, platform::MeshShape::Plane};

// As the mesh shader's uniform block reads it (std140: six vec4s).
struct Instance {
  glm::mat4 model;
  platform::Vec4 colour;
  float stretch;
  float pad[3];
};
static_assert(sizeof(Instance) == kInstanceVec4s * sizeof(platform::Vec4));

struct TransparentItem {
  Instance instance;
  platform::MeshShape shape;
  bool sea;
  float distance;
};

struct ParticleVertex {
  platform::Vec3 pos;
  platform::Vec2 uv;
  platform::Vec4 colour;
  float shape;
};

struct UiVertex {
  platform::Vec2 pos;
  platform::Vec2 uv;
  platform::Vec4 colour;
  platform::Vec2 local;
  platform::Vec4 params;
};

struct UiBatch {
  GLuint texture;
  GLsizei first;
  GLsizei count;
};

// One shape at one detail, kInstanceBatch copies of it; count is the indices of one copy.
struct GpuShape {
  GLuint vao = 0, vbo = 0, ebo = 0;
  GLsizei count = 0;
};

// The six planes of a view-projection's frustum, each pointing inwards with a unit normal.
using Frustum = std::array<platform::Vec4, 6>;

/// The camera's view (left-handed world to OpenGL's eye space) and projection.
glm::mat4 viewMatrix(const platform::CameraState& c);
glm::mat4 projectionMatrix(const platform::CameraState& c, float aspect);

struct Renderer::Impl {
  GLuint skyProgram = 0, meshProgram = 0, seaProgram = 0, particleProgram = 0, uiProgram = 0;
  GLuint stretchProgram = 0;
  GLuint emptyVao = 0;
  // The scene's own target when it is drawn below the window's size.
  GLuint sceneFbo = 0, sceneColour = 0, sceneDepth = 0;
  int sceneWidth = 0, sceneHeight = 0;
  // Each shape at each detail (shapes.h); boxes and planes are alike at every detail.
  std::array<std::array<GpuShape, kShapeDetails>, 5> shapes;
  GLuint instanceUbo = 0;
  GLuint particleVao = 0, particleVbo = 0;
  GLuint uiVao = 0, uiVbo = 0;
  GLuint fontTexture = 0, whiteTexture = 0;
  std::unique_ptr<Font> font;
  struct CachedTexture {
    GLuint id;
    std::shared_ptr<const platform::Texture> keep;  // holds the address, so it is never reused
  };
  std::unordered_map<const platform::Texture*, CachedTexture> textures;
  Portraits portraits;

  // Reused every frame: drawing allocates nothing once these have grown.
  std::array<std::vector<Instance>, 5> opaque;
  std::array<std::vector<Instance>, 5> opaqueSea;
  std::vector<TransparentItem> transparent;
  std::vector<Instance> ordered;
  std::array<std::vector<Instance>, kShapeDetails> inView;
  std::vector<std::pair<float, uint32_t>> byDepth;
  std::vector<Instance> sorted;
  Frustum frustum{};
  glm::mat4 viewProj{1.0f};
  float pixelsPerUnit = 1.0f;  // pixels a unit spans at unit depth
  platform::Vec3 sun{0.0f};
  float time = 0.0f;  // the water's clock: the world's unscaled time, wrapped at an hour
  std::vector<std::pair<const platform::ParticleEffect*, glm::mat4>> effects;
  std::vector<const platform::TrajectoryPreview*> previews;
  // Ground marks: shadows and wakes collected this frame; the wakes' trails last across frames.
  struct Footprint {
    const platform::WaterFootprint* footprint;
    glm::mat4 world;
  };
  std::vector<Footprint> footprints;
  std::vector<FlatMark> marks;
  Wakes wakes;
  std::vector<const platform::Node*> canvases;
  // The first canvas's size this frame (the play area takes its shape) and the paused overlay's
  // obstacles and place.
  platform::Vec2 canvasSize = kDesignCanvas;
  const platform::Canvas* canvas = nullptr;
  std::vector<CanvasPiece> pieces;
  std::optional<PausePicture> pause;
  std::vector<ParticleVertex> particles;
  std::vector<Particle> sprites;
  std::vector<UiVertex> ui;
  std::vector<UiBatch> batches;
  std::vector<GlyphQuad> glyphs;
  DrawCounts counts;  // of the frame being drawn
  void counted(GLsizei vertices) {
    ++counts.calls;
    counts.triangles += vertices / 3;
  }
  std::vector<std::string_view> textLines;  // pushText's lines, kept so a frame allocates none

  platform::CameraState camera;
  float waterY = kDefaultWaterY;
  bool waterSeen = false;
  const platform::PointerInput* pointer = nullptr;
  bool checkErrors = false;
  std::optional<GlFault> fault;
  bool lost = false;  // the context went away: no GL names, no GL calls

  Impl();
  ~Impl();
  /// The programs, the shapes' and passes' buffers, the font's atlas and the white texture.
  void makeGpu();
  void freeGpu();
  /// Zeroes every name and empties the caches of canvas pictures and portraits.
  void forgetGpu();
  // With checks on, keeps the first error of the frame and the pass it came from; glGetError
  // clears the flag, so later errors of the same frame are dropped.
  void checkpoint(const char* pass) {
    if (!checkErrors) return;
    const GLenum e = glGetError();
    if (e != GL_NO_ERROR && !fault) fault = GlFault{e, pass};
  }

  // The scene pass (scene_pass.cpp).
  void makeShapes();
  /// Clears the frame's lists and walks every root: meshes, posed figures, effects, aiming lines,
  /// footprints and canvases.
  void collectScene(const platform::World& world);
  /// `opacity` is what the node's ancestors' Opacity components leave (1 for a root).
  void collect(const platform::Node& n, const glm::mat4& parent, float opacity = 1.0f);
  void addMesh(const platform::MeshRenderer& mr, const glm::mat4& world, float opacity);
  void collectFigure(const platform::Node& n, const glm::mat4& world,
                     const platform::Animator& animator, const platform::FigureRig& rig,
                     float opacity);
  /// The frame's camera matrices for a play area of that size, its frustum and the sun.
  void setView(const PixelRect& area, double unscaledTime);
  /// Opaque meshes, the sea planes, the sky (not in a picture) and the see-through meshes.
  void drawScene(bool picture);
  /// Makes the program current with the camera, the sun and the water's clock set.
  void useSceneProgram(GLuint program);
  void useMeshProgram(bool sea);
  ShapeDetail detailFor(platform::MeshShape shape, const glm::mat4& m) const;
  void drawInstances(platform::MeshShape shape, const Instance* data, size_t count, bool nearFirst);

  // Ground marks, particles and aiming lines (effects_pass.cpp).
  void makeParticleBuffers();
  void collectGroundMarks(double now);
  void pushFlat(const FlatMark& m);
  void drawEffects();

  // The canvas (canvas_pass.cpp).
  void makeCanvasBuffers();
  /// Every canvas collected this frame, then the paused overlay when asked, in the play area.
  void drawCanvas(const PixelRect& area, const DrawOptions& options);
  void pushPauseOverlay(ResumeHint hint);
  void buildUi(const platform::Node& n, platform::Vec2 offset, bool parentButton, float parentSink);
  void pushKey(const platform::Rect& r, const platform::Vec4& c, bool down);
  void pushQuad(const platform::Rect& r, const platform::Vec4& top, const platform::Vec4& bottom,
                float mode, float radius, GLuint texture, platform::Vec2 uv0 = platform::Vec2(0.0f),
                platform::Vec2 uv1 = platform::Vec2(1.0f), float extra = 0.0f);
  void pushText(const std::string& text, const platform::Rect& r, float size,
                const platform::Vec4& colour, platform::Label::Align align);
  void drawHand(const platform::Rect& r, const platform::Vec4& colour);
  GLuint textureFor(const std::shared_ptr<const platform::Texture>& tex);
  void flushUi(const PixelRect& area);

  // The scene's own target (renderer.cpp).
  void releaseScene();
  /// Binds the scene's own target of that size, made anew when the size changed; false (and
  /// nothing bound) when the driver cannot make it.
  bool bindScene(int width, int height);
};

}  // namespace render
