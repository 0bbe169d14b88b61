// broadside_web: the game in a browser page (web/index.html), the window runner's loop (WindowGame,
// window_runner.h) driven by the browser's frames.
//
// - The data directory is the page's storage: web/pre.js reads it from IndexedDB into kDataDir
//   before main runs, and after every file the game writes, a hidden tab and a closing page it
//   copies back what changed (Module.broadsideSync, coalesced there). How each copy went comes
//   back through broadside_storage_result, and shows as the save notice does a failed save; a
//   record pre.js could not read is left out of the data directory and never copied over, and
//   its key is held in the save store with pre.js's reason, as the desktop holds a file it could
//   not read: nothing is saved over it this run.
// - A hidden tab pauses the game at once (no frames run while hidden, so the loop cannot be what
//   notices) and coming back restarts the frame clock: hidden time is no game time.
// - The page's buttons and tests reach the game through the exported broadside_* functions.
// - The page's canvas fills the window; the game fills it in turn when it is taller than 9:16
//   (a phone held upright) and letter-boxes it when wider. The page tells the game the screen's
//   safe-area insets (broadside_set_safe_area, CSS pixels) and whether the device is touch-only.
// - A hit on the captain (his hit points drop) asks the page for a short vibration
//   (Module.broadsideHit), unless motion is turned down: the game's state is only read.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "app/options.h"
#include "app/save_notice.h"
#include "app/window_runner.h"
#include "platform/system/atomic_file.h"
#include "platform/system/save_store.h"
#include "render/game_window.h"

namespace {

// Never renamed: the browser's database is named after it, and the players' progress is there.
constexpr const char* kDataDir = "/broadside";

app::WindowGame* game = nullptr;

void requestSync() {
  EM_ASM({
    if (Module.broadsideSync) Module.broadsideSync(false);
  });
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  if (!game) return EM_FALSE;
  game->setBackground(e->hidden != 0);
  if (e->hidden)
    EM_ASM({
      if (Module.broadsideSync) Module.broadsideSync(true);
    });
  return EM_FALSE;
}

// The captain's hit points after the last frame; a drop is a hit.
int lastCaptainHp = -1;

void feelHits() {
  const int hp = game->captainHp();
  if (lastCaptainHp >= 0 && hp < lastCaptainHp && !game->reduceMotion())
    EM_ASM({
      if (Module.broadsideHit) Module.broadsideHit();
    });
  lastCaptainHp = hp;
}

void step(void*) {
  static bool first = true;
  const bool going = game && game->frame();
  if (going) feelHits();
  if (game && !going) {
    emscripten_cancel_main_loop();
    game->finish();
    requestSync();
  } else if (first) {
    // The first frame reads the saved progress and may set a damaged record aside (a rename,
    // which tells no one): that is a change for the storage too.
    first = false;
    requestSync();
  }
}

}  // namespace

extern "C" {

// The headless "state" line; valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* broadside_state() {
  static std::string last;
  last = game ? game->state() : "null";
  return last.c_str();
}

// Bits: 1 paused (by hand or in the background), 2 muted, 4 in the background, 8 motion turned
// down.
EMSCRIPTEN_KEEPALIVE int broadside_flags() {
  if (!game) return 0;
  return (game->paused() ? 1 : 0) | (game->muted() ? 2 : 0) | (game->background() ? 4 : 0) |
         (game->reduceMotion() ? 8 : 0);
}

EMSCRIPTEN_KEEPALIVE void broadside_set_reduce_motion(int on) {
  if (game) game->setReduceMotion(on != 0);
}

// The screen's safe-area insets in CSS pixels (the page reads env(safe-area-inset-*)).
EMSCRIPTEN_KEEPALIVE void broadside_set_safe_area(float left, float right, float top,
                                                  float bottom) {
  if (game) game->setSafeArea(left, right, top, bottom);
}

EMSCRIPTEN_KEEPALIVE void broadside_set_touch_only(int on) {
  if (game) game->setTouchOnly(on != 0);
}

// Where the canvas's shown pieces and the paused overlay lie, in CSS pixels (app/layout.h);
// valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* broadside_layout() {
  static std::string last;
  last = game ? game->layout() : "null";
  return last.c_str();
}

EMSCRIPTEN_KEEPALIVE void broadside_set_paused(int paused) {
  if (game && (game->paused() && !game->background()) != (paused != 0)) game->togglePause();
}

EMSCRIPTEN_KEEPALIVE void broadside_set_muted(int muted) {
  if (game) game->setMuted(muted != 0);
}

// The outcome of a copy to the browser's storage: ok, or why not in a player's words.
EMSCRIPTEN_KEEPALIVE void broadside_storage_result(int ok, const char* reason) {
  app::setStorageFailure(ok ? std::string() : std::string(reason && *reason ? reason : "unknown"));
}

// A record of the browser's storage that could not be read: its file name and why.
EMSCRIPTEN_KEEPALIVE void broadside_storage_unreadable(const char* name, const char* reason) {
  platform::saveStore().holdUnreadable(name, reason);
}

// The save notice's text ("" when none shows); valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* broadside_notice() {
  static std::string last;
  last = app::shownSaveNotice();
  return last.c_str();
}
}

// The canvas's WebGL context can be taken away with everything in it (phones put a backgrounded
// page's down) and given back blank. web/page.js keeps the browser from giving it up for good,
// pauses the game, says so, and tells the renderer here: on the loss it forgets its GL objects
// and draws nothing; on the return it makes them all again and the battle is drawn as it was.
extern "C" {

EMSCRIPTEN_KEEPALIVE void broadside_picture_lost() {
  if (render::GameWindow* window = render::GameWindow::current()) window->contextLost();
}

// 1 when the picture is back (or there was none yet to make again), 0 when it cannot be made
// again (the reason on stderr).
EMSCRIPTEN_KEEPALIVE int broadside_picture_restored() {
  render::GameWindow* window = render::GameWindow::current();
  if (!window) return 1;
  std::string why;
  if (window->contextRestored(&why)) return 1;
  std::fprintf(stderr, "broadside: the picture cannot be made again (%s)\n", why.c_str());
  return 0;
}
}

int main(int argc, char** argv) {
  // The page passes its own options (web/pre.js); the data directory is always the mounted one.
  std::vector<std::string> words(argv, argv + argc);
  words.insert(words.begin() + 1, {"--data-dir", kDataDir});
  std::vector<char*> args;
  for (auto& w : words) args.push_back(w.data());
  auto parsed = app::parseOptions(static_cast<int>(args.size()), args.data());
  if (const int* status = std::get_if<int>(&parsed)) return *status;

  platform::setFilesChangedHook(&requestSync);
  std::string whyNot;
  int status = 0;
  game = app::WindowGame::open(std::get<app::Options>(parsed), &whyNot, &status).release();
  if (!game) {
    std::fprintf(stderr, "broadside: cannot start the game (%s)\n",
                 whyNot.empty() ? "see above" : whyNot.c_str());
    EM_ASM({
      if (Module.broadsideFailed) Module.broadsideFailed();
    });
    return status ? status : 1;
  }
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
  // Before the first frame, where the game reads its records: those pre.js could not read are
  // held with its words.
  EM_ASM({
    if (Module.broadsideTellUnreadable) Module.broadsideTellUnreadable();
  });
  EM_ASM({
    if (Module.broadsideStarted) Module.broadsideStarted();
  });
  // Returns to the browser at once; the game lives on in its frames (nothing after this runs).
  emscripten_set_main_loop_arg(step, nullptr, 0, 1);
  return 0;
}
