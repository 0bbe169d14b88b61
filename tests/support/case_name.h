// Names for the cases of a parameterised test, read from the case itself, so that a case's name
// says what it holds and is the same in every run (`ctest -R 'Seats.*spare_12'` picks it out):
//
//   INSTANTIATE_TEST_SUITE_P(Table, Seats, ::testing::Values(SeatCase{30, 8, 8, 8}, ...),
//                            [](const auto& info) {
//                              return support::caseName("spare", info.param.spare, "capacity",
//                                                       info.param.capacity);
//                            });
//
// Cases whose parameter prints as a plain number or word (ints, bools) take
// ::testing::PrintToStringParamName() instead; text values go through spelled().
//
// Fields are joined by '_': words keep their letters and digits (any other run of characters is one
// '_'), numbers are written out ("minus" for a sign, 'p' for the point: -2.5 is minus2p5), and
// booleans are "yes" or "no". The name starts with a letter when the first field gives none.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>

namespace support {

namespace case_name_detail {

inline void appendWord(std::string& out, std::string_view word) {
  bool gap = false;
  for (const char c : word) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain) {
      gap = true;
      continue;
    }
    // "0x" reads as an address in a list of names: a hex-looking value is written 0_x.
    const bool hexLook = (c == 'x' || c == 'X') && !out.empty() && out.back() == '0';
    if ((gap || hexLook) && !out.empty() && out.back() != '_') out += '_';
    gap = false;
    out += c;
  }
}

template <class T>
void appendField(std::string& out, const T& field) {
  if constexpr (std::is_same_v<T, bool>) {
    appendWord(out, field ? "yes" : "no");
  } else if constexpr (std::is_enum_v<T>) {
    appendField(out, static_cast<std::underlying_type_t<T>>(field));
  } else if constexpr (std::is_arithmetic_v<T>) {
    char digits[64];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, field);
    std::string number;
    for (const char* p = digits; p != end; ++p) {
      if (*p == '-')
        number += "minus";
      else if (*p == '.')
        number += 'p';
      else if (*p == '+')
        continue;
      else
        number += *p;
    }
    out += number;
  } else if constexpr (std::is_pointer_v<T>) {
    if (field != nullptr) appendWord(out, field);
  } else {
    appendWord(out, std::string_view(field));
  }
}

}  // namespace case_name_detail

/// The fields as one name gtest accepts: only [A-Za-z0-9_], never empty.
template <class... Fields>
std::string caseName(const Fields&... fields) {
  std::string name;
  const auto add = [&name](const auto& field) {
    std::string piece;
    case_name_detail::appendField(piece, field);
    if (piece.empty()) return;
    if (!name.empty()) name += '_';
    name += piece;
  };
  (add(fields), ...);
  if (name.empty() || !((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
    name.insert(0, "case_");
  return name;
}

/// A value given as text, its signs spelled out so that "-1", "+1", " 1" and "1.5" each keep a
/// name of their own ("minus_1", "plus_1", "space_1", "1_dot_5"); an empty text is "empty". Spaces
/// inside the text only divide the words.
inline std::string spelled(std::string_view text) {
  if (text.empty()) return "empty";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case ' ':
        out += (i == 0 || i + 1 == text.size()) ? " space " : " ";
        break;
      case '-':
        out += " minus ";
        break;
      case '+':
        out += " plus ";
        break;
      case '.':
        out += " dot ";
        break;
      case '\n':
        out += " nl ";
        break;
      case '#':
        out += " hash ";
        break;
      default:
        out += c;
    }
  }
  std::string name;
  case_name_detail::appendWord(name, out);
  return name;
}

}  // namespace support
