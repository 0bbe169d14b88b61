// broadside: the game's executable.
//
// Without --headless it opens the game window; where no window can be had (no display) it says
// why and runs headless, as --headless does. Output that could not be written (stdout, the
// log) is said on stderr and ends the program with status 1, whatever else went well.
#include <csignal>
#include <cstdio>
#include <variant>

#include "app/headless_runner.h"
#include "app/options.h"
#include "app/window_runner.h"
#include "platform/engine/log.h"
#include "platform/services/notifications.h"
#include "platform/system/data_dir.h"

namespace {

int listReminders(const app::Options& o) {
  // Only reads: it takes no lock, so it may look at the directory of a game that is running.
  const auto dir = platform::resolveDataDirFromEnvironment(o.dataDir);
  if (!dir) {
    std::fprintf(stderr, "broadside: %s\n", platform::kNoDataDirMessage);
    return 1;
  }
  std::string error;
  const auto reminders = platform::readReminders(*dir, &error);
  if (!reminders) {
    std::fprintf(stderr, "broadside: %s\n", error.c_str());
    return 1;
  }
  if (reminders->empty()) {
    std::printf("no pending reminders\n");
  } else {
    std::printf("%s", platform::formatReminders(*reminders).c_str());
  }
  return 0;
}

int run(const app::Options& options) {
  if (options.listReminders) return listReminders(options);
  if (!options.headless) {
    std::string whyNot;
    if (const auto status = app::runWindow(options, &whyNot)) return *status;
    std::fprintf(stderr, "broadside: cannot open the game window (%s); running headless\n",
                 whyNot.c_str());
  }
  return app::runHeadless(options);
}

// A run whose output was lost did not do its work, however it ended.
int withOutputChecked(int status) {
  const auto& failure = platform::outputFailure();
  const bool stdoutLost = std::fflush(stdout) != 0 || std::ferror(stdout);
  if (!failure && !stdoutLost) return status;
  std::fprintf(stderr, "broadside: %s\n",
               failure ? failure->c_str() : "cannot write to standard output");
  return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that went away (`| head -1`) fails the writes, which the run reports, instead of
  // killing it without a word.
  std::signal(SIGPIPE, SIG_IGN);
  auto parsed = app::parseOptions(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  return withOutputChecked(run(std::get<app::Options>(parsed)));
}
