// Script: scripted input for headless runs, one command a line.
//
// Contract
// - Commands: "wait S" (run frames for S seconds of unscaled time), "frames N", "press X Y",
//   "move X Y" (canvas pixels, origin bottom-left, y up), "release", "click NAME", "pause",
//   "resume", "quit", "state", "shot FILE.png" (the current frame as a picture). '#' starts a
//   comment; blank lines are skipped.
// - parseScript reads the whole text first: a malformed line yields no script and an error
//   "script:LINE: what is wrong", so a run never starts on a script it cannot finish.
// - Numbers must be finite; S >= 0; N >= 0 and integral; X, Y inside the 1080 x 1920 canvas.
// - A shot's file name ends in ".png" and holds no spaces; a relative one is taken from the
//   working directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct ScriptCommand {
  enum class Kind { Wait, Frames, Press, Move, Release, Click, Pause, Resume, Quit, State, Shot };
  Kind kind;
  double seconds = 0.0;  // Wait
  long frames = 0;       // Frames
  float x = 0.0f;        // Press, Move
  float y = 0.0f;
  std::string name;  // Click: the button; Shot: the file
  int line = 0;      // where it came from, for messages
};

std::optional<std::vector<ScriptCommand>> parseScript(std::string_view text, std::string* error);

}  // namespace app
