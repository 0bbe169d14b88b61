// Game window: the desktop's SDL2 window with its OpenGL 3.3 core context (in the browser build
// the page's canvas with GL ES 3.0, render/gl.h), the pointer from mouse and touch, the keys, and
// the picture read back for screenshots.
//
// Contract
// - GameWindow::open makes a resizable, high-DPI aware, single-sampled window (portrait 540 x 960
//   unless told) with vsync where the driver has it; null with the reason in *error when there
//   is no display or no GL 3.3 core.
// - poll() drains SDL's events. The left mouse button and touch are one pointer: mouse events
//   SDL makes from touches (SDL_TOUCH_MOUSEID) and touch events it makes from the mouse are
//   dropped, and only the first finger counts. Window points are mapped to canvas pixels
//   (viewport.h) of the canvas canvasSize() gives and queued into the PointerInput: a press on
//   the letter-box is ignored, moves are queued only while the pointer is down. poll(input,
//   paused) with paused set takes a press on the play area as `resume` instead, and neither it
//   nor its release or moves reach the input: a tap on a paused game only resumes it.
// - canvasSize() is the canvas for the window's shape now (viewport.h canvasSizeFor: taller than
//   1080 x 1920 in a window taller than 9:16), and canvasInsets() the safe-area insets given by
//   setSafeArea (window units; zero unless told, as on the desktop) in its canvas pixels. The
//   runner hands both to the game's canvas each frame.
// - resumeHint() names what the player last used: Touch after a touch (or from the start on a
//   device said to be touch-only by setTouchOnly), Keys after a key or a mouse button. Keys and
//   window changes come back as actions: Esc pause, M mute, F12 screenshot, close; focus loss or
//   minimising is going to the background, focus, showing or restoring is coming back.
// - present() draws the world (renderer.h) into the window and swaps; capture() draws it again
//   and writes the play area, at the window's pixel size, as a PNG (readPicture() only reads it
//   back). With samples() > 0 a frame is
//   drawn into a multisampled framebuffer of the window's size and resolved into the window; with
//   0 straight into the window. setSamples(n) takes 0 or 4 (at most what the driver allows) and
//   applies from the next frame. setSceneScale(s) draws the 3D scene of the next frames, and of
//   captures, at that share of the window's size (DrawOptions::sceneScale; 1 by default); the
//   canvas and the pointer's mapping stay at the window's size. present(..., timed) waits for the
//   GPU before the swap and returns seconds() at that moment (a frame's cost without the wait for
//   the display); 0 when not timed.
// - glRenderer() is GL's renderer string; refreshRate() the display's (0 when it does not say);
//   vsync() whether the swap interval could be set (the browser paces its frames itself: false).
// - poll() also reports `hidden` (minimised or hidden: nothing to draw) and `redraw` (exposed
//   or resized: a paused picture must be drawn again).
// - Debug builds (NDEBUG not defined) check for GL errors after each frame and each capture and
//   write the first one, once, to stderr: its code, the frame's number and the pass that raised
//   it.
// - In the browser the page's context can be lost with everything in it (renderer.h).
//   contextLost() forgets the renderer's GL objects and the window's own target without a GL
//   call; until contextRestored() present() draws and swaps nothing and readPicture() fails.
//   contextRestored(), once the browser has given the context back blank, makes them again and
//   the next poll() reports `redraw`; false with the reason when the renderer cannot be made
//   (the window then stays lost). current() is the window open in this process, for a runner
//   that hears of the loss from outside its loop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/renderer.h"
#include "render/viewport.h"

namespace platform {
class PointerInput;
class World;
}  // namespace platform

namespace render {

struct WindowActions {
  bool quit = false;
  bool togglePause = false;
  bool toggleMute = false;
  bool toggleReduceMotion = false;
  bool screenshot = false;
  std::optional<bool> background;  // set when the app went to (true) or came from the background
  std::optional<bool> hidden;      // set when the window was hidden (true) or shown again
  bool redraw = false;             // the window's picture was lost or resized
  bool resume = false;             // a press on the paused play area: resume, nothing else
};

class GameWindow {
 public:
  static std::unique_ptr<GameWindow> open(int width, int height, std::string* error);
  ~GameWindow();
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  WindowActions poll(platform::PointerInput& input, bool paused = false);
  platform::Vec2 canvasSize() const;
  platform::Insets canvasInsets() const;
  void setSafeArea(const platform::Insets& windowUnits) { safeArea_ = windowUnits; }
  void setTouchOnly(bool on);
  ResumeHint resumeHint() const { return lastTouch_ ? ResumeHint::Touch : ResumeHint::Keys; }
  /// The play area in window units (left, top, width, height), for the page's own layout.
  WindowArea playAreaInWindow() const;
  /// The paused overlay of the last picture drawn (renderer.h).
  std::optional<PausePicture> lastPause() const { return renderer_->lastPause(); }
  /// The draw calls and triangles of the last picture drawn.
  DrawCounts lastCounts() const { return renderer_->lastCounts(); }
  double present(const platform::World& world, const DrawOptions& options, bool timed = false);
  bool capture(const platform::World& world, const std::filesystem::path& file, std::string* error);
  /// capture() without the file: the play area's RGBA, rows top first, for another thread to write.
  bool readPicture(const platform::World& world, int* width, int* height,
                   std::vector<uint8_t>& rgba, std::string* error);
  /// Seconds on a monotonic clock.
  double seconds() const;
  const std::string& glRenderer() const { return glRenderer_; }
  double refreshRate() const;
  bool vsync() const { return vsync_; }
  void setSamples(int samples) { wantedSamples_ = samples; }
  int samples() const { return wantedSamples_ > 0 ? samples_ : 0; }
  void setSceneScale(float scale) { sceneScale_ = scale; }

  void contextLost();
  bool contextRestored(std::string* error);
  bool contextIsLost() const { return lost_; }
  static GameWindow* current();

 private:
  GameWindow() = default;
  void reportGlError(const char* what);
  // Binds what the frame is drawn into: the multisampled target (made or resized as needed) or
  // the window itself.
  void bindTarget(int width, int height);
  void resolve(int width, int height);
  void releaseTarget();
  void* window_ = nullptr;   // SDL_Window
  void* context_ = nullptr;  // SDL_GLContext
  std::unique_ptr<Renderer> renderer_;
  bool mouseDown_ = false;
  std::optional<long long> finger_;
  long frame_ = 0;  // frames presented
  bool glErrorReported_ = false;
  std::string glRenderer_;
  bool vsync_ = false;
  int wantedSamples_ = 4;
  float sceneScale_ = 1.0f;
  int samples_ = 0;  // of the target below
  unsigned msFbo_ = 0, msColour_ = 0, msDepth_ = 0;
  int targetWidth_ = 0, targetHeight_ = 0;
  platform::Insets safeArea_;  // window units
  bool lastTouch_ = false;
  bool lost_ = false;           // the context is gone: no GL calls
  bool redrawPending_ = false;  // the context came back: the next poll() asks for a picture
};

}  // namespace render
