// Script: scripted input for headless runs, one command a line.
//
// Contract
// - Commands: "wait S" (run frames for S seconds of unscaled time), "frames N [DT]" (N frames of
//   DT seconds each, 1/60 when left out), "press X Y", "move X Y" (canvas pixels, origin
//   bottom-left, y up), "release [X Y]" (where the pointer is, or at X Y), "click NAME", "pause",
//   "resume", "quit", "state", "shot FILE.png" (the current frame as a picture). '#' starts a
//   comment; blank lines are skipped.
// - Two settings may stand before the first command, as a recording writes them: "seed N" (the
//   run's random seed) and "now YYYY-MM-DDTHH:MM:SS" (the clock's local start). Each at most once.
// - parseScript reads the whole text first: a malformed line yields no script and an error
//   "script:LINE: what is wrong", so a run never starts on a script it cannot finish.
// - Numbers are plain decimals and must be finite; 0 <= S <= 86400 (a day); N whole, 0 to
//   5,184,000 (a day of 1/60 s frames); 0.000001 <= DT <= 1; a press inside the 1080 x 1920
//   canvas; a move or release within 100,000 pixels of it (a drag may run past the canvas's
//   edge, as a mouse leaves the window). The bounds are far beyond any real script and keep
//   every line's run finite.
// - Error messages show the script's own text through printable(): a line holding terminal
//   escapes is never echoed raw.
// - A shot's file name ends in ".png" and holds no spaces; a relative one is taken from the
//   working directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/clock.h"
#include "platform/engine/printable.h"

namespace app {

/// The most frames one "frames" line may run: a day of 1/60 s frames.
constexpr long kMaxScriptFrames = 86400L * 60;

struct ScriptCommand {
  enum class Kind { Wait, Frames, Press, Move, Release, Click, Pause, Resume, Quit, State, Shot };
  Kind kind;
  double seconds = 0.0;     // Wait
  long frames = 0;          // Frames
  float dt = 1.0f / 60.0f;  // Frames: the length of each
  bool at = false;          // Release: x, y given
  float x = 0.0f;           // Press, Move
  float y = 0.0f;
  std::string name;  // Click: the button; Shot: the file
  int line = 0;      // where it came from, for messages
};

struct Script {
  std::vector<ScriptCommand> commands;
  std::optional<uint64_t> seed;
  std::optional<platform::DateTime> now;
};

std::optional<Script> parseScript(std::string_view text, std::string* error);

/// parseScript a line at a time, for a script read as it runs: line() takes each line in turn
/// (without its '\n') and says whether it held a command (then in `out`), nothing (a blank,
/// a comment, a setting) or an error (then "script:LINE: ..." in *error, as parseScript says).
/// Fed the lines of a text, it finds what parseScript finds, line for line.
class ScriptParser {
 public:
  enum class Step { Command, Nothing, Error };
  Step line(std::string_view text, ScriptCommand& out, std::string* error);
  const std::optional<uint64_t>& seed() const { return seed_; }
  const std::optional<platform::DateTime>& now() const { return now_; }

 private:
  int lineNo_ = 0;
  bool anyCommand_ = false;
  std::optional<uint64_t> seed_;
  std::optional<platform::DateTime> now_;
};

/// Scripts and options quote what they were given as the platform does (printable.h).
using platform::printable;

}  // namespace app
