// broadside: the game's executable.
//
// Without --headless it opens the game window; where no window can be had (no display) it says
// why and runs headless, as --headless does.
#include <cstdio>
#include <variant>

#include "app/headless_runner.h"
#include "app/options.h"
#include "app/window_runner.h"
#include "platform/data_dir.h"
#include "platform/notifications.h"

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

}  // namespace

int main(int argc, char** argv) {
  auto parsed = app::parseOptions(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const app::Options& options = std::get<app::Options>(parsed);
  if (options.listReminders) return listReminders(options);
  if (!options.headless) {
    std::string whyNot;
    if (const auto status = app::runWindow(options, &whyNot)) return *status;
    std::fprintf(stderr, "broadside: cannot open the game window (%s); running headless\n",
                 whyNot.c_str());
  }
  return app::runHeadless(options);
}
