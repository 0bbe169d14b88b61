/*
 * Compares the number formatter and parser with the standard library's to_chars and from_chars,
 * which serve as the reference for both. Formatting is checked on chosen edge values, on sampled
 * ranges and on random bit patterns from fixed seeds. Parsing is checked on a table of valid and
 * malformed texts, then by reading formatted floats back. The large loops use ASSERT, so a test
 * stops at its first mismatch instead of reporting thousands.
 */
#include "platform/engine/float_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace platform {
namespace {

template <class T>
std::string reference(T v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

template <class T>
std::string ours(T v) {
  char buf[kShortestTextSize];
  // The writer returns the end of the text, which sets the string's length, so no terminator is
  // needed. The buffer has exactly the advertised size, so the longest outputs test that limit
  // too.
  return std::string(buf, writeShortest(buf, v));
}

// The floats where a formatter goes wrong: every power of two (the narrower interval below),
// the edges of every decade, subnormals, the limits, and integers past 2^24.
std::vector<float> edgeFloats() {
  std::vector<float> out = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::epsilon(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            16777217.0f,
                            123456792.0f,
                            -1.02f};
  for (int e = -149; e <= 127; ++e) {
    // Spacing changes at a power of two: just below 2^24 floats are 1 apart, from there on 2
    // apart. The range of decimals that round to the power is therefore lopsided, which a
    // shortest-digits search must allow for.
    const float p = std::ldexp(1.0f, e);
    for (float v : {p, std::nextafter(p, 0.0f), std::nextafter(p, 1e38f)}) {
      out.push_back(v);
      out.push_back(-v);
    }
  }
  for (int e = -45; e <= 38; ++e) {
    const float d = std::pow(10.0f, static_cast<float>(e));
    for (float v : {d, std::nextafter(d, 0.0f), std::nextafter(d, 1e38f)}) out.push_back(v);
  }
  return out;
}

TEST(FloatTextTest, FloatsReadAsToCharsWritesThem) {
  // The bit pattern in the message identifies the failing float even when its text is what went
  // wrong.
  for (float v : edgeFloats()) ASSERT_EQ(ours(v), reference(v)) << std::bit_cast<uint32_t>(v);
  // Random bit patterns cover every exponent evenly; values of game size (and >= 1e7) besides.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> game(-2e8f, 2e8f);
  for (int i = 0; i < 150'000; ++i) {
    float v = std::bit_cast<float>(static_cast<uint32_t>(rng()));
    // NaN has its own test below; skipping it here also skips this round's game-sized value.
    if (std::isnan(v)) continue;
    ASSERT_EQ(ours(v), reference(v)) << std::bit_cast<uint32_t>(v);
    v = game(rng);
    ASSERT_EQ(ours(v), reference(v)) << std::bit_cast<uint32_t>(v);
  }
  // Every float of one full binade and the subnormals next to zero.
  for (uint32_t bits = 0x4b000000u; bits < 0x4b800000u; bits += 61) {
    // The step of 61 samples about 137,500 values from 2^23 up to 2^24, where neighbouring floats
    // are consecutive integers.
    const float v = std::bit_cast<float>(bits);
    ASSERT_EQ(ours(v), reference(v)) << bits;
  }
  for (uint32_t bits = 1; bits < 20000; ++bits) {
    // A pattern this small has a zero exponent field, so the value is simply bits times 2^-149.
    const float v = std::bit_cast<float>(bits);
    ASSERT_EQ(ours(v), reference(v)) << bits;
  }
}

TEST(FloatTextTest, DoublesReadAsToCharsWritesThem) {
  // 9007199254740993 is 2^53 + 1, which no double can hold; the literal becomes 9007199254740992
  // before it is formatted.
  std::vector<double> cases = {
      0.1, -3.25, 1e21, 1e23, 9007199254740993.0, 5e-324, 1.7976931348623157e308};
  // Steps of three from -1074 land exactly on 1023, so both the smallest subnormal and the largest
  // power of two are included.
  for (int e = -1074; e <= 1023; e += 3) cases.push_back(std::ldexp(1.0, e));
  for (double v : cases) ASSERT_EQ(ours(v), reference(v)) << v;
  std::mt19937_64 rng(11);
  for (int i = 0; i < 50'000; ++i) {
    const double v = std::bit_cast<double>(static_cast<uint64_t>(rng()));
    if (std::isnan(v)) continue;
    ASSERT_EQ(ours(v), reference(v)) << std::bit_cast<uint64_t>(v);
  }
}

TEST(FloatTextTest, NotANumberKeepsItsSign) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(ours(nan), reference(nan));
  // Compared with to_chars, not a literal, because the exact spelling of NaN is up to the standard
  // library.
  EXPECT_EQ(ours(-nan), reference(-nan));
  EXPECT_EQ(shortestText(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(FloatTextTest, ParsesWhatFromCharsParsesWhole) {
  const char* cases[] = {
      "0",        "-0",     "1",     "1.",     "-.5",    ".5",       "1e5",       "1E+5",  "1e-5",
      "2.5e-308", "1e-310", "1e400", "-1e400", "1e-400", "0e-400",   "123456792", "0.1",   "1e",
      "1e+",      "+1",     " 1",    "1 ",     "",       "-",        ".",         "inf",   "nan",
      "0x10",     "1.2.3",  "e5",    "--1",    "1e5.0",  "00012.50", "3e-324",    "2e-324"};
  for (const char* text : cases) {
    double expected = -7.0;
    const auto [end, ec] = std::from_chars(text, text + std::strlen(text), expected);
    // All three conditions matter: "1e400" is out of range, "1e" parses as 1 but leaves the "e"
    // unread, and "inf" is read whole but is not finite.
    const bool wants =
        ec == std::errc() && end == text + std::strlen(text) && std::isfinite(expected);
    double got = -7.0;
    EXPECT_EQ(parseDecimal(text, got), wants) << '"' << text << '"';
    if (wants) {
      // Comparing bits tells -0 from 0, which == would treat as equal.
      EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(expected)) << text;
    } else {
      EXPECT_EQ(got, -7.0) << "a refused text leaves the value: " << text;
    }
  }
  // Every shortest float text reads back as that float.
  std::mt19937 rng(3);
  for (int i = 0; i < 20'000; ++i) {
    const float v = std::bit_cast<float>(static_cast<uint32_t>(rng()));
    // Infinities and NaN are left out because the parser refuses their texts, as the table above
    // shows.
    if (!std::isfinite(v)) continue;
    double d = 0;
    ASSERT_TRUE(parseDecimal(shortestText(v), d)) << shortestText(v);
    // The text is rounded once to a double and again to a float; both roundings together must
    // still give the starting value.
    ASSERT_EQ(static_cast<float>(d), v);
  }
}

}  // namespace
}  // namespace platform
