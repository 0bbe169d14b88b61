/*
 * Turns calendar fields into microsecond counts and back with integer arithmetic, and builds the
 * system and virtual clocks on those counts. Fields become a day number, then microseconds;
 * formatting takes the reverse path, flooring so that instants before 1970 fall on the right day.
 * Local time is UTC plus an offset in seconds: the system clock looks it up at each reading, while
 * a virtual clock keeps the one it was constructed with.
 */
#include "platform/engine/clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace platform {
namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

// Howard Hinnant's days_from_civil / civil_from_days: days since 1970-01-01, proleptic
// Gregorian, valid far beyond the years the game can see.
int64_t daysFromCivil(int64_t y, int m, int d) {
  // Years start in March here, so January and February count to the year before and a leap day
  // comes last, where it shifts no other month.
  y -= m <= 2;
  // Division truncates toward zero, hence the shift for negative years: -1 gives era -1 and yoe
  // 399, keeping yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 2000-03-01 has era 5 and doe 0, so 5 * 146097 - 719468 = 11017.
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t y;
  int m, d;
};

Civil civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters only on an era's final
  // day: 146096 gives 145999 / 365 = 399, not 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

// Rounds down where plain division rounds toward zero: -1 microsecond belongs to day -1, not day
// 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

bool isLeap(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// The month indexes the table unchecked, so it must already be within 1 to 12.
int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `width` decimal digits; -1 if any is not a digit.
int digits(std::string_view text, size_t at, size_t width) {
  int v = 0;
  for (size_t i = at; i < at + width; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

DateTime systemUtcNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return {std::chrono::duration_cast<std::chrono::microseconds>(now).count()};
}

}  // namespace

DateTime DateTime::minValue() { return fromCivil(1, 1, 1, 0, 0, 0); }

DateTime DateTime::fromCivil(int y, int mo, int d, int h, int mi, int s, int micros) {
  const int64_t secs = int64_t{h} * 3600 + int64_t{mi} * 60 + s;
  return {daysFromCivil(y, mo, d) * kMicrosPerDay + secs * kMicrosPerSecond + micros};
}

TimeSpan seconds(double s) {
  return {static_cast<int64_t>(std::llround(s * static_cast<double>(kMicrosPerSecond)))};
}

std::string formatIso(DateTime t) {
  const int64_t days = floorDiv(t.micros, kMicrosPerDay);
  // The floored day leaves a remainder of zero or more: -1 microsecond prints as
  // 1969-12-31T23:59:59.
  const int64_t secs = (t.micros - days * kMicrosPerDay) / kMicrosPerSecond;
  const Civil c = civilFromDays(days);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d", static_cast<long long>(c.y),
                c.m, c.d, static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                static_cast<int>(secs % 60));
  return buf;
}

std::optional<DateTime> parseIso(std::string_view text) {
  // The length test must come first; it keeps these indexes and the reads in digits() within the
  // text.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  const int y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
  const int h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
  // A -1 from digits() fails the lower bounds, and the month is tested before daysInMonth uses it.
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h < 0 || h > 23 || mi < 0 ||
      mi > 59 || s < 0 || s > 59) {
    return std::nullopt;
  }
  return DateTime::fromCivil(y, mo, d, h, mi, s);
}

int64_t systemUtcOffsetSeconds(DateTime utcInstant) {
  const auto t = static_cast<std::time_t>(floorDiv(utcInstant.micros, kMicrosPerSecond));
  std::tm local{};
  // If the conversion fails, local time equals UTC.
  if (localtime_r(&t, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

DateTime SystemClock::nowUtc() const { return systemUtcNow(); }

DateTime SystemClock::nowLocal() const {
  const DateTime utc = systemUtcNow();
  return utc + TimeSpan{systemUtcOffsetSeconds(utc) * kMicrosPerSecond};
}

VirtualClock::VirtualClock(DateTime startLocal, int64_t utcOffsetSeconds)
    : startLocal_(startLocal), utcOffsetSeconds_(utcOffsetSeconds) {}

VirtualClock VirtualClock::startingNow() {
  // One reading of the system clock, so start and offset agree even across a zone change.
  const DateTime utc = systemUtcNow();
  const int64_t offset = systemUtcOffsetSeconds(utc);
  return VirtualClock(utc + TimeSpan{offset * kMicrosPerSecond}, offset);
}

DateTime VirtualClock::nowLocal() const { return startLocal_ + TimeSpan{elapsedMicros_}; }

DateTime VirtualClock::nowUtc() const {
  return nowLocal() - TimeSpan{utcOffsetSeconds_ * kMicrosPerSecond};
}

void VirtualClock::advance(double unscaledSeconds) {
  if (!std::isfinite(unscaledSeconds) || unscaledSeconds <= 0.0) return;
  const double step = unscaledSeconds * static_cast<double>(kMicrosPerSecond) + pendingMicros_;
  const auto whole = static_cast<int64_t>(std::llround(step));
  // Carries the signed rounding error: three steps of 1/60 s add 16667, 16666 and 16667, exactly
  // 50000.
  pendingMicros_ = step - static_cast<double>(whole);
  elapsedMicros_ += whole;
}

}  // namespace platform
