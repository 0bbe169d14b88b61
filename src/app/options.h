// Options: the command line of the broadside program.
//
// Contract
// - parseOptions turns argv into Options, or returns an exit status: 0 after --help or
//   --version (already printed), 2 for an unknown or malformed option (a clear message on
//   stderr). Nothing else is checked here; files named by options are opened by their users.
// - Numbers are plain decimals, refused (status 2) when out of range or followed by anything:
//   --seed 0..2^64-1, --battles 1..1000000, --skill a finite 0..1 (no nan), --taps a finite
//   0..60, --shots 0..1000000, --size WIDTHxHEIGHT with each 1..8192. Messages show what was typed
//   escaped (see printable in script.h).
// - --help or --version that cannot be written to stdout ends with status 1.
// - --record may not name the file --script reads.
// - --anti-aliasing takes auto (the default: chosen by what the renderer affords), msaa or off.
// - --render-scale takes auto (the default: the window's 3D scene drawn at a share of its size
//   chosen by what the renderer affords), 1, 0.85 or 0.7 (renderScale then holds that share).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/engine/clock.h"

namespace app {

enum class AntiAliasingOption { Auto, Msaa, Off };

struct Options {
  bool headless = false;
  std::optional<std::filesystem::path> dataDir;
  std::optional<uint64_t> seed;
  std::optional<std::string> log;  // a file name, or "-" for standard output
  std::optional<platform::DateTime> now;
  std::optional<std::filesystem::path> script;
  std::optional<std::filesystem::path> record;  // --record FILE: the run's input as a script
  bool listReminders = false;
  std::optional<std::pair<int, int>> size;  // --size WxH: offscreen pictures
  bool frameStats = false;                  // --frame-stats: the window's frame rate at exit
  bool autoplay = false;                    // --autoplay: the built-in player plays
  int battles = 1;                          // --battles N: how many the autoplayer plays headless
  float skill = 0.8f;                       // --skill S in [0, 1]: careful 1, casual 0
  float taps = 5.0f;                        // --taps R in [0, 60]: the autoplayer's taps a second
  int shots = -1;  // --shots N: the autoplayer's aimed shots a battle (-1: no limit)
  AntiAliasingOption antiAliasing = AntiAliasingOption::Auto;  // --anti-aliasing: the window's
  std::optional<float> renderScale;  // --render-scale: the window's scene share; none for auto
};

/// Options to run with, or the exit status to end with.
std::variant<Options, int> parseOptions(int argc, char** argv);

}  // namespace app
