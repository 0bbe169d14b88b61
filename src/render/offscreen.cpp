#include "render/offscreen.h"

#ifndef __EMSCRIPTEN__
#include <epoxy/egl.h>
#endif

#include <algorithm>
#include <cstring>

#include "platform/system/png.h"
#include "render/gl.h"

namespace render {

namespace {

bool fail(std::string* error, std::string what) {
  if (error) *error = std::move(what);
  return false;
}

#ifndef __EMSCRIPTEN__
std::string eglError(const char* what) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04x)", what, eglGetError());
  return buf;
}

EGLContext coreContext(EGLDisplay dpy, EGLConfig config) {
  const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                   3,
                                   EGL_CONTEXT_MINOR_VERSION,
                                   3,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                   EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                   EGL_NONE};
  return eglCreateContext(dpy, config, EGL_NO_CONTEXT, contextAttribs);
}

}  // namespace

std::unique_ptr<OffscreenRenderer> OffscreenRenderer::create(std::string* error) {
  auto out = std::unique_ptr<OffscreenRenderer>(new OffscreenRenderer());
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    fail(error, "offscreen drawing needs Mesa's EGL surfaceless platform (libegl-mesa0)");
    return nullptr;
  }
  EGLDisplay dpy =
      eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor)) {
    fail(error, eglError("eglInitialize (surfaceless)"));
    return nullptr;
  }
  out->display_ = dpy;
  if (!eglBindAPI(EGL_OPENGL_API)) {
    fail(error, eglError("eglBindAPI"));
    return nullptr;
  }
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(dpy, configAttribs, &config, 1, &count) || count == 0) {
    // Surfaceless contexts need no surface type; some drivers list no pbuffer configs.
    const EGLint any[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    if (!eglChooseConfig(dpy, any, &config, 1, &count) || count == 0) config = nullptr;
  }
  out->config_ = config;
  EGLContext ctx = coreContext(dpy, config);
  if (ctx == EGL_NO_CONTEXT) {
    fail(error, eglError("eglCreateContext (OpenGL 3.3 core)"));
    return nullptr;
  }
  out->context_ = ctx;
  if (!out->makeCurrent()) {
    fail(error, eglError("eglMakeCurrent"));
    return nullptr;
  }
  try {
    out->renderer_ = std::make_unique<Renderer>();
  } catch (const std::exception& e) {
    fail(error, e.what());
    return nullptr;
  }
  // A shot that fails says which pass went wrong.
  out->renderer_->setErrorChecks(true);
  return out;
}

OffscreenRenderer::~OffscreenRenderer() {
  if (!display_) return;
  if (context_ && makeCurrent()) {
    renderer_.reset();
    releaseTargets();
  }
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context_) eglDestroyContext(display_, context_);
  eglTerminate(display_);
}

bool OffscreenRenderer::makeCurrent() {
  return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

void OffscreenRenderer::releaseTargets() {
  const GLuint fbos[] = {msFbo_, fbo_};
  glDeleteFramebuffers(2, fbos);
  const GLuint rbs[] = {msColour_, msDepth_, colour_};
  glDeleteRenderbuffers(3, rbs);
  msFbo_ = fbo_ = msColour_ = msDepth_ = colour_ = 0;
  width_ = height_ = 0;
}

bool OffscreenRenderer::resize(int width, int height, std::string* error) {
  if (width == width_ && height == height_ && fbo_) return true;
  releaseTargets();
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  samples_ = std::clamp(wantedSamples_, 0, static_cast<int>(maxSamples));
  const auto make = [](GLuint& fbo, GLuint& colour, GLuint* depth, int samples, int w, int h) {
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    if (depth) {
      glGenRenderbuffers(1, depth);
      glBindRenderbuffer(GL_RENDERBUFFER, *depth);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, *depth);
    }
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  };
  if (!make(msFbo_, msColour_, &msDepth_, samples_, width, height) ||
      !make(fbo_, colour_, nullptr, 0, width, height)) {
    releaseTargets();
    return fail(error, "cannot make a " + std::to_string(width) + " x " + std::to_string(height) +
                           " framebuffer");
  }
  width_ = width;
  height_ = height;
  return true;
}

