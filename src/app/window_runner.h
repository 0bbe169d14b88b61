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
// - M mutes and unmutes, kept as "muted" in settings.json (render/settings.h) in the data
//   directory; F12 saves "screenshot-YYYYMMDD-HHMMSS.png" there (a second one in the same
//   second gets "-2", and so on: none is overwritten); the game's own captures
//   (takess.png) read the window's picture back.
// - --record FILE writes the input as a script (recorder.h) that replays the run headless: the
//   run then takes a seed and a virtual clock that moves with the frames, and each frame's
//   length is recorded with it.
// - --frame-stats prints "frames N, seconds S, fps F" on stderr when the window closes.
// - What became of the saved progress shows on the canvas (save_notice.h); a run whose last
//   save failed ends with status 1.
#pragma once

#include <optional>
#include <string>

#include "app/options.h"

namespace app {

std::optional<int> runWindow(const Options& options, std::string* whyNot);

}  // namespace app
