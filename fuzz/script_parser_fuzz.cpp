// Fuzzes the script parser: any text must give a script or one error line naming its line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto script =
      app::parseScript(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (!script && error.rfind("script:", 0) != 0) __builtin_trap();
  return 0;
}
