#include "platform/screen_capture.h"

#include <exception>

#include "platform/data_dir.h"
#include "platform/log.h"
#include "platform/world.h"

namespace platform {
namespace {

bool isPlainFileName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

bool ScreenCapture::capture(const std::string& fileName) {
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
  const std::filesystem::path file = dir / fileName;
  std::string error;
  bool ok = false;
  try {
    ok = backend_(file, &error);
  } catch (const std::exception& e) {
    error = std::string("the renderer threw: ") + e.what();
  }
  if (!ok) {
    debugLog("Screen capture: could not save ", file.string(), ": ",
             error.empty() ? std::string("the renderer gave no reason") : error);
    return false;
  }
  debugLog("Screen capture: saved ", file.string());
  return true;
}

}  // namespace platform
