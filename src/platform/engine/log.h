// Log: the game's debug log, a stream of exact text lines.
//
// Contract
// - logLine sends one line to every registered sink, in the order they were added; with no sink
//   the line is dropped. A sink added twice is still written once per line.
// - Sinks are not owned. A sink unregisters itself when destroyed, so a dead sink is never
//   written; CaptureLog also registers itself on construction.
// - debugLog(parts...) builds one line from its parts: bools print "True"/"False", integers in
//   decimal, a char as that character, floats and doubles in their shortest round-trip form
//   (1.5f -> "1.5", 2.0f -> "2", non-finite -> "inf", "-inf", "nan"), strings as they are
//   (trailing blanks kept). A null const char* adds nothing.
// - Output failures: a line the log's file or stream, or the program's own output
//   (writeOutputLine), could not write in full (a full disk, a reader that went away) is kept
//   as the output failure, the first one only: "cannot write the log to FILE: REASON". A sink
//   that failed drops the lines after it. The program ends with an error when there is one.
// - Single-threaded, like the rest of the game: no locking.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/float_text.h"

namespace platform {

class LogSink {
 public:
  virtual ~LogSink();
  /// One line, without its line break.
  virtual void write(std::string_view line) = 0;
};

void addLogSink(LogSink* sink);
void removeLogSink(LogSink* sink);
void logLine(std::string_view line);

void appendLogPart(std::string& out, bool v);
void appendLogPart(std::string& out, char c);
void appendLogPart(std::string& out, std::string_view s);
void appendLogPart(std::string& out, const char* s);
void appendLogPart(std::string& out, const std::string& s);

template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) void appendLogPart(std::string& out,
                                                                              T v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

template <std::floating_point T>
void appendLogPart(std::string& out, T v) {
  char buf[kShortestTextSize];
  out.append(buf, writeShortest(buf, v));
}

/// The buffer debugLog builds its lines in, kept between lines so that logging in the middle of
/// a battle does not allocate. A line logged from a sink while another is being written finds no
/// buffer kept and builds in one of its own.
std::string takeLineBuffer();
void giveLineBuffer(std::string&& buffer);

template <class... Parts>
void debugLog(const Parts&... parts) {
  std::string line = takeLineBuffer();
  (appendLogPart(line, parts), ...);
  logLine(line);
  giveLineBuffer(std::move(line));
}

/// Writes the line and a line break to the stream and flushes it. On a failure it keeps
/// "cannot write WHAT: REASON" as the output failure (unless one is kept) and returns false.
bool writeOutputLine(std::FILE* stream, std::string_view line, std::string_view what);
/// The first output that could not be written, or nullopt.
const std::optional<std::string>& outputFailure();
void clearOutputFailure();

/// Writes each line and a line break to a stream (stderr, stdout), flushing every line so a
/// crash loses nothing. The stream is not closed. A write that fails ends its writing.
class StreamLogSink : public LogSink {
 public:
  explicit StreamLogSink(std::FILE* stream) : stream_(stream) {}
  void write(std::string_view line) override;

 private:
  std::FILE* stream_;
  bool failed_ = false;
};

/// Writes lines to a file it opens (truncating it) and closes on destruction. When the file
/// cannot be opened or a line cannot be written, ok() is false, error() says why and lines
/// are dropped.
class FileLogSink : public LogSink {
 public:
  explicit FileLogSink(const std::filesystem::path& path);
  FileLogSink(const FileLogSink&) = delete;
  FileLogSink& operator=(const FileLogSink&) = delete;
  ~FileLogSink() override;

  bool ok() const { return file_ != nullptr && error_.empty(); }
  const std::string& error() const { return error_; }
  void write(std::string_view line) override;

 private:
  std::FILE* file_ = nullptr;
  std::string what_;  // "the log to PATH", for messages
  std::string error_;
};

/// Keeps every line logged while it lives; for tests.
class CaptureLog : public LogSink {
 public:
  CaptureLog() { addLogSink(this); }
  CaptureLog(const CaptureLog&) = delete;
  CaptureLog& operator=(const CaptureLog&) = delete;
  ~CaptureLog() override { removeLogSink(this); }

  void write(std::string_view line) override { lines_.emplace_back(line); }
  const std::vector<std::string>& lines() const { return lines_; }
  /// Whether some line equals `line` exactly.
  bool contains(std::string_view line) const;
  void clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

}  // namespace platform
