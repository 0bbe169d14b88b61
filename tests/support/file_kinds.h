// Things that can stand where the game expects one of its files, for tests of every reader.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace file_kinds {

namespace fs = std::filesystem;

struct FileKind {
  const char* name;
  std::function<void(const fs::path&)> make;
};

inline void PrintTo(const FileKind& kind, std::ostream* os) { *os << kind.name; }

/// A file of `size` bytes that takes no room on the disk.
inline void makeSparse(const fs::path& p, off_t size) {
  support::writeFile(p, "");
  ASSERT_EQ(::truncate(p.c_str(), size), 0);
}

/// Not files the game could read: a pipe would block a plain read, /dev/zero never ends, and
/// /proc/self/mem is a regular file whose first page answers every read with EIO.
inline std::vector<FileKind> unreadableKinds() {
  return {
      {"directory", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
      {"named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link to dev zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"read error", [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); }},
  };
}

/// What stands at a path, to see that nothing was changed: its type, a link's target, and a
/// file's size and first bytes.
inline std::string fingerprint(const fs::path& p) {
  std::error_code ec;
  const auto st = fs::symlink_status(p, ec);
  std::string f = std::to_string(static_cast<int>(st.type()));
  if (st.type() == fs::file_type::symlink) f.append(" -> ").append(fs::read_symlink(p, ec));
  if (st.type() == fs::file_type::regular) {
    std::ifstream in(p, std::ios::binary);
    char head[64] = {};
    in.read(head, sizeof head);
    f.append(" ").append(std::to_string(fs::file_size(p, ec))).append(" ");
    f.append(head, static_cast<size_t>(in.gcount()));
  }
  return f;
}

}  // namespace file_kinds
