#include "platform/system/screen_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/system/data_dir.h"
#include "platform/system/file_writer.h"
#include "platform/system/png.h"

namespace platform {
namespace {

bool isPlainFileName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

constexpr int kMaxSuffix = 1000;  // more pictures than anyone takes in one second

}  // namespace

std::optional<std::filesystem::path> claimFreeFileName(const std::filesystem::path& dir,
                                                       const std::string& name,
                                                       std::string* error) {
  const std::filesystem::path plain(name);
  const std::string stem = plain.stem().string(), ext = plain.extension().string();
  for (int n = 1; n <= kMaxSuffix; ++n) {
    const std::filesystem::path file = dir / (n == 1 ? name : stem + "-" + std::to_string(n) + ext);
    // O_EXCL: the name is ours only if nobody had it, even another capture at the same moment.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return file;
    }
    if (errno != EEXIST) {
      if (error) *error = "cannot create " + file.string() + ": " + std::strerror(errno);
      return std::nullopt;
    }
  }
  if (error) *error = name + " and its -2 to -" + std::to_string(kMaxSuffix) + " are all taken";
  return std::nullopt;
}

bool ScreenCapture::capture(const std::string& fileName) { return take(fileName, false); }
bool ScreenCapture::captureNew(const std::string& fileName) { return take(fileName, true); }

bool ScreenCapture::take(const std::string& fileName, bool keepExisting) {
  if (!isPlainFileName(fileName)) {
    debugLog("Screen capture: refused file name \"", fileName, "\": it must be a plain file name");
    return false;
  }
  if (!hasBackend()) {
    debugLog("Screen capture: no capture could be taken for \"", fileName,
             "\": there is no renderer");
    return false;
  }
  const std::filesystem::path dir = world_.service<DataDirectory>().path();
  if (!ensureDataDir(dir)) return false;  // it logs which directory and why
  std::string error;
  std::filesystem::path file = dir / fileName;
  const auto failed = [&](const std::string& reason) {
    debugLog("Screen capture: could not save ", file.string(), ": ",
             reason.empty() ? std::string("the renderer gave no reason") : reason);
    return false;
  };
  if (pictureBackend_) {
    Picture picture;
    bool ok = false;
    try {
      ok = pictureBackend_(picture, &error);
    } catch (const std::exception& e) {
      error = std::string("the renderer threw: ") + e.what();
    }
    if (!ok) return failed(error);
    return handOver(dir, fileName, std::move(picture), keepExisting);
  }
  if (keepExisting) {
    const auto claimed = claimFreeFileName(dir, fileName, &error);
    if (!claimed) return failed(error);
    file = *claimed;
  }
  bool ok = false;
  try {
    ok = backend_(file, &error);
  } catch (const std::exception& e) {
    error = std::string("the renderer threw: ") + e.what();
  }
  if (!ok) {
    if (keepExisting) {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
    return failed(error);
  }
  debugLog("Screen capture: saved ", file.string());
  return true;
}

// The name's claim, the encoding and the write are the writer's: a picture is a few megabytes,
// synced to disk, and even creating a name in the directory can wait on the disk's journal.
bool ScreenCapture::handOver(const std::filesystem::path& dir, const std::string& fileName,
                             Picture picture, bool keepExisting) {
  struct Shot {
    Picture picture;
    std::filesystem::path file;  // the name it was given, or asked for
  };
  auto shot = std::make_shared<Shot>(Shot{std::move(picture), dir / fileName});
  bool written = true;
  fileWriter().submit(
      [dir, fileName, shot, keepExisting]() -> FileWriter::Result {
        std::string error;
        if (keepExisting) {
          const auto claimed = claimFreeFileName(dir, fileName, &error);
          if (!claimed) return error;
          shot->file = *claimed;
        }
        Picture p = std::move(shot->picture);  // freed on this thread, not the frame's
        if (writePng(shot->file, p.width, p.height, p.rgba, &error)) return std::nullopt;
        if (keepExisting) {
          std::error_code ignored;
          std::filesystem::remove(shot->file, ignored);
        }
        return error.empty() ? std::string("the picture could not be written") : error;
      },
      // Inline the outcome is the capture's answer; on the thread, the capture has returned.
      [shot,
       answer = fileWriter().background() ? nullptr : &written](const FileWriter::Result& failed) {
        if (answer) *answer = !failed;
        if (failed) {
          debugLog("Screen capture: could not save ", shot->file.string(), ": ", *failed);
        } else {
          debugLog("Screen capture: saved ", shot->file.string());
        }
      });
  return written;
}

}  // namespace platform
