// Scratch folders and whole files for tests and benchmarks.
//
//   const support::ScratchDir scratch("settings");
//   support::writeFile(scratch / "settings.json", "{\"muted\": true}");
//   EXPECT_EQ(support::readFile(scratch / "settings.json"), "{\"muted\": true}");
//
// Every folder is new and its own (mkdtemp under the temporary directory, which honours TMPDIR:
// the tests run with the build tree's test-tmp), so two runs at once never share one, and it is
// removed with everything in it when the ScratchDir goes away.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace support {

/// The whole file as bytes, or "" when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// Writes `bytes` as the whole file, replacing what was there; throws when it cannot, so a test
/// never goes on from a fixture that is not in place.
inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

class ScratchDir {
 public:
  /// A new empty folder named after `label` (letters, digits, '.', '-' and '_' are kept).
  explicit ScratchDir(std::string_view label = "scratch") {
    std::string name = label.starts_with("broadside") ? "" : "broadside-";
    for (const char c : label.substr(0, 96)) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
      name += plain ? c : '_';
    }
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::system_error(errno, std::generic_category(), "cannot make " + pattern);
    path_ = pattern;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    if (!kept_) removeAll(path_);
  }

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& inside) const {
    return path_ / inside;
  }

  /// Leaves the folder in place, for a look at what a failed run left.
  void keep() { kept_ = true; }

 private:
  // Tests take permissions away to see the game cope; whatever they left is removed all the same.
  static void removeAll(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::remove_all(path, ec) != static_cast<std::uintmax_t>(-1)) return;
    grantOwner(path);
    std::filesystem::remove_all(path, ec);
  }
  static void grantOwner(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    for (const auto& entry : std::filesystem::directory_iterator(path, ec)) grantOwner(entry);
  }

  std::filesystem::path path_;
  bool kept_ = false;
};

}  // namespace support
