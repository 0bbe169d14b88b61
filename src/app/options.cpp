#include "app/options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace app {

std::variant<Options, int> parseOptions(int argc, char** argv) {
  CLI::App cli{"Broadside: a naval shooting game. Drag to aim, release to fire."};
  cli.set_version_flag("--version", std::string("broadside ") + BROADSIDE_VERSION);

  Options o;
  std::string dataDir, log, now, script, record;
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
  auto* recordOpt =
      cli.add_option("--record", record, "Write this run's input to FILE as a replayable script")
          ->type_name("FILE");
  cli.add_flag("--list-reminders", o.listReminders, "Print the pending reminders and exit");
  std::string size;
  auto* sizeOpt =
      cli.add_option("--size", size, "Size of offscreen pictures (script shots, captures)")
          ->type_name("WxH");
  cli.add_flag("--frame-stats", o.frameStats, "Print the window's frame rate when it closes");
  cli.add_flag("--autoplay", o.autoplay, "Let the built-in player play");
  cli.add_option("--battles", o.battles, "Battles the autoplayer plays headless (default 1)")
      ->type_name("N")
      ->check(CLI::Range(1, 1000000));
  cli.add_option("--skill", o.skill, "Autoplayer skill: 1 careful, 0 casual (default 0.8)")
      ->type_name("S")
      ->check(CLI::Range(0.0f, 1.0f));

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
  if (*recordOpt) o.record = record;
  const auto canonical = [](const std::filesystem::path& p) {
    std::error_code ec;
    const auto c = std::filesystem::weakly_canonical(p, ec);
    return ec ? p : c;
  };
  if (o.record && o.script && canonical(*o.record) == canonical(*o.script)) {
    std::fprintf(stderr, "--record would overwrite the script it plays\n");
    return 2;
  }
  if (o.autoplay && o.script) {
    std::fprintf(stderr, "--autoplay and --script cannot be used together\n");
    return 2;
  }
  if (*sizeOpt) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(size.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') ||
        w < 1 || h < 1 || w > 8192 || h > 8192) {
      std::fprintf(stderr, "--size: \"%s\" is not WIDTHxHEIGHT (1 to 8192 each)\n", size.c_str());
      return 2;
    }
    o.size = std::make_pair(w, h);
  }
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
