/*
 * Turns script text into checked commands, a line at a time. ScriptParser::line cuts the comment,
 * splits the rest into words, and either stores a setting in the parser or fills a local command
 * that reaches the caller only once its checks have passed. parseScript feeds it a whole text,
 * stops at the first error and picks up the settings at the end. The parser keeps the line count
 * and whether a command has been seen, so one parser must get a script's lines in order.
 */
#include "app/script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "platform/engine/float_text.h"

namespace app {

namespace {

constexpr float kCanvasWidth = 1080.0f;
constexpr float kCanvasHeight = 1920.0f;
constexpr float kDragLimit = 100000.0f;  // how far past the canvas a drag may be recorded
// A line's run is bounded, so that a script always ends: a day of game time, a day of frames
// (kMaxScriptFrames).
constexpr double kMaxWait = 86400.0;
constexpr double kMinFrameLength = 0.000001;
constexpr size_t kQuoteLimit = 40;  // how much of an unknown word a message shows

// The words are views into the given line and last only as long as its text. '\r' counts as a
// blank, so a line ending in "\r\n" splits the same as one ending in "\n".
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// The range checks further down ask whether a value is below the low end or above the high end.
// Both are false for a NaN, which would slip through if it were not refused here.
bool parseDouble(std::string_view w, double& out) {
  return platform::parseDecimal(w, out) && std::isfinite(out);
}

// The whole word must be used up: "12x" stops at the x and fails, and a number too large for a
// long sets ec.
bool parseLong(std::string_view w, long& out) {
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
  return ec == std::errc() && end == w.data() + w.size();
}

}  // namespace

ScriptParser::Step ScriptParser::line(std::string_view text, ScriptCommand& out,
                                      std::string* error) {
  // Counted before anything else, so blank and comment lines move the number too; the first line
  // is 1.
  const int lineNo = ++lineNo_;
  std::string_view line = text;
  // A '#' cuts the line even inside a word: "shot a#b.png" becomes "shot a" and fails for want of
  // ".png".
  if (const size_t hash = line.find('#'); hash != std::string_view::npos)
    line = line.substr(0, hash);
  const auto w = words(line);
  if (w.empty()) return Step::Nothing;

  auto fail = [&](const std::string& what) {
    if (error) *error = "script:" + std::to_string(lineNo) + ": " + printable(what);
    return Step::Error;
  };
  // Counts the words after the command. It has to hold before w[1] or w[2] is read.
  auto arity = [&](size_t n) { return w.size() == n + 1; };
  // Call only after arity(2) has held. The edges count as inside: with a limit of 0, x = 1080
  // passes; with kDragLimit, x may run from -100000 to 101080. Returns the error text, or nullopt
  // when c has been given its place.
  auto position = [&](std::string_view cmd, float limit,
                      ScriptCommand& c) -> std::optional<std::string> {
    double x = 0, y = 0;
    if (!parseDouble(w[1], x) || !parseDouble(w[2], y))
      return std::string(cmd) + " takes two numbers, X and Y";
    if (x < -limit || x > kCanvasWidth + limit || y < -limit || y > kCanvasHeight + limit)
      return std::string(cmd) + (limit == 0.0f ? " position is outside the 1080 x 1920 canvas"
                                               : " position is too far outside the canvas");
    c.x = static_cast<float>(x);
    c.y = static_cast<float>(y);
    return std::nullopt;
  };

  ScriptCommand c{};
  c.line = lineNo;
  const std::string_view cmd = w[0];
  if (cmd == "seed" || cmd == "now") {
    if (anyCommand_) return fail(std::string(cmd) + " must come before the first command");
    if (cmd == "seed") {
      uint64_t seed = 0;
      // A missing or extra word is turned into an invalid_argument result, so the test below fails
      // on ec before it reaches w[1], which may not exist.
      const auto [end, ec] = arity(1)
                                 ? std::from_chars(w[1].data(), w[1].data() + w[1].size(), seed)
                                 : std::from_chars_result{nullptr, std::errc::invalid_argument};
      if (ec != std::errc() || end != w[1].data() + w[1].size())
        return fail("seed takes one whole number, 0 or more");
      if (seed_) return fail("seed is given twice");
      seed_ = seed;
    } else {
      const auto now = arity(1) ? platform::parseIso(std::string(w[1])) : std::nullopt;
      if (!now) return fail("now takes one time of the form YYYY-MM-DDTHH:MM:SS");
      if (now_) return fail("now is given twice");
      now_ = now;
    }
    return Step::Nothing;
  }
  if (cmd == "wait") {
    c.kind = ScriptCommand::Kind::Wait;
    if (!arity(1) || !parseDouble(w[1], c.seconds) || c.seconds < 0 || c.seconds > kMaxWait)
      return fail("wait takes one number of seconds, 0 to 86400");
  } else if (cmd == "frames") {
    c.kind = ScriptCommand::Kind::Frames;
    if ((!arity(1) && !arity(2)) || !parseLong(w[1], c.frames) || c.frames < 0 ||
        c.frames > kMaxScriptFrames)
      return fail("frames takes one whole number, 0 to 5184000, and an optional frame length");
    if (arity(2)) {
      double dt = 0;
      if (!parseDouble(w[2], dt) || dt < kMinFrameLength || dt > 1)
        return fail("frames: a frame lasts from 0.000001 to 1 second");
      c.dt = static_cast<float>(dt);
    }
  } else if (cmd == "press" || cmd == "move") {
    c.kind = cmd == "press" ? ScriptCommand::Kind::Press : ScriptCommand::Kind::Move;
    if (!arity(2)) return fail(std::string(cmd) + " takes two numbers, X and Y");
    if (const auto wrong = position(cmd, cmd == "press" ? 0.0f : kDragLimit, c))
      return fail(*wrong);
  } else if (cmd == "release") {
    c.kind = ScriptCommand::Kind::Release;
    if (!arity(0) && !arity(2)) return fail("release takes nothing, or two numbers X and Y");
    if (arity(2)) {
      if (const auto wrong = position(cmd, kDragLimit, c)) return fail(*wrong);
      // 0, 0 is a legal place, so x and y alone could not tell a bare release from one with a
      // position.
      c.at = true;
    }
  } else if (cmd == "click") {
    c.kind = ScriptCommand::Kind::Click;
    if (!arity(1)) return fail("click takes one button name");
    c.name = std::string(w[1]);
  } else if (cmd == "shot") {
    c.kind = ScriptCommand::Kind::Shot;
    if (!arity(1) || w[1].size() <= 4 || !w[1].ends_with(".png"))
      return fail("shot takes one file name ending in .png");
    c.name = std::string(w[1]);
  } else {
    static const std::pair<std::string_view, ScriptCommand::Kind> bare[] = {
        {"pause", ScriptCommand::Kind::Pause},
        {"resume", ScriptCommand::Kind::Resume},
        {"quit", ScriptCommand::Kind::Quit},
        {"state", ScriptCommand::Kind::State},
    };
    // c.kind starts out as Wait, the enum's zero value, so it cannot show by itself that no word
    // matched.
    bool known = false;
    for (const auto& [word, kind] : bare)
      if (cmd == word) {
        known = true;
        c.kind = kind;
      }
    if (!known) return fail("unknown command \"" + printable(cmd, kQuoteLimit) + "\"");
    if (!arity(0)) return fail(std::string(cmd) + " takes no arguments");
  }
  // Only a command that passed its checks gets here, so comments, blanks and settings still leave
  // room for a seed or now after them.
  anyCommand_ = true;
  out = std::move(c);
  return Step::Command;
}

std::optional<Script> parseScript(std::string_view text, std::string* error) {
  Script script;
  ScriptParser parser;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    // Replacing npos is also what ends the loop: in "pause\nquit", 10 characters long, the second
    // line runs from 6 to 10 and pos becomes 11. npos + 1 would wrap to 0 and start the text over.
    if (eol == std::string_view::npos) eol = text.size();
    ScriptCommand c{};
    const auto step = parser.line(text.substr(pos, eol - pos), c, error);
    if (step == ScriptParser::Step::Error) return std::nullopt;
    if (step == ScriptParser::Step::Command) script.commands.push_back(std::move(c));
    pos = eol + 1;
  }
  script.seed = parser.seed();
  script.now = parser.now();
  return script;
}

}  // namespace app
