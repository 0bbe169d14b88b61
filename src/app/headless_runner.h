// Headless runner: the whole game without a window, at a fixed frame of 1/60 s unless a script
// says otherwise ("frames N DT").
//
// Contract
// - runHeadless builds the scene in a fresh world with the virtual clock (starting at --now, the
//   script's "now", or the machine's local time to the second), seeds the random generator
//   (--seed, the script's "seed", or from the clock), points
//   the save store and the other services at the data directory, and plays the script, or with
//   no script runs until the game quits (never, headless: so a script is how a run ends).
// - Script input is queued exactly as the window queues device input, so a run with the same
//   seed, clock start and script is the same run every time.
// - A script that cannot be read or parsed stops the run before it starts: a message on stderr
//   ("script:LINE: what is wrong", or "script: cannot read FILE: why") and exit status 2. Only
//   a regular file is read (a directory or pipe is refused at once), and none over 64 MiB.
// - The script is never held whole: it is read a line at a time, once to check it (keeping only
//   its seed and start) and again, from the same open file, as the run comes to each command;
//   memory takes a line and a 64 KiB block. A line that no longer parses on the second reading
//   (the file was changed under the run) stops the run there with its message and status 2.
// - A run whose last save failed ends with status 1 (the save notice said why on stderr).
// - --record FILE writes the run's input (scripted or the autoplayer's) as a script with its seed
//   and start (see recorder.h); a file it cannot write stops the run before it starts (status 2).
// - state prints one JSON line on stdout (see state_report.h).
// - shot FILE.png draws the current frame offscreen (render/offscreen.h) at --size, by default
//   1080 x 1920, and writes it; the game's own captures (ScreenCapture) are drawn the same way.
//   A shot that cannot be drawn or written says why on stderr, the run goes on, and it ends with
//   status 1.
// - Output that cannot be written (stdout's lines, the log: see outputFailure in log.h) ends
//   the run at once; the program then says why and ends with status 1 (main.cpp).
#pragma once

#include "app/options.h"

namespace app {

int runHeadless(const Options& options);

}  // namespace app
