// Folders the benchmarks play their games in: one per process and name under the system's
// temporary folder, so that two benchmark programs run at once (two engineers measuring side by
// side) never wipe each other's saves mid-run. Every folder handed out is removed when the program
// ends.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "support/scratch.h"

namespace bench {

/// The folder named `name` of this process, created if missing (its contents are left as they
/// are: callers that want it empty say so).
inline std::filesystem::path scratchDir(const std::string& name) {
  static std::map<std::string, support::ScratchDir> owned;
  const auto& dir = owned.try_emplace(name, name).first->second.path();
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace bench
