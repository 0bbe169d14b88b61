/*
 * Feeds text to parseScript and checks either the script that comes back or the exact message left
 * in the error string. A successful parse yields the commands in the order written, with the seed
 * and the time set by now kept beside them; a refused one yields a false result. Refused texts sit
 * in a table run by one parameterized test, while values at the limits that must still pass have
 * their own test. The byte escaping done by printable is also checked directly, without the
 * parser.
 */
#include "app/script.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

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
  // The text ends without a newline, so Quit appears here only if an unterminated last line is
  // still read.
  EXPECT_EQ(kinds,
            (std::vector<Kind>{Kind::Wait, Kind::Frames, Kind::Press, Kind::Move, Kind::Release,
                               Kind::Click, Kind::Pause, Kind::Resume, Kind::State, Kind::Quit}));
  const auto& c = script->commands;
  EXPECT_DOUBLE_EQ(c[0].seconds, 0.5);
  // The trailing comment must be cut off first, or its words would be taken for the optional frame
  // length.
  EXPECT_EQ(c[1].frames, 3);
  // No length was written, so this is the default.
  EXPECT_EQ(c[1].dt, 1.0f / 60.0f);
  EXPECT_EQ(c[1].line, 4);
  EXPECT_FLOAT_EQ(c[3].x, 600.5f);
  EXPECT_EQ(c[5].name, "continueBtn");
  EXPECT_FALSE(script->seed);
}

// The text may span several lines. The error is the whole message, with its line number counted
// from 1.
struct BadLine {
  const char* text;
  const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in BadLine's namespace.
// PrintToStringParamName turns its output into the test name, which must be unique and hold only
// letters, digits and underscores.
void PrintTo(const BadLine& c, std::ostream* os) {
  *os << support::caseName(support::spelled(c.text));
}

class ScriptErrors : public ::testing::TestWithParam<BadLine> {};

TEST_P(ScriptErrors, NameTheLineAndWhatIsWrong) {
  std::string error;
  EXPECT_FALSE(parseScript(GetParam().text, &error));
  EXPECT_EQ(error, GetParam().error);
}

// The frame limit is a day at 60 frames a second: 86400 * 60 = 5184000. The refused seed
// 18446744073709551616 is 2^64, one more than 64 bits hold. The literal after \x9b is split
// because a hex escape would swallow the digits 31. The last row has 62 characters, of which the
// message keeps 40 before the dots.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptErrors,
    ::testing::Values(
        BadLine{"jump 1", "script:1: unknown command \"jump\""},
        BadLine{"wait\n", "script:1: wait takes one number of seconds, 0 to 86400"},
        BadLine{"# ok\nwait -1", "script:2: wait takes one number of seconds, 0 to 86400"},
        BadLine{"wait nan", "script:1: wait takes one number of seconds, 0 to 86400"},
        BadLine{
            "frames 2.5",
            "script:1: frames takes one whole number, 0 to 5184000, and an optional frame length"},
        BadLine{"press 10", "script:1: press takes two numbers, X and Y"},
        BadLine{"move 1 2 3", "script:1: move takes two numbers, X and Y"},
        BadLine{"press 2000 10", "script:1: press position is outside the 1080 x 1920 canvas"},
        BadLine{"release now", "script:1: release takes nothing, or two numbers X and Y"},
        BadLine{"release 1 nan", "script:1: release takes two numbers, X and Y"},
        BadLine{"move 1 200000", "script:1: move position is too far outside the canvas"},
        BadLine{"frames 2 0", "script:1: frames: a frame lasts from 0.000001 to 1 second"},
        BadLine{"frames 2 1.5", "script:1: frames: a frame lasts from 0.000001 to 1 second"},
        BadLine{"quit\nseed 3", "script:2: seed must come before the first command"},
        BadLine{"seed -3", "script:1: seed takes one whole number, 0 or more"},
        BadLine{"seed 3\nseed 3", "script:2: seed is given twice"},
        BadLine{"now 2026-02-30T10:00:00",
                "script:1: now takes one time of the form YYYY-MM-DDTHH:MM:SS"},
        BadLine{"click", "script:1: click takes one button name"},
        // Bounds no real script meets: a day of game time, a frame of at least a microsecond.
        BadLine{"wait 1e308", "script:1: wait takes one number of seconds, 0 to 86400"},
        BadLine{"wait 1e17", "script:1: wait takes one number of seconds, 0 to 86400"},
        BadLine{"wait 86400.5", "script:1: wait takes one number of seconds, 0 to 86400"},
        BadLine{"frames 10 1e-300", "script:1: frames: a frame lasts from 0.000001 to 1 second"},
        BadLine{"frames 10 0.0000009", "script:1: frames: a frame lasts from 0.000001 to 1 second"},
        BadLine{"frames 5184001",
                "script:1: frames takes one whole number, 0 to 5184000, and an optional frame "
                "length"},
        BadLine{"frames 99999999999999999999",
                "script:1: frames takes one whole number, 0 to 5184000, and an optional frame "
                "length"},
        BadLine{"press inf 10", "script:1: press takes two numbers, X and Y"},
        BadLine{"move -inf 10", "script:1: move takes two numbers, X and Y"},
        BadLine{"seed 18446744073709551616", "script:1: seed takes one whole number, 0 or more"},
        BadLine{"seed 1e3", "script:1: seed takes one whole number, 0 or more"},
        // A line's own bytes are shown escaped, never sent raw to the terminal.
        BadLine{"\x1b[2J\x07go", "script:1: unknown command \"\\x1b[2J\\x07go\""},
        BadLine{"go\xc2\x9b"
                "31m\xff",
                "script:1: unknown command \"go\\xc2\\x9b31m\\xff\""},
        BadLine{"abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz",
                "script:1: unknown command \"abcdefghijklmnopqrstuvwxyz0123456789abcd...\""}),
    ::testing::PrintToStringParamName());

