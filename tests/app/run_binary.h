// Helpers for the tests that run the real broadside program.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace app::e2e {

/// The whole file, or "" when it cannot be read.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/// Runs the shell command line and returns its exit status (-1 when it did not exit).
inline int runCommand(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

/// Runs broadside with these arguments (and any redirections) through the shell.
inline int runBroadside(const std::string& args) {
  return runCommand(std::string(BROADSIDE_BINARY) + " " + args);
}

}  // namespace app::e2e
