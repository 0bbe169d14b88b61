// broadside: the game's executable.
//
// For now it resolves and prepares the data directory and reports what it would run; the
// window, the headless runner and the script player plug in here as they are built.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/data_dir.h"

int main(int argc, char** argv) {
  CLI::App app{"Broadside: a naval shooting game. Drag to aim, release to fire."};
  app.set_version_flag("--version", std::string("broadside ") + BROADSIDE_VERSION);

  std::string dataDir;
  app.add_option("--data-dir", dataDir, "Directory for saved progress and other files")
      ->type_name("DIR");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Bad options are the user's mistake, not a crash: say what was wrong and exit with 2.
    app.exit(e);
    return 2;
  }

  std::optional<std::filesystem::path> option;
  if (!dataDir.empty()) option = dataDir;
  const std::filesystem::path dir = platform::resolveDataDirFromEnvironment(option);
  if (!platform::ensureDataDir(dir)) {
    std::fprintf(stderr, "broadside: cannot use data directory %s\n", dir.c_str());
    return 1;
  }
  std::printf("broadside %s\ndata directory: %s\n", BROADSIDE_VERSION, dir.c_str());
  return 0;
}
