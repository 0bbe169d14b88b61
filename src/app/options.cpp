#include "app/options.h"

#include <CLI/CLI.hpp>

namespace app {

std::variant<Options, int> parseOptions(int argc, char** argv) {
  CLI::App cli{"Broadside: a naval shooting game. Drag to aim, release to fire."};
  cli.set_version_flag("--version", std::string("broadside ") + BROADSIDE_VERSION);

  Options o;
  std::string dataDir, log, now, script;
  uint64_t seed = 0;
  cli.add_flag("--headless", o.headless, "Run the game without a window");
  auto* dataOpt = cli.add_option("--data-dir", dataDir, "Directory for saved progress and files")
                      ->type_name("DIR");
  auto* seedOpt =
      cli.add_option("--seed", seed, "Random seed (default: from the clock)")->type_name("N");
  auto* logOpt =
      cli.add_option("--log", log, "Write the debug log to FILE, or '-' for standard output")
          ->type_name("FILE");
  auto* nowOpt = cli.add_option("--now", now, "Start the game clock at this local time (headless)")
                     ->type_name("YYYY-MM-DDTHH:MM:SS");
  auto* scriptOpt = cli.add_option("--script", script, "Play scripted input from FILE (headless)")
                        ->type_name("FILE");
  cli.add_flag("--list-reminders", o.listReminders, "Print the pending reminders and exit");

  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return cli.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    cli.exit(e);
    return 2;
  }

  if (*dataOpt && !dataDir.empty()) o.dataDir = dataDir;
  if (*seedOpt) o.seed = seed;
  if (*logOpt) o.log = log;
  if (*scriptOpt) o.script = script;
  if (*nowOpt) {
    o.now = platform::parseIso(now);
    if (!o.now) {
      std::fprintf(stderr, "--now: \"%s\" is not a time of the form YYYY-MM-DDTHH:MM:SS\n",
                   now.c_str());
      return 2;
    }
  }
  return o;
}

}  // namespace app
