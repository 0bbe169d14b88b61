/*
 * Turns the command line into a checked Options value, or into the exit status to end with. Flags
 * are bound straight to their fields, while options with a value land in local strings first and
 * are converted only after the whole line has parsed. Each conversion either fills its field or
 * returns through a refusal that names the option and shows the typed text, so the first bad value
 * ends the work. Conflicts between options are tested once the fields concerned are set.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>

#include "app/script.h"
#include "platform/engine/float_text.h"

namespace app {

namespace {

// Bounds both --battles and --shots, which keeps the later casts from 64 bits to int in range.
constexpr int kMaxBattles = 1000000;
constexpr uint64_t kMaxSide = 8192;
constexpr double kMaxTaps = 60.0;   // a tap every frame
constexpr size_t kQuoteLimit = 64;  // how much of a bad value a message shows

// Plain decimal digits and nothing else: no sign, no blanks, no exponent, no wrap-around.
std::optional<uint64_t> wholeNumber(std::string_view text) {
  // from_chars takes no leading blank or plus sign, and no minus for an unsigned type. It stops at
  // the first character that doesn't fit, so "12a" leaves end short of the text and is refused;
  // 2^64 is refused through ec.
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// A finite decimal number and nothing after it.
std::optional<double> decimal(std::string_view text) {
  double v = 0;
  // The finite test matters to the callers' range checks: nan compares false with both limits and
  // would pass them.
  if (!platform::parseDecimal(text, v) || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Returns the status so that a caller can report and leave parseOptions in one statement.
int refuse(const char* option, const std::string& value, const char* what) {
  std::fprintf(stderr, "%s: \"%s\" %s\n", option, printable(value, kQuoteLimit).c_str(), what);
  return 2;
}

// Help and version go to stdout: one that cannot be written is a failure too.
int printedToStdout(int status) {
  // Buffered text may fail only when it is flushed, so the stream's state is tested after this and
  // not before.
  std::cout.flush();
  if (std::cout) return status;
  std::fprintf(stderr, "broadside: cannot write to standard output\n");
  return 1;
}

}  // namespace

std::variant<Options, int> parseOptions(int argc, char** argv) {
  CLI::App cli{"Broadside: a naval shooting game. Drag to aim, release to fire."};
  cli.set_version_flag("--version", std::string("broadside ") + BROADSIDE_VERSION);

  // The parser keeps references to these strings and to the fields of o, so they must live until
  // parse has run.
  Options o;
  std::string dataDir, log, now, script, record, seed, battles, skill, taps, shots;
  cli.add_flag("--headless", o.headless, "Run the game without a window");
  // The returned pointer later tells whether the option was given at all, which the string alone
  // cannot: an empty string may be typed or merely untouched.
  auto* dataOpt = cli.add_option("--data-dir", dataDir, "Directory for saved progress and files")
                      ->type_name("DIR");
  auto* seedOpt =
      cli.add_option("--seed", seed, "Random seed (default: from the clock)")->type_name("N");
  auto* logOpt =
      cli.add_option("--log", log, "Write the debug log to FILE, or '-' for standard output")
          ->type_name("FILE");
  auto* nowOpt = cli.add_option("--now", now, "Start the game clock at this local time (headless)")
                     ->type_name("YYYY-MM-DDTHH:MM:SS");
  auto* scriptOpt = cli.add_option("--script", script, "Play scripted input from FILE (headless)")
                        ->type_name("FILE");
  auto* recordOpt =
      cli.add_option("--record", record, "Write this run's input to FILE as a replayable script")
          ->type_name("FILE");
  cli.add_flag("--list-reminders", o.listReminders, "Print the pending reminders and exit");
  std::string size;
  auto* sizeOpt =
      cli.add_option("--size", size, "Size of offscreen pictures (script shots, captures)")
          ->type_name("WxH");
  cli.add_flag("--frame-stats", o.frameStats, "Print the window's frame rate when it closes");
  std::string antiAliasing;
  auto* antiAliasingOpt =
      cli.add_option("--anti-aliasing", antiAliasing,
                     "The window's anti-aliasing: auto (by what the renderer affords), msaa, off")
          ->type_name("MODE");
  std::string renderScale;
  auto* renderScaleOpt =
      cli.add_option("--render-scale", renderScale,
                     "The share of the window's size its 3D scene is drawn at: auto (by what "
                     "the renderer affords), 1, 0.85, 0.7")
          ->type_name("SCALE");
  cli.add_flag("--autoplay", o.autoplay, "Let the built-in player play");

  // Numbers are taken as text and checked here: the option library would wrap "-1" round to
  // the largest seed and let "nan" through a range check.
  auto* battlesOpt =
      cli.add_option("--battles", battles, "Battles the autoplayer plays headless (default 1)")
          ->type_name("N");
  auto* skillOpt =
      cli.add_option("--skill", skill, "Autoplayer skill: 1 careful, 0 casual (default 0.8)")
          ->type_name("S");
  auto* tapsOpt =
      cli.add_option("--taps", taps,
                     "Autoplayer's sword taps a second in a duel, 0 for none (default 5)")
          ->type_name("R");
  auto* shotsOpt = cli.add_option("--shots", shots,
                                  "Autoplayer's aimed shots a battle, then only the sword "
                                  "(default: no limit)")
                       ->type_name("N");

  try {
    // The help and version exceptions derive from ParseError, so their handlers must stand before
    // its own; otherwise asking for help would end as an error with status 2.
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return printedToStdout(cli.exit(e));
  } catch (const CLI::CallForVersion& e) {
    return printedToStdout(cli.exit(e));
  } catch (const CLI::ParseError& e) {
    // The message may quote what was typed: it is shown escaped.
    std::fprintf(stderr, "%s\nRun with --help for more information.\n",
                 printable(e.what()).c_str());
    // A fixed status replaces the library's own, which differs by kind of error.
    return 2;
  }

  // An empty directory name counts as none given, leaving dataDir unset.
  if (*dataOpt && !dataDir.empty()) o.dataDir = dataDir;
  if (*seedOpt) {
    o.seed = wholeNumber(seed);
    if (!o.seed)
      return refuse("--seed", seed, "is not a whole number from 0 to 18446744073709551615");
  }
  if (*battlesOpt) {
    const auto n = wholeNumber(battles);
    // The range is tested on the 64-bit value, before the cast: 4294967297 is refused here, where
    // narrowing it first could have turned it into 1.
    if (!n || *n < 1 || *n > kMaxBattles)
      return refuse("--battles", battles, "is not a whole number from 1 to 1000000");
    o.battles = static_cast<int>(*n);
  }
  if (*skillOpt) {
    const auto s = decimal(skill);
    if (!s || *s < 0.0 || *s > 1.0) return refuse("--skill", skill, "is not a number from 0 to 1");
    o.skill = static_cast<float>(*s);
  }
  if (*tapsOpt) {
    const auto r = decimal(taps);
    if (!r || *r < 0.0 || *r > kMaxTaps)
      return refuse("--taps", taps, "is not a number from 0 to 60");
    o.taps = static_cast<float>(*r);
  }
  if (*shotsOpt) {
    const auto n = wholeNumber(shots);
    // Zero is a real limit here, unlike for --battles. The default of -1, no limit, cannot be
    // typed, because wholeNumber refuses a sign.
    if (!n || *n > kMaxBattles)
      return refuse("--shots", shots, "is not a whole number from 0 to 1000000");
    o.shots = static_cast<int>(*n);
  }
  if (*antiAliasingOpt) {
    if (antiAliasing == "auto")
      o.antiAliasing = AntiAliasingOption::Auto;
    else if (antiAliasing == "msaa")
      o.antiAliasing = AntiAliasingOption::Msaa;
    else if (antiAliasing == "off")
      o.antiAliasing = AntiAliasingOption::Off;
    else
      return refuse("--anti-aliasing", antiAliasing, "is not auto, msaa or off");
  }
  if (*renderScaleOpt) {
    // The text is compared, not its value, so "1.0" or "0.70" is refused. "auto" matches no
    // assignment and leaves the field empty, which is how Options spells auto.
    if (renderScale == "1")
      o.renderScale = 1.0f;
    else if (renderScale == "0.85")
      o.renderScale = 0.85f;
    else if (renderScale == "0.7")
      o.renderScale = 0.7f;
    else if (renderScale != "auto")
      return refuse("--render-scale", renderScale, "is not auto, 1, 0.85 or 0.7");
  }
  if (*logOpt) o.log = log;
  if (*scriptOpt) o.script = script;
  if (*recordOpt) o.record = record;
  // Makes two spellings of one path equal, as with "run.txt" and "./run.txt". The weak form also
  // accepts a path whose last parts don't exist yet, as a new recording's may not; on an error the
  // path is compared as typed.
  const auto canonical = [](const std::filesystem::path& p) {
    std::error_code ec;
    const auto c = std::filesystem::weakly_canonical(p, ec);
    return ec ? p : c;
  };
  if (o.record && o.script && canonical(*o.record) == canonical(*o.script)) {
    std::fprintf(stderr, "--record would overwrite the script it plays\n");
    return 2;
  }
  // Both supply the run's input, so only one may be chosen.
  if (o.autoplay && o.script) {
    std::fprintf(stderr, "--autoplay and --script cannot be used together\n");
    return 2;
  }
  if (*sizeOpt) {
    const std::string_view text = size;
    const size_t x = text.find_first_of("xX");
    // Splits at the first x: "1280x720" gives 1280 and 720. In "800x600x2" the right part is
    // "600x2", which wholeNumber refuses, and "x600" fails on its empty left part. Without an x
    // both stay empty.
    const auto w = x == std::string_view::npos ? std::nullopt : wholeNumber(text.substr(0, x));
    const auto h = x == std::string_view::npos ? std::nullopt : wholeNumber(text.substr(x + 1));
    if (!w || !h || *w < 1 || *h < 1 || *w > kMaxSide || *h > kMaxSide)
      return refuse("--size", size, "is not WIDTHxHEIGHT (1 to 8192 each)");
    o.size = std::make_pair(static_cast<int>(*w), static_cast<int>(*h));
  }
  if (*nowOpt) {
    o.now = platform::parseIso(now);
    // An unreadable time must stop here, since an empty now is the same as the option not being
    // given.
    if (!o.now) return refuse("--now", now, "is not a time of the form YYYY-MM-DDTHH:MM:SS");
  }
  return o;
}

}  // namespace app
