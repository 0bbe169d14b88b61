// Float text: floats and doubles written in their shortest round-trip form and decimal text read
// back, the same on every C++ library the game is built with (the browser's lacks floating-point
// to_chars and from_chars).
//
// Contract
// - writeShortest(buf, v) writes into buf (at least kShortestTextSize chars, not terminated) the
//   text std::to_chars(buf, end, v) writes: the fewest significant digits that read back as v,
//   in fixed or scientific notation ("1e+07", "1e-05"), whichever is shorter, fixed on a tie;
//   integers written in fixed notation show their exact value ("123456792"); "-0", "inf",
//   "-inf", "nan", "-nan". It returns the end of the text.
// - shortestText(v) is the same text as a string.
// - parseDecimal(text, out) reads the whole of text as a finite decimal number the way
//   std::from_chars (general format) does: an optional '-', digits with an optional '.', an
//   optional exponent ("e-3", "E+07"); no '+', blanks, hex, "inf" or "nan". False, with out
//   unchanged, for anything else or for a value beyond the double's range (too large, or too
//   small to be anything but 0).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kShortestTextSize = 32;

char* writeShortest(char* buf, float v);
char* writeShortest(char* buf, double v);
std::string shortestText(float v);
std::string shortestText(double v);

bool parseDecimal(std::string_view text, double& out);

}  // namespace platform
