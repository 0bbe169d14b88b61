// Window runner: the desktop game, one world tick per displayed frame.
//
// Contract
// - runWindow opens the game window (render/game_window.h); when it cannot (no display, no
//   OpenGL 3.3) it returns nullopt with the reason in *whyNot and has changed nothing, so the
//   caller can run headless instead. Otherwise it plays until the window closes and returns the
//   exit status.
// - The session is the headless one's (session.h) on the system clock (or --now's virtual one).
//   Each frame: window events (pointer into the PointerInput), then world.tick(real frame time,
//   at most 0.1 s) unless paused, then the picture. Going to the background (focus lost,
//   minimised) is world.setPaused(true) and stops the ticks; coming back resumes. Esc pauses and
//   resumes by hand; a paused game shows "Paused". Closing the window is world.quit().
// - M steps the sound (everything on, music off, all muted), kept in settings.json
//   (render/settings.h) in the data directory; R turns motion down and up again (no camera
//   shake, no pulsing interface), kept as "reduceMotion" there and handed to the world's
//   MotionSettings at the start and on each change; F12 saves "screenshot-YYYYMMDD-HHMMSS.png"
//   there (a second one in the same second gets "-2", and so on: none is overwritten); the
//   game's own captures (takess.png) read the window's picture back.
// - --record FILE writes the input as a script (recorder.h) that replays the run headless: the
//   run then takes a seed and a virtual clock that moves with the frames, and each frame's
//   length is recorded with it.
// - A hidden or minimised window draws nothing; one in the background (paused) draws its still
//   picture once and again when the window lost it. runWindow rests between frames: to the frame
//   cap (render/frame_pacing.h) when the swap does not wait for the display, 30 ms after a frame
//   that drew nothing.
// - Anti-aliasing is chosen by what the renderer affords (AntiAliasChoice, with a budget of three
//   quarters of the display's period), and changed while the game runs; so is the share of the
//   window's size the 3D scene is drawn at (RenderScaleChoice, the same budget), unless
//   --render-scale fixes it.
// - Saved progress, reminders, analytics, settings and screenshots (encoded there too) are
//   written by the file writer's thread while the window runs (platform/system/file_writer.h),
//   which is woken when a frame has been drawn; their outcomes arrive at the start of a later frame
//   (a failed save reaches the save notice then), and finish() first waits for every write and lets
//   the notice tell their outcome, so a save that fails at quit is told on stderr and ends the run
//   with status 1 as in play.
// - --frame-stats prints "frames N, seconds S, fps F; frame median A ms, p95 B ms, worst C ms;
//   CPU D ms a frame; anti-aliasing MODE (WHY); render scale S (WHY); frame cap on|off (...)" on
//   stderr when the window closes (N counts the frames drawn; frame times run from one drawn
//   frame in play to the next; CPU is the whole process's, the software renderer's threads too,
//   over the frames drawn), and "anti-aliasing: MODE (WHY)" or "render scale: S (WHY)" when a
//   choice changes. --anti-aliasing msaa|off and --render-scale 1|0.85|0.7 fix them.
// - What became of the saved progress shows on the canvas (save_notice.h); a run whose last
//   save failed ends with status 1.
// - WindowGame is that loop taken apart for a runner that does not own its loop (the browser's
//   calls one frame at a time): open() is everything before the first frame (null with *status
//   0 and *whyNot when there is no window, with *status set when the run cannot start),
//   frame() one pass of the loop (false once the game has stopped), finish() the teardown and
//   the exit status. runWindow is open, frame() and rest() until false, finish.
// - A page's own controls reach it too: setBackground (a hidden tab; coming back starts the next
//   frame's clock afresh, so the hidden time is no game time), togglePause, setMuted,
//   setReduceMotion, setSafeArea (the screen's safe-area insets, window units), setTouchOnly
//   (the pause says "Tap to resume" until a key or a mouse is used), state() (the headless
//   "state" line, state_report.h), captainHp() (the captain's hit points, read only) and
//   layout() (layout.h: where the canvas's shown pieces and the paused overlay lie).
// - The canvas takes the window's shape each frame (GameWindow::canvasSize, canvasInsets): a
//   window taller than 9:16 is filled to its edges, one wider keeps the letter-box.
// - A press on a game paused by hand resumes it and does nothing else; the paused overlay says
//   "Tap to resume" after touches and "Esc resumes" after keys and the mouse.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/options.h"

namespace render {
struct Settings;
}

namespace app {

std::optional<int> runWindow(const Options& options, std::string* whyNot);

class WindowGame {
 public:
  static std::unique_ptr<WindowGame> open(const Options& options, std::string* whyNot, int* status);
  ~WindowGame();
  WindowGame(const WindowGame&) = delete;
  WindowGame& operator=(const WindowGame&) = delete;

  bool frame();
  /// Waits before the next frame where nothing else paces the loop (the browser paces its own).
  void rest();
  int finish();

  bool background() const { return background_; }
  void setBackground(bool background);
  void togglePause();
  void stepSound();           // the M key
  void setMuted(bool muted);  // the page's mute button
  void toggleReduceMotion();  // the R key
  void setReduceMotion(bool on);
  void setSafeArea(float left, float right, float top, float bottom);
  void setTouchOnly(bool on);
  bool paused() const;
  bool muted() const;
  bool reduceMotion() const;
  int captainHp() const;
  std::string state();
  std::string layout() const;
  const std::filesystem::path& dataDir() const;

 private:
  struct Parts;
  explicit WindowGame(std::unique_ptr<Parts> parts);
  void applyPause();
  void fitCanvas();
  void applySound(const render::Settings& settings);

  std::unique_ptr<Parts> p_;
  bool byHand_ = false, background_ = false, restartClock_ = false, finished_ = false;
  bool hidden_ = false, redraw_ = true, drew_ = false, countable_ = false;
  int status_ = 0;
  long frames_ = 0;
  double drawCalls_ = 0.0;  // summed over the frames drawn, for --frame-stats
  double triangles_ = 0.0;
  double started_ = 0, last_ = 0, startedCpu_ = 0, lastBegin_ = 0;
};

}  // namespace app
