#include "app/script.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Kind = ScriptCommand::Kind;

TEST(Script, ParsesEveryCommandWithCommentsAndBlankLines) {
  std::string error;
  const auto script = parseScript(
      "# a short battle\n"
      "wait 0.5\n"
      "\n"
      "frames 3   # three frames\n"
      "press 540 300\n"
      "move 600.5 320\n"
      "release\n"
      "click continueBtn\n"
      "pause\nresume\nstate\nquit",
      &error);
  ASSERT_TRUE(script) << error;
  std::vector<Kind> kinds;
  for (const auto& c : *script) kinds.push_back(c.kind);
  EXPECT_EQ(kinds,
            (std::vector<Kind>{Kind::Wait, Kind::Frames, Kind::Press, Kind::Move, Kind::Release,
                               Kind::Click, Kind::Pause, Kind::Resume, Kind::State, Kind::Quit}));
  EXPECT_DOUBLE_EQ((*script)[0].seconds, 0.5);
  EXPECT_EQ((*script)[1].frames, 3);
  EXPECT_EQ((*script)[1].line, 4);
  EXPECT_FLOAT_EQ((*script)[3].x, 600.5f);
  EXPECT_EQ((*script)[5].name, "continueBtn");
}

struct BadLine {
  const char* text;
  const char* error;
};

class ScriptErrors : public ::testing::TestWithParam<BadLine> {};

TEST_P(ScriptErrors, NameTheLineAndWhatIsWrong) {
  std::string error;
  EXPECT_FALSE(parseScript(GetParam().text, &error));
  EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptErrors,
    ::testing::Values(
        BadLine{"jump 1", "script:1: unknown command \"jump\""},
        BadLine{"wait\n", "script:1: wait takes one number of seconds, 0 or more"},
        BadLine{"# ok\nwait -1", "script:2: wait takes one number of seconds, 0 or more"},
        BadLine{"wait nan", "script:1: wait takes one number of seconds, 0 or more"},
        BadLine{"frames 2.5", "script:1: frames takes one whole number, 0 or more"},
        BadLine{"press 10", "script:1: press takes two numbers, X and Y"},
        BadLine{"move 1 2 3", "script:1: move takes two numbers, X and Y"},
        BadLine{"press 2000 10", "script:1: press position is outside the 1080 x 1920 canvas"},
        BadLine{"release now", "script:1: release takes no arguments"},
        BadLine{"click", "script:1: click takes one button name"}));

TEST(Script, EmptyTextIsAnEmptyScript) {
  std::string error;
  const auto script = parseScript("\n# nothing\n", &error);
  ASSERT_TRUE(script);
  EXPECT_TRUE(script->empty());
}

}  // namespace
}  // namespace app
