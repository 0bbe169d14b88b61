// Clock: date-time values, durations and the clocks the game reads them from.
//
// Contract
// - TimeSpan and DateTime count whole microseconds in an int64. A DateTime counts from
//   1970-01-01T00:00:00 of its own frame: local wall time or UTC, the value does not say which.
// - Civil dates are proleptic Gregorian; DateTime::minValue() is 0001-01-01T00:00:00.
//   fromCivil does not validate its fields (out-of-range ones roll over); parseIso does.
// - TimeSpan::whole* truncate toward zero; seconds(s) rounds to the nearest microsecond.
// - formatIso writes "YYYY-MM-DDTHH:MM:SS" (sub-second part dropped, rounding down); parseIso
//   accepts exactly that shape for years 0001-9999 with a real calendar date and time, and
//   nothing else (no zone suffix, no fraction, no surrounding blanks).
// - Clock::advance moves a virtual clock by one frame of unscaled (real) time; the system clock
//   ignores it. A VirtualClock reads startLocal + elapsed as local time and local - offset as
//   UTC; elapsed is kept to the microsecond without drift however many frames are added.
//   Negative or non-finite steps are ignored: the clock never runs backwards.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct TimeSpan {
  int64_t micros = 0;

  double totalMilliseconds() const { return static_cast<double>(micros) / 1e3; }
  double totalSeconds() const { return static_cast<double>(micros) / 1e6; }
  int64_t wholeMilliseconds() const { return micros / 1000; }
  int64_t wholeSeconds() const { return micros / 1000000; }

  auto operator<=>(const TimeSpan&) const = default;
};

struct DateTime {
  int64_t micros = 0;

  static DateTime minValue();
  static DateTime fromCivil(int y, int mo, int d, int h, int mi, int s, int micros = 0);

  auto operator<=>(const DateTime&) const = default;
};

inline TimeSpan operator-(DateTime a, DateTime b) { return {a.micros - b.micros}; }
inline DateTime operator+(DateTime t, TimeSpan d) { return {t.micros + d.micros}; }
inline DateTime operator-(DateTime t, TimeSpan d) { return {t.micros - d.micros}; }
inline TimeSpan operator+(TimeSpan a, TimeSpan b) { return {a.micros + b.micros}; }
inline TimeSpan operator-(TimeSpan a, TimeSpan b) { return {a.micros - b.micros}; }
TimeSpan seconds(double s);

std::string formatIso(DateTime t);
std::optional<DateTime> parseIso(std::string_view text);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime nowLocal() const = 0;
  virtual DateTime nowUtc() const = 0;
  virtual void advance(double /*unscaledSeconds*/) {}
};

/// The machine's clock; local time follows the system time zone, daylight saving included.
class SystemClock : public Clock {
 public:
  DateTime nowLocal() const override;
  DateTime nowUtc() const override;
};

/// A clock that only moves when advanced; for the game loop and for tests.
class VirtualClock : public Clock {
 public:
  VirtualClock(DateTime startLocal, int64_t utcOffsetSeconds);
  /// Starts at the system's local now, with the system's current UTC offset.
  static VirtualClock startingNow();

  DateTime nowLocal() const override;
  DateTime nowUtc() const override;
  void advance(double unscaledSeconds) override;

 private:
  DateTime startLocal_;
  int64_t utcOffsetSeconds_;
  int64_t elapsedMicros_ = 0;
  // The part of a microsecond not yet counted, in (-0.5, 0.5]; carried so rounding each
  // frame never adds up to drift.
  double pendingMicros_ = 0.0;
};

/// The system time zone's offset from UTC (local - UTC, in seconds) at that instant.
int64_t systemUtcOffsetSeconds(DateTime utcInstant);

}  // namespace platform
