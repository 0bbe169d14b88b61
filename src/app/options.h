// Options: the command line of the broadside program.
//
// Contract
// - parseOptions turns argv into Options, or returns an exit status: 0 after --help or
//   --version (already printed), 2 for an unknown or malformed option (a clear message on
//   stderr). Nothing else is checked here; files named by options are opened by their users.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "platform/clock.h"

namespace app {

struct Options {
  bool headless = false;
  std::optional<std::filesystem::path> dataDir;
  std::optional<uint64_t> seed;
  std::optional<std::string> log;  // a file name, or "-" for standard output
  std::optional<platform::DateTime> now;
  std::optional<std::filesystem::path> script;
  bool listReminders = false;
};

/// Options to run with, or the exit status to end with.
std::variant<Options, int> parseOptions(int argc, char** argv);

}  // namespace app
