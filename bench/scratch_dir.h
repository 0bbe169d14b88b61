// Folders the benchmarks play their games in: one per process under the system's temporary
// folder, so that two benchmark programs run at once (two engineers measuring side by side) never
// wipe each other's saves mid-run. Every folder handed out is removed when the program ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

/// The folder named `name` of this process, created if missing (its contents are left as they
/// are: callers that want it empty say so).
inline std::filesystem::path scratchDir(const std::string& name) {
  struct Owned {
    std::vector<std::filesystem::path> dirs;
    ~Owned() {
      std::error_code ignored;
      for (const auto& d : dirs) std::filesystem::remove_all(d, ignored);
    }
  };
  static Owned owned;
  const auto dir = std::filesystem::temp_directory_path() /
                   (name + "-" + std::to_string(static_cast<long>(::getpid())));
  bool known = false;
  for (const auto& d : owned.dirs) known = known || d == dir;
  if (!known) owned.dirs.push_back(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace bench
