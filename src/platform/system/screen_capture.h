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
// - A picture backend (setPictureBackend; the window's) only reads the picture back, on the
//   renderer's thread, into a Picture. The capture checks the directory as above and hands the
//   picture to the file writer (file_writer.h), whose job claims the name (for captureNew, the
//   same exclusive claim, in the order taken), encodes and writes the PNG; the outcome is logged
//   (the saved path, or the reason, the claimed name given back) when the writer delivers it:
//   at once inline, at a later frame with the writer's thread. The capture returns false when
//   it failed at once (the name, the directory, the picture) and otherwise whether the file was
//   written, or, on the writer's thread, true. A picture backend takes the place of a file
//   backend and the other way round.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class World;

/// RGBA, rows top first (png.h's order).
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

class ScreenCapture {
 public:
  using Backend = std::function<bool(const std::filesystem::path& file, std::string* error)>;
  using PictureBackend = std::function<bool(Picture& picture, std::string* error)>;

  explicit ScreenCapture(World& world) : world_(world) {}

  void setBackend(Backend backend) {
    backend_ = std::move(backend);
    pictureBackend_ = nullptr;
  }
  void setPictureBackend(PictureBackend backend) {
    pictureBackend_ = std::move(backend);
    backend_ = nullptr;
  }
  bool hasBackend() const { return backend_ || pictureBackend_; }
  bool capture(const std::string& fileName);
  bool captureNew(const std::string& fileName);

 private:
  bool take(const std::string& fileName, bool keepExisting);

  bool handOver(const std::filesystem::path& dir, const std::string& fileName, Picture picture,
                bool keepExisting);

  World& world_;
  Backend backend_;
  PictureBackend pictureBackend_;
};

std::optional<std::filesystem::path> claimFreeFileName(const std::filesystem::path& dir,
                                                       const std::string& name, std::string* error);

}  // namespace platform
