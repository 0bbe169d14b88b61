// Screen capture: saves what the screen shows to an image file in the data directory.
//
// Contract
// - ScreenCapture is the world's service. The renderer that can take a picture installs a
//   backend, which writes the picture (a PNG, see png.h) to the path it is given and returns
//   false with the reason in *error when it cannot.
// - capture(fileName) puts the file in the world's data directory (DataDirectory, created when
//   missing). The name must be a plain file name: an empty one, or one holding '/', "..", or a
//   NUL, is refused. Every outcome is one debug-log line: the refused name, no backend (no
//   renderer: no capture could be taken), the backend's error, or the saved path. It returns
//   whether the file was written.
// - captureNew(fileName) is capture that keeps what is there: when the name is taken it saves as
//   "STEM-2.EXT", "STEM-3.EXT", ... (two screenshots in one second keep both pictures). A name
//   it claimed for a picture that could then not be saved is given back (the empty file goes).
// - claimFreeFileName(dir, name) finds that free name and creates it empty, in one step, so
//   that no other capture can take it; nullopt with the reason when it cannot.
// - A backend that throws counts as a failed capture; the exception does not escape.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform {

class World;

class ScreenCapture {
 public:
  using Backend = std::function<bool(const std::filesystem::path& file, std::string* error)>;

  explicit ScreenCapture(World& world) : world_(world) {}

  void setBackend(Backend backend) { backend_ = std::move(backend); }
  bool hasBackend() const { return static_cast<bool>(backend_); }
  bool capture(const std::string& fileName);
  bool captureNew(const std::string& fileName);

 private:
  bool take(const std::string& fileName, bool keepExisting);

  World& world_;
  Backend backend_;
};

std::optional<std::filesystem::path> claimFreeFileName(const std::filesystem::path& dir,
                                                       const std::string& name, std::string* error);

}  // namespace platform
