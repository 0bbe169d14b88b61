/*
 * Checks how parseOptions turns a command line into either a settled Options or an exit status
 * with a message on stderr. The tests go through parse(), which builds an argv, runs the parser
 * and keeps both outcomes for the assertions. A table of bad values drives one parameterized test
 * of refusals, and plain tests cover accepted bounds, the choices that default to auto, and the
 * escaping of messages. Nothing is launched, so a case costs one function call.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.h"

namespace app {
namespace {

struct Parsed {
  // Options when the command line was accepted, otherwise the exit status the program should end
  // with.
  std::variant<Options, int> result;
  std::string err;
};

// Takes its arguments by value because argv needs writable characters: the pointers lead into this
// copy, which outlives the parseOptions call. The program name goes in before any pointer is
// taken, since a later insert could move the strings and leave argv dangling.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "broadside");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  testing::internal::CaptureStderr();
  Parsed p{parseOptions(static_cast<int>(argv.size()), argv.data()), {}};
  p.err = testing::internal::GetCapturedStderr();
  return p;
}

struct BadOption {
  const char* option;
  const char* value;
  const char* says;  // what the message on stderr holds
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so a
// failing case shows its option and value.
void PrintTo(const BadOption& b, std::ostream* os) { *os << b.option << " \"" << b.value << "\""; }

class BadOptions : public testing::TestWithParam<BadOption> {};

// Every value that is not plainly in range is refused, never wrapped, rounded or read in part.
TEST_P(BadOptions, AreRefusedWithStatusTwoAndAMessage) {
  const BadOption& b = GetParam();
  const Parsed p = parse({"--headless", b.option, b.value});
  // Has to stop the test here: std::get on the other alternative would throw.
  ASSERT_TRUE(std::holds_alternative<int>(p.result)) << b.option << " \"" << b.value << "\"";
  EXPECT_EQ(std::get<int>(p.result), 2);
  EXPECT_NE(p.err.find(b.says), std::string::npos) << p.err;
}

// The upper bound is 2^64 - 1. The table's 18446744073709551616 is one more, which would wrap to
// seed 0 in unsigned 64-bit arithmetic.
constexpr const char* kSeed = "is not a whole number from 0 to 18446744073709551615";
constexpr const char* kBattles = "is not a whole number from 1 to 1000000";
constexpr const char* kSkill = "is not a number from 0 to 1";
constexpr const char* kSize = "is not WIDTHxHEIGHT";
constexpr const char* kTaps = "is not a number from 0 to 60";
constexpr const char* kShots = "is not a whole number from 0 to 1000000";
constexpr const char* kScale = "is not auto, 1, 0.85 or 0.7";

// Several rows aim at one parsing shortcut. A width of 4294967297 is 2^32 + 1 and would pass as 1
// if cut to 32 bits; 0x0.8p0 is 0.5 to strtod, which also skips the leading space of " 0.5"; nan
// compares false with both bounds, so a test for "below 0 or above 1" alone would let it in.
INSTANTIATE_TEST_SUITE_P(
    Table, BadOptions,
    testing::Values(
        BadOption{"--seed", "-1", kSeed}, BadOption{"--seed", "18446744073709551616", kSeed},
        BadOption{"--seed", "1e23", kSeed}, BadOption{"--seed", "", kSeed},
        BadOption{"--seed", " 5", kSeed}, BadOption{"--seed", "+5", kSeed},
        BadOption{"--seed", "0x10", kSeed}, BadOption{"--seed", "5 ", kSeed},
        BadOption{"--battles", "-1", kBattles}, BadOption{"--battles", "0", kBattles},
        BadOption{"--battles", "1000001", kBattles},
        BadOption{"--battles", "99999999999999999999", kBattles},
        BadOption{"--battles", "", kBattles}, BadOption{"--battles", "+5", kBattles},
        BadOption{"--battles", " 3", kBattles}, BadOption{"--battles", "1e3", kBattles},
        BadOption{"--battles", "1.5", kBattles}, BadOption{"--skill", "nan", kSkill},
        BadOption{"--skill", "-nan", kSkill}, BadOption{"--skill", "inf", kSkill},
        BadOption{"--skill", "", kSkill}, BadOption{"--skill", " 0.5", kSkill},
        BadOption{"--skill", "0x0.8p0", kSkill}, BadOption{"--skill", "0.5x", kSkill},
        BadOption{"--skill", "1.0000001", kSkill}, BadOption{"--skill", "-0.1", kSkill},
        BadOption{"--taps", "-1", kTaps}, BadOption{"--taps", "60.5", kTaps},
        BadOption{"--taps", "nan", kTaps}, BadOption{"--taps", "", kTaps},
        BadOption{"--shots", "-1", kShots}, BadOption{"--shots", "1000001", kShots},
        BadOption{"--shots", "2.5", kShots}, BadOption{"--size", "5x 5", kSize},
        BadOption{"--size", "+5x5", kSize}, BadOption{"--size", " 5x5", kSize},
        BadOption{"--size", "99999999999999999999x5", kSize},
        BadOption{"--size", "4294967297x5", kSize}, BadOption{"--size", "", kSize},
        BadOption{"--size", "5x5x", kSize}, BadOption{"--size", "0x5", kSize},
        BadOption{"--now", "", "is not a time"},
        BadOption{"--anti-aliasing", "MSAA", "is not auto, msaa or off"},
        BadOption{"--anti-aliasing", "", "is not auto, msaa or off"},
        BadOption{"--render-scale", "0.5", kScale}, BadOption{"--render-scale", "1.0", kScale},
        BadOption{"--render-scale", "AUTO", kScale}, BadOption{"--render-scale", "", kScale},
        BadOption{"--now", "2026-12-23T18:30:00 ", "is not a time"}),
    [](const auto& info) {
      const auto& c = info.param;
      // Test names must be unique within the suite, and the empty value recurs under many options,
      // so the name needs both parts.
      return support::caseName(c.option, support::spelled(c.value));
    });

TEST(Options, ValuesAtTheirBoundsAreTaken) {
  // The capital X in 1X8192 shows that the size separator may be of either case. 0.25 is exact in
  // binary, so the float can be compared with ==.
  const Parsed p =
      parse({"--seed", "18446744073709551615", "--battles", "1000000", "--skill", "0.25", "--size",
             "1X8192", "--now", "2026-12-23T18:30:00", "--taps", "60", "--shots", "1000000"});
  ASSERT_TRUE(std::holds_alternative<Options>(p.result)) << p.err;
  const Options& o = std::get<Options>(p.result);
  EXPECT_EQ(o.seed, 18446744073709551615u);
  EXPECT_EQ(o.battles, 1000000);
  EXPECT_EQ(o.skill, 0.25f);
  EXPECT_EQ(o.size, std::make_pair(1, 8192));
  EXPECT_EQ(o.now, platform::parseIso("2026-12-23T18:30:00"));
  EXPECT_EQ(o.taps, 60.0f);
  EXPECT_EQ(o.shots, 1000000);

  // The lower bounds, except for skill, which takes its upper bound: 1e-0 is 1. An exponent is
  // thus fine for skill, though --battles refuses 1e3.
  const Parsed zero =
      parse({"--seed", "0", "--battles", "1", "--skill", "1e-0", "--taps", "0", "--shots", "0"});
  ASSERT_TRUE(std::holds_alternative<Options>(zero.result)) << zero.err;
  EXPECT_EQ(std::get<Options>(zero.result).seed, 0u);
  EXPECT_EQ(std::get<Options>(zero.result).skill, 1.0f);
  EXPECT_EQ(std::get<Options>(zero.result).taps, 0.0f);
  EXPECT_EQ(std::get<Options>(zero.result).shots, 0);
}

TEST(Options, RenderScaleIsAutoUnlessAsked) {
  struct Case {
    std::vector<std::string> args;
    // Empty stands for auto, so leaving the option out and asking for auto must give the same
    // result.
    std::optional<float> scale;
  };
  for (const Case& c :
       {Case{{}, std::nullopt}, Case{{"--render-scale", "auto"}, std::nullopt},
        Case{{"--render-scale", "1"}, 1.0f}, Case{{"--render-scale", "0.85"}, 0.85f},
        Case{{"--render-scale", "0.7"}, 0.7f}}) {
    const Parsed p = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<Options>(p.result)) << p.err;
    // The comparison is exact: 0.85 on the command line must become the same float as the literal
    // 0.85f.
    EXPECT_EQ(std::get<Options>(p.result).renderScale, c.scale);
  }
}

TEST(Options, AntiAliasingIsAutoUnlessAsked) {
  struct Case {
    std::vector<std::string> args;
    AntiAliasingOption mode;
  };
  // Only lower-case spellings appear here; the table of bad values has MSAA refused.
  for (const Case& c : {Case{{}, AntiAliasingOption::Auto},
                        Case{{"--anti-aliasing", "auto"}, AntiAliasingOption::Auto},
                        Case{{"--anti-aliasing", "msaa"}, AntiAliasingOption::Msaa},
                        Case{{"--anti-aliasing", "off"}, AntiAliasingOption::Off}}) {
    const Parsed p = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<Options>(p.result)) << p.err;
    EXPECT_EQ(std::get<Options>(p.result).antiAliasing, c.mode);
  }
}

// What a person typed is shown back escaped: a terminal never receives its control bytes.
TEST(Options, MessagesShowControlBytesEscaped) {
  // The first three options carry the control bytes in their value, the last one in its own name,
  // which covers the message for an unknown option too.
  for (const char* option : {"--now", "--seed", "--size", "--bogus\x1b[2J"}) {
    const Parsed p = parse({option, "\x1b]0;owned\x07"});
    EXPECT_EQ(std::get<int>(p.result), 2) << option;
    EXPECT_EQ(p.err.find('\x1b'), std::string::npos) << p.err;
    EXPECT_EQ(p.err.find('\x07'), std::string::npos) << p.err;
    // Looks for the four visible characters \x1b. Without this, an empty message would satisfy the
    // two checks before it.
    EXPECT_NE(p.err.find("\\x1b"), std::string::npos) << p.err;
  }
}

}  // namespace
}  // namespace app
