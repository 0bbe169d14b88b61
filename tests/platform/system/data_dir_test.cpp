/*
 * Checks how the data directory is chosen and then created. The choice is tested first as a
 * function of three plain arguments, then through the process environment, which the test changes
 * and puts back. Creation is tested on a scratch directory, where success must be silent and
 * failure must leave exactly one log line.
 */
#include "platform/system/data_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/engine/log.h"
#include "support/scratch_fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(DataDirTest, ResolutionOrder) {
  struct Case {
    std::optional<fs::path> option;
    const char* xdg;
    const char* home;
    std::optional<fs::path> want;  // none: the program refuses to guess
  };
  // A non-empty option wins as given, even when relative. The environment values count only when
  // absolute: "xdg/relative" falls through to home, and with no absolute home either the result is
  // none.
  const Case cases[] = {
      {fs::path("/opt/saves"), "/xdg", "/home/u", "/opt/saves"},
      {fs::path("rel/saves"), nullptr, nullptr, "rel/saves"},
      {fs::path(""), "/xdg", "/home/u", "/xdg/broadside"},  // an empty option is no option
      {std::nullopt, "/xdg", "/home/u", "/xdg/broadside"},
      {std::nullopt, "xdg/relative", "/home/u", "/home/u/.local/share/broadside"},
      {std::nullopt, "", "/home/u", "/home/u/.local/share/broadside"},
      {std::nullopt, nullptr, "/home/u", "/home/u/.local/share/broadside"},
      {fs::path("/opt/saves"), nullptr, nullptr, "/opt/saves"},
      {std::nullopt, "xdg/relative", nullptr, std::nullopt},
      {std::nullopt, nullptr, "", std::nullopt},
      {std::nullopt, nullptr, nullptr, std::nullopt},
      {std::nullopt, nullptr, "relative/home", std::nullopt},
      {std::nullopt, "/xdg", "relative/home", "/xdg/broadside"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveDataDir(c.option, c.xdg, c.home), c.want)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

TEST(DataDirTest, FromEnvironmentReadsXdgDataHome) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  // The value is copied because the pointer from getenv() may not survive the setenv() below.
  const std::optional<std::string> old = saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("XDG_DATA_HOME", "/from/env", 1);
  // The result is kept and checked only after the variable is restored, so later tests see the
  // environment as it was.
  const auto got = resolveDataDirFromEnvironment(std::nullopt);
  if (old) {
    setenv("XDG_DATA_HOME", old->c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  EXPECT_EQ(got, fs::path("/from/env/broadside"));
  EXPECT_EQ(resolveDataDirFromEnvironment(fs::path("/given")), fs::path("/given"));
}

class DataDirFsTest : public support::ScratchTest {
 protected:
  const fs::path root_ = scratch_.path();
};

TEST_F(DataDirFsTest, CreatesNestedDirectoriesAndAcceptsExistingOnes) {
  const fs::path dir = root_ / "a" / "b" / "c";
  CaptureLog log;
  EXPECT_TRUE(ensureDataDir(dir));
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_TRUE(ensureDataDir(dir));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(DataDirFsTest, FailsWithOneLogLineWhenInTheWayOfAFile) {
  const fs::path file = root_ / "occupied";
  support::writeFile(file, "x");
  // Two ways to be blocked: the path itself is a file, or one of its parents is.
  for (const fs::path& dir : {file, file / "below"}) {
    // A fresh capture for each path keeps the count of one line per call.
    CaptureLog log;
    EXPECT_FALSE(ensureDataDir(dir)) << dir;
    ASSERT_EQ(log.lines().size(), 1u) << dir;
    EXPECT_NE(log.lines()[0].find(dir.string()), std::string::npos) << log.lines()[0];
  }
  EXPECT_TRUE(fs::is_regular_file(file));
}

}  // namespace
}  // namespace platform
