/*
 * Runs one frame from world to pixels and owns the life of the GL objects it needs. draw renders
 * any new portraits, clears, collects the scene, fixes the play area and view, then draws scene,
 * effects and canvas in that order, sending the first two through a smaller target when scaled.
 * Its passes share the state in Impl, which draw refreshes before they run. makeGpu, freeGpu and
 * forgetGpu create, delete and drop the GL names, and the lost flag decides which of them may be
 * used.
 */
#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/engine/input.h"
#include "platform/engine/world.h"
#include "render/renderer_state.h"
#include "render/shaders.h"

namespace render {

using platform::Vec2;
using platform::Vec3;

namespace {

// A fragment shader of the scene: the shared fog, sky and water first, then its own body.
std::string sceneFragment(const char* body, const char* defines = "") {
  // The defines come first so that both the shared code and the body are compiled with them.
  return std::string(defines) + shaders::kCommon + body;
}

}  // namespace

platform::CameraState cameraOf(const platform::World& world) {
  if (const auto* rig = world.findService<platform::CameraRig>()) return rig->state();
  return {};
}

platform::Vec2 canvasSizeOf(const platform::World& world) {
  for (const platform::Node* root : world.roots())
    if (root->activeSelf() && !root->destroyed())
      if (const auto* c = root->getComponent<platform::Canvas>()) return c->referenceSize;
  return kDesignCanvas;
}

std::optional<Vec2> projectToPicture(const platform::CameraState& camera, const Vec3& point,
                                     int width, int height, const Vec2& canvasSize) {
  // This has to be the same playArea call as in draw(), or points would miss what is drawn there.
  const PixelRect area = playArea(width, height, canvasSize);
  const float aspect = static_cast<float>(area.width) / static_cast<float>(area.height);
  const glm::vec4 clip =
      projectionMatrix(camera, aspect) * viewMatrix(camera) * glm::vec4(point, 1);
  // w is the depth in front of the eye. At zero the division below would fail, and behind the
  // camera it would mirror the point into the picture.
  if (clip.w <= kNear) return std::nullopt;
  const Vec2 ndc = Vec2(clip) / clip.w;
  // Maps -1..1 onto the area: ndc.x = 0 in an area at x = 100, 400 wide, gives 300.
  const float x =
      static_cast<float>(area.x) + (ndc.x * 0.5f + 0.5f) * static_cast<float>(area.width);
  const float yUp =
      static_cast<float>(area.y) + (ndc.y * 0.5f + 0.5f) * static_cast<float>(area.height);
  // GL counts y from the bottom: in a picture 1000 high, yUp = 700 becomes 300 from the top.
  return Vec2(x, static_cast<float>(height) - yUp);
}

Renderer::Impl::Impl() {
  std::string error;
  // The font is read before any GL object is made, so a failure here leaves none behind. forgetGpu
  // does not drop it, so a restored context needs no second load.
  font = Font::load(defaultFontPath(), &error);
  if (!font) throw std::runtime_error(error);
  makeGpu();
}

Renderer::Impl::~Impl() {
  // After a loss the old names belong to a dead context, and deleting them could hit unrelated
  // objects in a new one.
  if (!lost) freeGpu();
}

// Needs a current context, and runs both at construction and after a loss. It overwrites the
// stored names, so earlier ones must already be freed or forgotten.
void Renderer::Impl::makeGpu() {
  using namespace shaders;
  skyProgram = gl::program("sky", kSkyVertex, sceneFragment(kSkyFragment));
  // The size of the shader's instance array comes from the C++ constants, so changing the batch
  // size changes both sides together.
  const std::string meshVertex = "#define INSTANCE_VEC4S " +
                                 std::to_string(kInstanceBatch * kInstanceVec4s) + "\n" +
                                 kMeshVertex;
  meshProgram = gl::program("mesh", meshVertex, sceneFragment(kMeshFragment));
  // The sea uses the mesh shaders again, with SEA defined in the fragment stage.
  seaProgram = gl::program("sea", meshVertex, sceneFragment(kMeshFragment, "#define SEA\n"));
  particleProgram = gl::program("particles", kParticlesVertex, sceneFragment(kParticlesFragment));
  uiProgram = gl::program("ui", kUiVertex, kUiFragment);
  stretchProgram = gl::program("stretch", kStretchVertex, kStretchFragment);
  glGenVertexArrays(1, &emptyVao);

  makeShapes();
  makeParticleBuffers();
  makeCanvasBuffers();
}

// Portrait textures are not freed here; the Portraits destructor does that. A new GL member of
// Impl needs a line here and one in forgetGpu.
void Renderer::Impl::freeGpu() {
  for (auto& details : shapes)
    for (GpuShape& s : details) {
      glDeleteVertexArrays(1, &s.vao);
      glDeleteBuffers(1, &s.vbo);
      glDeleteBuffers(1, &s.ebo);
    }
  for (auto& [key, t] : textures) glDeleteTextures(1, &t.id);
  const GLuint tex[] = {fontTexture, whiteTexture};
  glDeleteTextures(2, tex);
  const GLuint buffers[] = {instanceUbo, particleVbo, uiVbo};
  glDeleteBuffers(3, buffers);
  const GLuint vaos[] = {emptyVao, particleVao, uiVao};
  glDeleteVertexArrays(3, vaos);
  for (GLuint p : {skyProgram, meshProgram, seaProgram, particleProgram, uiProgram, stretchProgram})
    glDeleteProgram(p);
  releaseScene();
}

void Renderer::Impl::forgetGpu() {
  skyProgram = meshProgram = seaProgram = particleProgram = uiProgram = stretchProgram = 0;
  emptyVao = 0;
  // Zeroing these makes the next bindScene build a new target instead of binding a dead name.
  sceneFbo = sceneColour = sceneDepth = 0;
  sceneWidth = sceneHeight = 0;
  shapes = {};
  instanceUbo = 0;
  particleVao = particleVbo = 0;
  uiVao = uiVbo = 0;
  fontTexture = whiteTexture = 0;
  textures.clear();
  // Emptying the portraits also keeps their destructor from deleting textures of the lost context.
  portraits.forget();
}

// The checks and the zeroing make this harmless to call twice or before a target exists.
void Renderer::Impl::releaseScene() {
  if (sceneFbo) glDeleteFramebuffers(1, &sceneFbo);
  if (sceneColour) glDeleteTextures(1, &sceneColour);
  if (sceneDepth) glDeleteRenderbuffers(1, &sceneDepth);
  sceneFbo = sceneColour = sceneDepth = 0;
  sceneWidth = sceneHeight = 0;
}

bool Renderer::Impl::bindScene(int width, int height) {
  // The target is kept between frames and rebuilt just when its size changes.
  if (!sceneFbo || width != sceneWidth || height != sceneHeight) {
    releaseScene();
    sceneColour = gl::texture2D(GL_RGBA8, width, height, GL_RGBA, nullptr);
    glGenRenderbuffers(1, &sceneDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glGenFramebuffers(1, &sceneFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
    sceneWidth = width;
    sceneHeight = height;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      releaseScene();
      // The framebuffer bound before the call is not restored on either result; the caller has to
      // save it and bind it again.
      return false;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
  return true;
}

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

void Renderer::draw(const platform::World& world, int width, int height,
                    const DrawOptions& options) {
  Impl& r = *impl_;
  if (r.lost) return;
  const bool picture = options.pictureCamera != nullptr;
  // This must come before the resets and the camera below: each portrait is drawn by a nested
  // draw() on this same object, which overwrites the shared state.
  if (!picture) r.portraits.prepare(world, *this);
  // Cleared ahead of the early returns, so a frame that stops there does not report the previous
  // frame's results.
  r.fault.reset();
  r.pause.reset();
  r.counts = {};
  // glClear obeys the scissor box, so a test left on would keep the bars round the play area from
  // being cleared.
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, picture ? 0.0f : 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The sizes are checked before playArea and the view divide by them.
  if (width <= 0 || height <= 0) return;

  r.camera = picture ? *options.pictureCamera : cameraOf(world);
  r.pointer = world.findService<platform::PointerInput>();
  r.collectScene(world);
  // The first canvas gives the play area its shape: taller than 9:16 on a tall screen.
  r.canvas = nullptr;
  r.canvasSize = kDesignCanvas;
  if (!r.canvases.empty()) {
    r.canvas = r.canvases.front()->getComponent<platform::Canvas>();
    r.canvasSize = r.canvas->referenceSize;
  }
  const PixelRect area =
      picture ? PixelRect{0, 0, width, height} : playArea(width, height, r.canvasSize);
  if (area.width <= 0 || area.height <= 0) return;
  r.setView(area, world.time().unscaledTime);

  // Below full size the scene goes into a target of its own, stretched over the play area before
  // the canvas, which stays at the window's size so that its text stays sharp.
  PixelRect sceneArea = area;
  GLint target = 0;
  bool scaled = false;
  if (!picture && options.sceneScale > 0.0f && options.sceneScale < 1.0f) {
    const auto scaledSide = [&](int side) {
      // Rounds to the nearest pixel but never to zero: 1080 at 0.5 gives 540, while 3 at 0.1 gives
      // 1.
      return std::max(1,
                      static_cast<int>(std::lround(static_cast<float>(side) * options.sceneScale)));
    };
    // Read before bindScene changes the binding, since the caller's framebuffer may be an
    // offscreen one rather than 0.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    if (r.bindScene(scaledSide(area.width), scaledSide(area.height))) {
      scaled = true;
      sceneArea = PixelRect{0, 0, r.sceneWidth, r.sceneHeight};
      glViewport(0, 0, sceneArea.width, sceneArea.height);
      // The clear above reached just the caller's framebuffer; this target still holds the last
      // scaled frame or undefined pixels.
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
      // When the target cannot be made, the scene is drawn at full size straight into the caller's
      // framebuffer.
      glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    }
  }
  glViewport(sceneArea.x, sceneArea.y, sceneArea.width, sceneArea.height);
  // A viewport alone does not limit all drawing, so the scissor keeps the passes off the
  // letter-box bars.
  glEnable(GL_SCISSOR_TEST);
  glScissor(sceneArea.x, sceneArea.y, sceneArea.width, sceneArea.height);

  r.drawScene(picture);
  r.drawEffects();
  r.checkpoint("the particles and the aiming line");

  if (scaled) {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    glViewport(area.x, area.y, area.width, area.height);
    glScissor(area.x, area.y, area.width, area.height);
    // The stretch has to replace every pixel of the play area, so neither depth nor alpha may hold
    // any back.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(r.stretchProgram);
    glUniform1i(glGetUniformLocation(r.stretchProgram, "u_tex"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, r.sceneColour);
    // Core profile refuses to draw without a vertex array bound. This one has no attributes, so
    // the vertex shader has to work out the three corners itself.
    glBindVertexArray(r.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    r.counted(3);
    r.checkpoint("the scene's stretch");
  }

  // The canvas over everything, in the play area.
  r.drawCanvas(area, options);
  r.checkpoint("the canvas");

  // The caller gets scissor and blending switched off and no vertex array bound; the other GL
  // state stays as the passes left it.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

void Renderer::setErrorChecks(bool on) { impl_->checkErrors = on; }

std::optional<GlFault> Renderer::lastFault() const { return impl_->fault; }

void Renderer::contextLost() {
  // Makes no GL call, so it can run with no context current.
  impl_->forgetGpu();
  impl_->fault.reset();
  impl_->lost = true;
}

void Renderer::contextRestored() {
  // Without a loss the present objects are still alive, and makeGpu would overwrite their names
  // and leak them.
  if (!impl_->lost) return;
  impl_->makeGpu();
  // Cleared last: if makeGpu throws, draw() keeps returning early instead of using half-made
  // objects.
  impl_->lost = false;
}

bool Renderer::contextIsLost() const { return impl_->lost; }

DrawCounts Renderer::lastCounts() const { return impl_->counts; }

std::optional<PausePicture> Renderer::lastPause() const { return impl_->pause; }

}  // namespace render
