// broadside: the game's executable.
//
// The desktop window comes with its own front end; until it is there, every run is headless.
#include <cstdio>
#include <variant>

#include "app/headless_runner.h"
#include "app/options.h"
#include "platform/data_dir.h"
#include "platform/notifications.h"

namespace {

int listReminders(const app::Options& o) {
  const auto dir = platform::resolveDataDirFromEnvironment(o.dataDir);
  std::string error;
  const auto reminders = platform::readReminders(dir, &error);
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
  if (!options.headless)
    std::fprintf(stderr, "broadside: the game window is not built yet; running headless\n");
  return app::runHeadless(options);
}
