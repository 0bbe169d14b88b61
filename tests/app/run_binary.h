// Helpers for the tests that run the real broadside program.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace app::e2e {

/// Runs the shell command line and returns its exit status (-1 when it did not exit).
inline int runCommand(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

/// Runs broadside with these arguments (and any redirections) through the shell.
inline int runBroadside(const std::string& args) {
  return runCommand(std::string(BROADSIDE_BINARY) + " " + args);
}

/// Runs the shell command line with its standard output a pipe nobody reads any more (as when
/// `| head -1` has ended): every write to it fails. Returns the exit status (-1 when it did not
/// exit, as when a signal ended it).
inline int runWithStdoutPipeClosed(const std::string& command) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  ::close(fds[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::string c = command;
  char sh[] = "/bin/sh", dashC[] = "-c";
  char* argv[] = {sh, dashC, c.data(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) return -1;
  int raw = 0;
  if (::waitpid(pid, &raw, 0) != pid) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace app::e2e
