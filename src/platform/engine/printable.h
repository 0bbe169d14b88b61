// Printable: text from outside the game (a typed path, a scripted word, a system's reason) made
// safe to quote in a message on a terminal.
//
// Contract
// - printable(text, limit) keeps printable ASCII and well-formed UTF-8 as they are; control
//   bytes (C0, DEL, the C1 range U+0080..U+009F) and bytes that are not UTF-8 become "\xHH" (an
//   escape byte shows as "\x1b"). Beyond `limit` bytes of the text it stops and adds "...".
// - It never reads past the end of the text and never throws (but for memory).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::string printable(std::string_view text, size_t limit = std::string_view::npos);

}  // namespace platform
