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
  for (const auto& c : script->commands) kinds.push_back(c.kind);
  EXPECT_EQ(kinds,
            (std::vector<Kind>{Kind::Wait, Kind::Frames, Kind::Press, Kind::Move, Kind::Release,
                               Kind::Click, Kind::Pause, Kind::Resume, Kind::State, Kind::Quit}));
  const auto& c = script->commands;
  EXPECT_DOUBLE_EQ(c[0].seconds, 0.5);
  EXPECT_EQ(c[1].frames, 3);
  EXPECT_EQ(c[1].dt, 1.0f / 60.0f);
  EXPECT_EQ(c[1].line, 4);
  EXPECT_FLOAT_EQ(c[3].x, 600.5f);
  EXPECT_EQ(c[5].name, "continueBtn");
  EXPECT_FALSE(script->seed);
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
        BadLine{"frames 2.5",
                "script:1: frames takes one whole number, 0 or more, and an optional frame length"},
        BadLine{"press 10", "script:1: press takes two numbers, X and Y"},
        BadLine{"move 1 2 3", "script:1: move takes two numbers, X and Y"},
        BadLine{"press 2000 10", "script:1: press position is outside the 1080 x 1920 canvas"},
        BadLine{"release now", "script:1: release takes nothing, or two numbers X and Y"},
        BadLine{"release 1 nan", "script:1: release takes two numbers, X and Y"},
        BadLine{"move 1 200000", "script:1: move position is too far outside the canvas"},
        BadLine{"frames 2 0", "script:1: frames: a frame lasts more than 0 and at most 1 second"},
        BadLine{"frames 2 1.5", "script:1: frames: a frame lasts more than 0 and at most 1 second"},
        BadLine{"quit\nseed 3", "script:2: seed must come before the first command"},
        BadLine{"seed -3", "script:1: seed takes one whole number, 0 or more"},
        BadLine{"seed 3\nseed 3", "script:2: seed is given twice"},
        BadLine{"now 2026-02-30T10:00:00",
                "script:1: now takes one time of the form YYYY-MM-DDTHH:MM:SS"},
        BadLine{"click", "script:1: click takes one button name"}));

// What a recording writes: its settings, frames of uneven length, a drag past the canvas's edge.
TEST(Script, ReadsARecordingsSettingsAndFrameLengths) {
  std::string error;
  const auto script = parseScript(
      "# recorded\nseed 18446744073709551615\nnow 2026-12-23T10:00:05\n"
      "frames 4 0.0166712\nmove -80.5 2100.25\nrelease -80.5 2100.25\nrelease\n",
      &error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->seed, 18446744073709551615u);
  EXPECT_EQ(script->now, platform::parseIso("2026-12-23T10:00:05"));
  ASSERT_EQ(script->commands.size(), 4u);
  EXPECT_EQ(script->commands[0].frames, 4);
  EXPECT_EQ(script->commands[0].dt, 0.0166712f);
  EXPECT_EQ(script->commands[1].y, 2100.25f);
  EXPECT_TRUE(script->commands[2].at);
  EXPECT_EQ(script->commands[2].x, -80.5f);
  EXPECT_FALSE(script->commands[3].at);
}

TEST(Script, EmptyTextIsAnEmptyScript) {
  std::string error;
  const auto script = parseScript("\n# nothing\n", &error);
  ASSERT_TRUE(script);
  EXPECT_TRUE(script->commands.empty());
}

}  // namespace
}  // namespace app
