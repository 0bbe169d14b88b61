/*
 * Turns a file name into a picture on disk. take checks the name, the backend and the directory in
 * that order, then hands the full path to the backend. captureNew differs from capture in first
 * claiming a free name with an empty file, which take removes again if the backend fails.
 */
#include "platform/screen_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>

#include "platform/data_dir.h"
#include "platform/log.h"
#include "platform/world.h"

namespace platform {
namespace {

// Two dots are refused anywhere in the name, so "a..b.png" fails as well as "..".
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
  // The number goes before the last extension: "shot.png" becomes "shot-2.png", and "a.b.png"
  // becomes "a.b-2.png".
  const std::string stem = plain.stem().string(), ext = plain.extension().string();
  for (int n = 1; n <= kMaxSuffix; ++n) {
    const std::filesystem::path file = dir / (n == 1 ? name : stem + "-" + std::to_string(n) + ext);
    // O_EXCL: the name is ours only if nobody had it, even another capture at the same moment.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return file;
    }
    // Only a taken name is worth another try; an error such as a missing directory would meet the
    // next name too.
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
  if (!backend_) {
    debugLog("Screen capture: no capture could be taken for \"", fileName,
             "\": there is no renderer");
    return false;
  }
  const std::filesystem::path dir = world_.service<DataDirectory>().path();
  if (!ensureDataDir(dir)) return false;  // it logs which directory and why
  std::string error;
  // Without keepExisting the backend gets this path even if a picture is already there.
  std::filesystem::path file = dir / fileName;
  if (keepExisting) {
    const auto claimed = claimFreeFileName(dir, fileName, &error);
    if (!claimed) {
      debugLog("Screen capture: could not save ", file.string(), ": ", error);
      return false;
    }
    file = *claimed;
  }
  bool ok = false;
  try {
    ok = backend_(file, &error);
  } catch (const std::exception& e) {
    error = std::string("the renderer threw: ") + e.what();
  }
  if (!ok) {
    // Only a claimed file is removed, because a plain capture's path may hold an earlier picture.
    // The removal's own error is dropped, so the log still gives the backend's reason.
    if (keepExisting) {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
    debugLog("Screen capture: could not save ", file.string(), ": ",
             error.empty() ? std::string("the renderer gave no reason") : error);
    return false;
  }
  debugLog("Screen capture: saved ", file.string());
  return true;
}

}  // namespace platform