void OffscreenRenderer::setSamples(int samples) {
  if (samples == wantedSamples_) return;
  wantedSamples_ = samples;
  if (fbo_ && makeCurrent()) releaseTargets();  // the next draw makes them anew
}

bool OffscreenRenderer::replaceContext(std::string* error) {
  renderer_->contextLost();
  msFbo_ = fbo_ = msColour_ = msDepth_ = colour_ = 0;
  width_ = height_ = 0;
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display_, context_);
  context_ = coreContext(display_, config_);
  if (context_ == EGL_NO_CONTEXT) {
    context_ = nullptr;
    return fail(error, eglError("eglCreateContext (OpenGL 3.3 core)"));
  }
  if (!makeCurrent()) return fail(error, eglError("eglMakeCurrent"));
  try {
    renderer_->contextRestored();
  } catch (const std::exception& e) {
    return fail(error, e.what());
  }
  return true;
}

void OffscreenRenderer::drawOnly(const platform::World& world, int width, int height) {
  if (!makeCurrent() || !resize(width, height, nullptr)) return;
  glBindFramebuffer(GL_FRAMEBUFFER, msFbo_);
  renderer_->draw(world, width, height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glFinish();
}

bool OffscreenRenderer::render(const platform::World& world, int width, int height,
                               std::vector<uint8_t>& rgba, std::string* error,
                               const DrawOptions& options) {
  if (width < 1 || height < 1 || width > 8192 || height > 8192)
    return fail(error, "picture size out of range");
  if (!makeCurrent()) return fail(error, eglError("eglMakeCurrent"));
  if (!resize(width, height, error)) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, msFbo_);
  renderer_->draw(world, width, height, options);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const size_t row = static_cast<size_t>(width) * 4;
  scratch_.resize(row * static_cast<size_t>(height));
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, scratch_.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const GLenum after = glGetError();
  if (const auto fault = renderer_->lastFault()) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "OpenGL error 0x%04x while drawing %s", fault->code,
                  fault->pass);
    return fail(error, buf);
  }
  if (after != GL_NO_ERROR) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "OpenGL error 0x%04x while reading the picture back", after);
    return fail(error, buf);
  }
  // GL reads bottom-up; pictures run top-down.
  rgba.resize(scratch_.size());
  for (int y = 0; y < height; ++y)
    std::memcpy(&rgba[static_cast<size_t>(y) * row],
                &scratch_[static_cast<size_t>(height - 1 - y) * row], row);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // a picture, not a layer
  return true;
}

bool OffscreenRenderer::writePng(const platform::World& world, int width, int height,
                                 const std::filesystem::path& file, std::string* error) {
  std::vector<uint8_t> rgba;
  if (!render(world, width, height, rgba, error)) return false;
  return platform::writePng(file, width, height, rgba, error);
}

#else
// The browser build draws only into its page; its headless runs (on Node) have no GL at all.
}  // namespace

std::unique_ptr<OffscreenRenderer> OffscreenRenderer::create(std::string* error) {
  fail(error, "offscreen drawing is not part of the browser build");
  return nullptr;
}

OffscreenRenderer::~OffscreenRenderer() = default;

bool OffscreenRenderer::render(const platform::World&, int, int, std::vector<uint8_t>&,
                               std::string* error, const DrawOptions&) {
  return fail(error, "offscreen drawing is not part of the browser build");
}

bool OffscreenRenderer::writePng(const platform::World&, int, int, const std::filesystem::path&,
                                 std::string* error) {
  return fail(error, "offscreen drawing is not part of the browser build");
}

void OffscreenRenderer::drawOnly(const platform::World&, int, int) {}
void OffscreenRenderer::setSamples(int) {}
bool OffscreenRenderer::replaceContext(std::string* error) {
  return fail(error, "offscreen drawing is not part of the browser build");
}
#endif

}  // namespace render