// Both ends of a range are included: 86400 passes here, while the table refuses 86400.5.
TEST(Script, TheBoundsThemselvesAreAllowed) {
  std::string error;
  const auto script =
      parseScript("wait 86400\nframes 5184000 0.000001\nframes 0 1\nclick caf\xc3\xa9", &error);
  ASSERT_TRUE(script) << error;
  EXPECT_DOUBLE_EQ(script->commands[0].seconds, 86400.0);
  EXPECT_EQ(script->commands[1].frames, 5184000);
  // The float nearest to 0.000001 lies slightly below it, so comparing the narrowed value with a
  // double bound would refuse this length.
  EXPECT_EQ(script->commands[1].dt, 0.000001f);
}

TEST(Script, PrintableKeepsTextAndUtf8AndEscapesTheRest) {
  EXPECT_EQ(printable("plain text, caf\xc3\xa9 \xe2\x9a\x93"),
            "plain text, caf\xc3\xa9 \xe2\x9a\x93");
  EXPECT_EQ(printable("a\tb\r\n\x7f"), "a\\x09b\\x0d\\x0a\\x7f");
  // The explicit length keeps the leading zero byte, which would end a C string. The other two
  // bytes begin a three-byte character that never completes, so each is escaped.
  EXPECT_EQ(printable(std::string_view("\0\xe2\x9a", 3)), "\\x00\\xe2\\x9a");
  EXPECT_EQ(printable(std::string_view("a\xc2\x9b", 2)), "a\\xc2");  // nothing read past the end
  // These look like UTF-8 but are invalid: an encoded surrogate, then an overlong slash.
  EXPECT_EQ(printable("\xed\xa0\x80\xc0\xaf"), "\\xed\\xa0\\x80\\xc0\\xaf");
  EXPECT_EQ(printable("0123456789", 4), "0123...");
}

// What a recording writes: its settings, frames of uneven length, a drag past the canvas's edge.
TEST(Script, ReadsARecordingsSettingsAndFrameLengths) {
  std::string error;
  const auto script = parseScript(
      "# recorded\nseed 18446744073709551615\nnow 2026-12-23T10:00:05\n"
      "frames 4 0.0166712\nmove -80.5 2100.25\nrelease -80.5 2100.25\nrelease\n",
      &error);
  ASSERT_TRUE(script) << error;
  // The largest 64-bit value must survive exactly; a trip through double would round it.
  EXPECT_EQ(script->seed, 18446744073709551615u);
  EXPECT_EQ(script->now, platform::parseIso("2026-12-23T10:00:05"));
  // Seven lines give four commands, as the comment, seed and now add none.
  ASSERT_EQ(script->commands.size(), 4u);
  EXPECT_EQ(script->commands[0].frames, 4);
  EXPECT_EQ(script->commands[0].dt, 0.0166712f);
  // Below the 1920 canvas edge, yet accepted: a move may leave the canvas, where a press may not.
  EXPECT_EQ(script->commands[1].y, 2100.25f);
  // Tells a release with its own position from the bare one that follows.
  EXPECT_TRUE(script->commands[2].at);
  EXPECT_EQ(script->commands[2].x, -80.5f);
  EXPECT_FALSE(script->commands[3].at);
}

TEST(Script, EmptyTextIsAnEmptyScript) {
  std::string error;
  const auto script = parseScript("\n# nothing\n", &error);
  // A script with no commands is a success, not an error.
  ASSERT_TRUE(script);
  EXPECT_TRUE(script->commands.empty());
}

}  // namespace
}  // namespace app
