/*
 * Checks calendar conversion, time spans, ISO text and the two clocks. Dates and spans are
 * compared as signed microsecond counts, with 1970-01-01 as zero and earlier dates negative, so
 * most expectations are exact integers. The ISO cases pair a formatter with a strict parser that
 * returns an empty optional for bad text. The virtual clock moves only when a test advances it,
 * which makes its results repeatable; the system clock is read live and is therefore checked with
 * a tolerance.
 */
#include "platform/engine/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace platform {
namespace {

TEST(ClockTest, CivilDatesCountFromTheEpoch) {
  struct Case {
    DateTime t;
    int64_t micros;
  };
  // The optional seventh argument is microseconds: one day, one second and 5 microseconds make
  // 86,400 s + 1 s + 5 us = 86,401,000,005.
  const Case cases[] = {
      {DateTime::fromCivil(1970, 1, 1, 0, 0, 0), 0},
      {DateTime::fromCivil(1970, 1, 2, 0, 0, 1, 5), 86'401'000'005},
      {DateTime::fromCivil(2000, 3, 1, 0, 0, 0), 951'868'800'000'000},
      {DateTime::fromCivil(1969, 12, 31, 23, 59, 59), -1'000'000},
      {DateTime::minValue(), -62'135'596'800'000'000},
  };
  for (const Case& c : cases) EXPECT_EQ(c.t.micros, c.micros) << formatIso(c.t);
}

TEST(ClockTest, DistanceFromMinValueIsExactInMilliseconds) {
  const TimeSpan d = DateTime::fromCivil(2026, 3, 14, 12, 30, 45) - DateTime::minValue();
  // 739688 days from 0001-01-01 to 2026-03-14, plus the time of day.
  const int64_t want = (739'688LL * 86'400 + 12 * 3600 + 30 * 60 + 45) * 1000;
  EXPECT_GT(d.wholeMilliseconds(), 0);
  EXPECT_EQ(d.wholeMilliseconds(), want);
  // The count, 63,909,088,245,000, is below 2^53, so a double holds it exactly and no tolerance is
  // needed.
  EXPECT_EQ(d.totalMilliseconds(), static_cast<double>(want));
}

TEST(ClockTest, SpansTruncateTowardZero) {
  struct Case {
    int64_t micros, wholeMs, wholeS;
  };
  // The negative rows tell truncation from flooring: -999 us must give 0 ms, where flooring would
  // give -1.
  const Case cases[] = {
      {1'999'000, 1999, 1}, {999'999, 999, 0}, {-1'999'000, -1999, -1}, {-999, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(TimeSpan{c.micros}.wholeMilliseconds(), c.wholeMs) << c.micros;
    EXPECT_EQ(TimeSpan{c.micros}.wholeSeconds(), c.wholeS) << c.micros;
  }
  EXPECT_DOUBLE_EQ(TimeSpan{1'500'000}.totalSeconds(), 1.5);
  EXPECT_EQ(seconds(0.0000015).micros, 2);  // rounds, does not truncate
  EXPECT_EQ(seconds(-2.5).micros, -2'500'000);
}

TEST(ClockTest, IsoRoundTrips) {
  const char* texts[] = {"0001-01-01T00:00:00", "1969-12-31T23:59:59", "2024-02-29T12:00:00",
                         "2026-07-04T08:09:10", "9999-12-31T23:59:59"};
  for (const char* text : texts) {
    const auto t = parseIso(text);
    ASSERT_TRUE(t.has_value()) << text;
    EXPECT_EQ(formatIso(*t), text);
  }
  EXPECT_EQ(parseIso("0001-01-01T00:00:00"), DateTime::minValue());
  // The sub-second part is dropped, also before the epoch.
  EXPECT_EQ(formatIso(DateTime::fromCivil(1969, 12, 31, 23, 59, 59, 999'999)),
            "1969-12-31T23:59:59");
}

TEST(ClockTest, IsoRejectsAnythingElse) {
  const char* texts[] = {
      "",
      "2026-13-01T00:00:00",   // month
      "2026-00-01T00:00:00",   // month
      "2026-02-30T00:00:00",   // no such day
      "2023-02-29T00:00:00",   // not a leap year
      "1900-02-29T00:00:00",   // century, not a leap year
      "2026-04-31T00:00:00",   // thirty days
      "2026-01-00T00:00:00",   // day
      "2026-01-01T24:00:00",   // hour
      "2026-01-01T00:60:00",   // minute
      "2026-01-01T00:00:60",   // second
      "0000-01-01T00:00:00",   // before year 1
      "2026-01-01T00:00:00Z",  // trailing junk
      "2026-01-01 00:00:00",   // separator
      "2026-1-01T00:00:000",   // field widths
      "2026-01-01T00:00:0x",   // digit
      " 2026-01-01T00:00:0",   // blank
      "2026-01-01T-1:00:00",   // sign
  };
  for (const char* text : texts) EXPECT_FALSE(parseIso(text).has_value()) << '"' << text << '"';
  EXPECT_TRUE(parseIso("2000-02-29T00:00:00").has_value());  // 400-year rule
}

TEST(ClockTest, VirtualClockAdvancesByFramesAndKeepsItsOffset) {
  const DateTime start = DateTime::fromCivil(2026, 1, 1, 9, 0, 0);
  VirtualClock clock(start, 3600);
  for (int i = 0; i < 60; ++i) clock.advance(1.0 / 60.0);
  EXPECT_NEAR((clock.nowLocal() - start).totalMilliseconds(), 1000.0, 1.0);
  EXPECT_EQ(clock.nowLocal() - clock.nowUtc(), seconds(3600));
  // The start is local time, so 09:00 with a 3600 s offset is 08:00 UTC. Formatting drops the
  // sub-second part, so the sixty frames must add up to a full second: 999,999 us would still
  // print 08:00:00.
  EXPECT_EQ(formatIso(clock.nowUtc()), "2026-01-01T08:00:01");
}

TEST(ClockTest, VirtualClockDoesNotDriftOverAnHour) {
  VirtualClock clock(DateTime{}, 0);
  // These 216,000 steps must add up to one hour within 10 microseconds.
  for (int i = 0; i < 60 * 3600; ++i) clock.advance(1.0 / 60.0);
  // Rounding each frame to a microsecond on its own would be 72 ms late by now.
  EXPECT_NEAR((clock.nowLocal() - DateTime{}).totalSeconds(), 3600.0, 1e-5);
}

TEST(ClockTest, VirtualClockIgnoresStepsBackwardsOrNotFinite) {
  VirtualClock clock(DateTime{}, 0);
  clock.advance(2.0);
  for (double step : {-1.0, std::nan(""), std::numeric_limits<double>::infinity(), 0.0}) {
    // One clock takes all four steps in turn, so damage left by an earlier step can also show at a
    // later check.
    clock.advance(step);
    EXPECT_EQ(clock.nowLocal().micros, 2'000'000) << step;
  }
}

TEST(ClockTest, SystemClockLocalIsUtcPlusTheSystemOffset) {
  SystemClock clock;
  const DateTime utc = clock.nowUtc();
  const DateTime local = clock.nowLocal();
  // The offset is looked up for the instant just read, because a zone's offset can change with
  // daylight saving.
  const TimeSpan offset{systemUtcOffsetSeconds(utc) * 1'000'000};
  // Read one after the other; a minute covers any scheduling delay.
  EXPECT_LT(std::abs((local - utc - offset).micros), 60'000'000);
  EXPECT_GT(utc, DateTime::fromCivil(2020, 1, 1, 0, 0, 0));

  // Nothing advances this clock between the readings, so its offset can be compared exactly,
  // unlike the live clock above.
  const VirtualClock started = VirtualClock::startingNow();
  EXPECT_EQ((started.nowLocal() - started.nowUtc()).micros,
            systemUtcOffsetSeconds(started.nowUtc()) * 1'000'000);
}

}  // namespace
}  // namespace platform
