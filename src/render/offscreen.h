// Offscreen: the renderer without a window, for the headless runner's shots and captures.
//
// Contract
// - OffscreenRenderer::create makes its own OpenGL 3.3 core context on Mesa's EGL surfaceless
//   platform (no display or X server needed) and a Renderer on it; it returns null with the
//   reason in *error when EGL, the context or the renderer cannot be had.
// - render() draws the world at width x height into a multisampled framebuffer and reads it
//   back as RGBA, rows top first (png.h order). Sizes from 1 to 8192 a side. A frame that
//   raises a GL error fails with "OpenGL error 0x.... while drawing" and the pass that raised it.
// - setSamples(n): samples per pixel of that framebuffer, 4 by default, 0 for none; at most what
//   the driver allows. It takes effect at the next draw. (On a software driver the samples are
//   most of a frame's cost.)
// - The context is made current by each call; one OffscreenRenderer per thread.
// - replaceContext() does to the renderer what a browser does when it takes a page's context
//   away and gives a blank one back: the renderer forgets its GL objects (contextLost()), the
//   context is destroyed with them and a new one made, and the renderer makes them again
//   (contextRestored()). False with the reason when the new context or the renderer fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/renderer.h"

namespace render {

class OffscreenRenderer {
 public:
  static std::unique_ptr<OffscreenRenderer> create(std::string* error);
  ~OffscreenRenderer();
  OffscreenRenderer(const OffscreenRenderer&) = delete;
  OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

  bool render(const platform::World& world, int width, int height, std::vector<uint8_t>& rgba,
              std::string* error, const DrawOptions& options = {});
  /// render() and writePng() in one: the picture as a PNG file.
  bool writePng(const platform::World& world, int width, int height,
                const std::filesystem::path& file, std::string* error);
  /// Draws without reading back (waits for the GPU to finish), for timing.
  void drawOnly(const platform::World& world, int width, int height);
  void setSamples(int samples);
  bool replaceContext(std::string* error);
  /// The paused overlay of the last picture drawn (renderer.h).
  std::optional<PausePicture> lastPause() const {
    return renderer_ ? renderer_->lastPause() : std::nullopt;
  }
  /// The draw calls and triangles of the last picture drawn.
  DrawCounts lastCounts() const { return renderer_ ? renderer_->lastCounts() : DrawCounts{}; }

 private:
  OffscreenRenderer() = default;
  bool makeCurrent();
  bool resize(int width, int height, std::string* error);
  void releaseTargets();

  void* display_ = nullptr;
  void* config_ = nullptr;
  void* context_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
  unsigned msFbo_ = 0, msColour_ = 0, msDepth_ = 0;
  unsigned fbo_ = 0, colour_ = 0;
  int width_ = 0, height_ = 0, samples_ = 0;
  int wantedSamples_ = 4;
  std::vector<uint8_t> scratch_;
};

}  // namespace render
