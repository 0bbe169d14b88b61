// Renderer: draws the world (scene meshes, figures, effects, the aiming line) and its canvas with
// OpenGL 3.3 core, into whatever framebuffer is bound: the window's or an offscreen one.
//
// Contract
// - Construct with a current GL 3.3 core context (functions through libepoxy); it throws
//   std::runtime_error when a shader does not build or the font cannot be read.
// - draw(world, width, height) reads the world and changes nothing in it: every MeshRenderer on
//   a node active in the hierarchy and not destroyed, the figures posed from their Animator and
//   FigureRig (pose.h), the playing ParticleEffects, the visible TrajectoryPreview paths, the
//   camera rig's state and every Canvas tree. The play area (viewport.h), of the first canvas's
//   shape (9:16, or taller on a tall screen), is letter-boxed in black. It knows no node of the
//   game by name or by shape: what it draws differently, the content marks (rigs, image looks, sea
//   materials).
// - Coordinates are the game's left-handed ones up to the view transform, which mirrors z into
//   OpenGL's right-handed eye space. The camera's field of view is vertical, in degrees.
// - Flat shading with one sun; materials with alpha below 1 are blended after the opaque ones,
//   far to near. Meshes of a sea material are water: their facets move with the world's unscaled
//   time, and the open sea beyond them is painted at their height (-2.5 when there are none).
// - Ground marks (ground_marks.h): a soft shadow at each figure's feet and under each
//   WaterFootprint on the sea, a fading wake behind footprints that moved, and a ring where each
//   visible aiming line ends. Where something stands in front of the line, it shows through,
//   fainter. The wakes' trails are the renderer's own memory, kept across frames.
// - Canvas images are drawn in their look (canvas.h): a key looks raised, and pressed while the
//   pointer is down on its button.
// - Images asking for a portrait (canvas.h) get it drawn once, with this renderer, the first
//   time their canvas is drawn (portraits.h); hidden images count, so a panel shows it at once.
// - DrawOptions::sceneScale below 1 draws the sky, sea, meshes, effects and aiming lines at that
//   share of the play area and stretches them over it; the canvas is drawn as at full size.
//   Nothing but the size of the scene's pixels changes (the meshes' detail, the camera are alike).
// - setErrorChecks(true) makes draw() ask GL for errors after each pass; lastFault() then names
//   the first error of the frame and its pass (the offscreen shots and debug windows use it).
// - Where each pass lives: draw() in renderer.cpp runs them in order; the scene pass
//   (collecting, posing, culling and drawing the meshes, the sea and the sky) is scene_pass.cpp,
//   the ground marks, particles and aiming lines effects_pass.cpp, the canvas canvas_pass.cpp;
//   they share renderer_state.h. The GLSL is in render/shaders/ (shaders.h).
// - A browser can take the GL context away with everything in it (a phone puts a backgrounded
//   page's context down) and later give a blank one back. contextLost() forgets every GL name the
//   renderer holds without deleting any (they died with their context); draw() then draws
//   nothing and makes no GL call. contextRestored(), with the new context current, makes the
//   programs, vertex arrays, buffers and the font's atlas again at once; canvas pictures,
//   portraits and the scaled scene's target are made again when they are next drawn, so the
//   pictures are the same as before the loss.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/math.h"
#include "render/pause_overlay.h"

namespace platform {
class World;
}

namespace render {

struct DrawOptions {
  bool pausedOverlay = false;  // dim the picture, say "Paused" and how to go on (pause_overlay.h)
  /// A figure's picture: the whole target, no letter-box, sky or sea, a clear background, from
  /// this camera instead of the world's.
  const platform::CameraState* pictureCamera = nullptr;
  /// The 3D scene's share of the play area's size (0 < scale <= 1): below 1 it is drawn into a
  /// target of its own that much smaller and stretched over the play area, with linear filtering,
  /// before the canvas, which is drawn at full size. Pictures ignore it.
  float sceneScale = 1.0f;
  /// What the paused overlay says resumes the game.
  ResumeHint resumeHint = ResumeHint::Keys;
};

/// The paused overlay as last drawn: its texts and their rects in canvas pixels.
struct PausePicture {
  const char* title = "";
  const char* hint = "";
  PauseLayout layout;
};

/// An OpenGL error a frame raised: its code and the pass of draw() that raised it ("before the
/// meshes" when it came from the frame's clear or was pending from the caller's own calls).
struct GlFault {
  unsigned code = 0;
  const char* pass = "";
};

/// What one draw() asked of GL: its draw calls and the triangles they drew.
struct DrawCounts {
  long calls = 0;
  long triangles = 0;
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void draw(const platform::World& world, int width, int height, const DrawOptions& options = {});
  /// With checks on, draw() asks GL for errors after each of its passes and keeps the first of
  /// the frame for lastFault(). Off by default: on some drivers each question waits for the GPU.
  void setErrorChecks(bool on);
  /// The first error of the last draw(), when checks were on and it raised one.
  std::optional<GlFault> lastFault() const;

  /// The context went away: forget every GL object without deleting it; draw nothing until
  /// contextRestored().
  void contextLost();
  /// A fresh context is current: make every GL object again. Throws std::runtime_error as the
  /// constructor does (and stays lost).
  void contextRestored();
  bool contextIsLost() const;

  /// The paused overlay of the last draw(), when it drew one.
  std::optional<PausePicture> lastPause() const;
  /// The draw calls and triangles of the last draw().
  DrawCounts lastCounts() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// The camera the renderer draws from (the rig's state, or the default before the first update).
platform::CameraState cameraOf(const platform::World& world);

/// Where a world point lands in a picture of that size showing a canvas of canvasSize (its play
/// area, as draw() lays it out): pixels from the top-left, or nullopt when it is behind the
/// camera.
std::optional<platform::Vec2> projectToPicture(const platform::CameraState& camera,
                                               const platform::Vec3& point, int width, int height,
                                               const platform::Vec2& canvasSize = {1080.0f,
                                                                                   1920.0f});

/// The size of the world's first canvas (1080 x 1920 when it has none): the play area's shape.
platform::Vec2 canvasSizeOf(const platform::World& world);

}  // namespace render
