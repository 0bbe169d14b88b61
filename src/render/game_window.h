// Game window: the desktop's SDL2 window with its OpenGL 3.3 core context (in the browser build
// the page's canvas with GL ES 3.0, render/gl.h), the pointer from mouse and touch, the keys, and
// the picture read back for screenshots.
//
// Contract
// - GameWindow::open makes a resizable, high-DPI aware window (portrait 540 x 960 unless told)
//   with vsync; null with the reason in *error when there is no display or no GL 3.3 core.
// - poll() drains SDL's events. The left mouse button and touch are one pointer: mouse events
//   SDL makes from touches (SDL_TOUCH_MOUSEID) and touch events it makes from the mouse are
//   dropped, and only the first finger counts. Window points are mapped to canvas pixels
//   (viewport.h) and queued into the PointerInput: a press on the letter-box is ignored, moves
//   are queued only while the pointer is down. Keys and window changes come back as actions:
//   Esc pause, M mute, F12 screenshot, close; focus loss or minimising is going to the
//   background, focus, showing or restoring is coming back.
// - present() draws the world (renderer.h) into the window and swaps; capture() draws it again
//   and writes the play area, at the window's pixel size, as a PNG.
// - Debug builds (NDEBUG not defined) check for GL errors after each frame and each capture and
//   write the first one, once, to stderr: its code, the frame's number and the pass that raised
//   it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "render/renderer.h"

namespace platform {
class PointerInput;
class World;
}  // namespace platform

namespace render {

struct WindowActions {
  bool quit = false;
  bool togglePause = false;
  bool toggleMute = false;
  bool screenshot = false;
  std::optional<bool> background;  // set when the app went to (true) or came from the background
};

class GameWindow {
 public:
  static std::unique_ptr<GameWindow> open(int width, int height, std::string* error);
  ~GameWindow();
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  WindowActions poll(platform::PointerInput& input);
  void present(const platform::World& world, const DrawOptions& options);
  bool capture(const platform::World& world, const std::filesystem::path& file, std::string* error);
  /// Seconds on a monotonic clock.
  double seconds() const;

 private:
  GameWindow() = default;
  void reportGlError(const char* what);
  void* window_ = nullptr;   // SDL_Window
  void* context_ = nullptr;  // SDL_GLContext
  std::unique_ptr<Renderer> renderer_;
  bool mouseDown_ = false;
  std::optional<long long> finger_;
  long frame_ = 0;  // frames presented
  bool glErrorReported_ = false;
};

}  // namespace render
