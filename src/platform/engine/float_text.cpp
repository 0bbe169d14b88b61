#include "platform/engine/float_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

template <class T>
T readBack(const char* text);
template <>
float readBack<float>(const char* text) {
  return std::strtof(text, nullptr);
}
template <>
double readBack<double>(const char* text) {
  return std::strtod(text, nullptr);
}

// A positive finite value as significant digits (no trailing zeros) and the decimal exponent of
// the first one: value = d.ddd x 10^exp.
struct Digits {
  char d[24];
  int count = 0;
  int exp = 0;
};

// Splits printf's "d.ddde+XX" into digits and exponent.
Digits split(const char* e) {
  Digits out;
  for (const char* p = e; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') out.d[out.count++] = *p;
  out.exp = std::atoi(std::strchr(e, 'e') + 1);
  return out;
}

void trimZeros(Digits& g) {
  while (g.count > 1 && g.d[g.count - 1] == '0') --g.count;
}

// The decimal with the same number of digits one unit in the last place up.
Digits nextUp(Digits g) {
  int i = g.count - 1;
  while (i >= 0 && g.d[i] == '9') g.d[i--] = '0';
  if (i >= 0) {
    ++g.d[i];
  } else {
    g.d[0] = '1';
    ++g.exp;
  }
  return g;
}

template <class T>
bool readsBack(const Digits& g, T v) {
  char text[48];
  int n = 0;
  text[n++] = g.d[0];
  text[n++] = '.';
  for (int i = 1; i < g.count; ++i) text[n++] = g.d[i];
  std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "e%d", g.exp);
  return readBack<T>(text) == v;
}

// The fewest digits that read back as v. The correctly rounded p-digit decimal is tried first;
// where v's significand is a power of two the interval that reads back is narrower below v than
// above, so the p-digit decimal above may read back when the nearest (below) does not.
template <class T>
Digits shortestDigits(T v, int maxDigits) {
  char e[48];
  for (int p = 1; p < maxDigits; ++p) {
    std::snprintf(e, sizeof e, "%.*e", p - 1, static_cast<double>(v));
    Digits g = split(e);
    if (readsBack(g, v)) {
      trimZeros(g);
      return g;
    }
    Digits up = nextUp(g);
    if (readsBack(up, v)) {
      trimZeros(up);
      return up;
    }
  }
  std::snprintf(e, sizeof e, "%.*e", maxDigits - 1, static_cast<double>(v));
  Digits g = split(e);
  trimZeros(g);
  return g;
}

template <class T>
char* write(char* buf, T v, int maxDigits) {
  char* out = buf;
  if (std::signbit(v)) *out++ = '-';
  if (std::isnan(v)) return static_cast<char*>(std::memcpy(out, "nan", 3)) + 3;
  if (std::isinf(v)) return static_cast<char*>(std::memcpy(out, "inf", 3)) + 3;
  if (v == 0) {
    *out++ = '0';
    return out;
  }
  const T a = std::fabs(v);
  const Digits g = shortestDigits(a, maxDigits);

  char sci[kShortestTextSize];
  int s = 0;
  sci[s++] = g.d[0];
  if (g.count > 1) {
    sci[s++] = '.';
    for (int i = 1; i < g.count; ++i) sci[s++] = g.d[i];
  }
  s += std::snprintf(sci + s, sizeof sci - static_cast<size_t>(s), "e%c%02d", g.exp < 0 ? '-' : '+',
                     std::abs(g.exp));

  // Fixed notation's length, known before writing it.
  const int fixedLength = g.exp >= 0 ? (g.exp + 1 + (g.count > g.exp + 1 ? g.count - g.exp : 0))
                                     : 2 + (-g.exp - 1) + g.count;
  if (fixedLength > s) return static_cast<char*>(std::memcpy(out, sci, s)) + s;

  if (g.exp >= g.count - 1) {
    // An integer: its exact value, as to_chars prints it (float 123456792, not 123456790).
    char whole[kShortestTextSize * 2];
    const int n = std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(a));
    return static_cast<char*>(std::memcpy(out, whole, n)) + n;
  }
  if (g.exp >= 0) {
    for (int i = 0; i < g.count; ++i) {
      *out++ = g.d[i];
      if (i == g.exp) *out++ = '.';
    }
    return out;
  }
  *out++ = '0';
  *out++ = '.';
  for (int i = 0; i < -g.exp - 1; ++i) *out++ = '0';
  for (int i = 0; i < g.count; ++i) *out++ = g.d[i];
  return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

char* writeShortest(char* buf, float v) { return write(buf, v, 9); }
char* writeShortest(char* buf, double v) { return write(buf, v, 17); }

std::string shortestText(float v) {
  char buf[kShortestTextSize];
  return std::string(buf, writeShortest(buf, v));
}

std::string shortestText(double v) {
  char buf[kShortestTextSize];
  return std::string(buf, writeShortest(buf, v));
}

bool parseDecimal(std::string_view text, double& out) {
  size_t i = 0;
  const size_t n = text.size();
  if (i < n && text[i] == '-') ++i;
  size_t digits = 0;
  bool nonzero = false;
  for (; i < n && isDigit(text[i]); ++i, ++digits) nonzero |= text[i] != '0';
  if (i < n && text[i] == '.') {
    ++i;
    for (; i < n && isDigit(text[i]); ++i, ++digits) nonzero |= text[i] != '0';
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t expDigits = 0;
    for (; i < n && isDigit(text[i]); ++i) ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != n) return false;
  // strtod wants a terminated string and reads the same grammar (in the "C" locale the game
  // keeps); what it cannot hold is out of range, as from_chars says.
  const std::string copy(text);
  const double v = std::strtod(copy.c_str(), nullptr);
  if (std::isinf(v) || (v == 0 && nonzero)) return false;
  out = v;
  return true;
}

}  // namespace platform
