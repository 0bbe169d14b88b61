/*
 * Hands each log line to the registered sinks and remembers the first output failure. The stream
 * and file sinks pass their lines to writeLine, which writes, flushes and returns the reason when
 * that fails. The sink list, the spare line buffer and the kept failure are shared by the whole
 * program.
 */
#include "platform/engine/log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Never destroyed: sinks living in other static objects may unregister after this file's
// statics would have gone.
std::vector<LogSink*>& sinks() {
  static auto* list = new std::vector<LogSink*>();
  return *list;
}

// Never destroyed, for the same reason.
std::string& spareLine() {
  static auto* line = new std::string();
  return *line;
}

std::optional<std::string>& failure() {
  static auto* kept = new std::optional<std::string>();
  return *kept;
}

// Why the line could not be written in full, or nullopt when it was.
std::optional<std::string> writeLine(std::FILE* stream, std::string_view line,
                                     std::string_view what) {
  // Cleared first so that a failure which sets no errno is not blamed on an older error.
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), stream) == line.size() &&
      std::fputc('\n', stream) != EOF && std::fflush(stream) == 0)
    return std::nullopt;
  const int err = errno;
  return "cannot write " + std::string(what) + ": " +
         (err != 0 ? std::strerror(err) : "the write failed");
}

}  // namespace

LogSink::~LogSink() { removeLogSink(this); }

void addLogSink(LogSink* sink) {
  auto& list = sinks();
  if (sink != nullptr && std::find(list.begin(), list.end(), sink) == list.end()) {
    list.push_back(sink);
  }
}

void removeLogSink(LogSink* sink) { std::erase(sinks(), sink); }

void logLine(std::string_view line) {
  // By index: a sink may remove itself (or another) while being written.
  auto& list = sinks();
  // The size is read again on each pass, so a sink added during the loop gets this line too.
  for (size_t i = 0; i < list.size(); ++i) list[i]->write(line);
}

std::string takeLineBuffer() {
  std::string line = std::move(spareLine());
  // The buffer comes back with its last line still in it; clearing drops the text.
  line.clear();
  return line;
}

void giveLineBuffer(std::string&& buffer) { spareLine() = std::move(buffer); }

void appendLogPart(std::string& out, bool v) { out += v ? "True" : "False"; }
void appendLogPart(std::string& out, char c) { out += c; }
void appendLogPart(std::string& out, std::string_view s) { out += s; }
void appendLogPart(std::string& out, const char* s) {
  if (s != nullptr) out += s;
}
void appendLogPart(std::string& out, const std::string& s) { out += s; }

bool writeOutputLine(std::FILE* stream, std::string_view line, std::string_view what) {
  const auto wrong = writeLine(stream, line, what);
  // A later failure leaves the first one in place until clearOutputFailure().
  if (wrong && !failure()) failure() = *wrong;
  return !wrong;
}

const std::optional<std::string>& outputFailure() { return failure(); }
void clearOutputFailure() { failure().reset(); }

void StreamLogSink::write(std::string_view line) {
  if (stream_ == nullptr || failed_) return;
  const char* what = stream_ == stdout   ? "the log to standard output"
                     : stream_ == stderr ? "the log to standard error"
                                         : "the log";
  failed_ = !writeOutputLine(stream_, line, what);
}

FileLogSink::FileLogSink(const std::filesystem::path& path) : what_("the log to " + path.string()) {
  file_ = std::fopen(path.c_str(), "w");
  // A failed open is kept in error_ alone; outputFailure() does not report it.
  if (file_ == nullptr) error_ = "cannot open " + path.string() + ": " + std::strerror(errno);
}

FileLogSink::~FileLogSink() {
  // The base destructor unregisters too, but it runs after this body, when the file is already
  // closed.
  removeLogSink(this);
  if (file_ != nullptr) std::fclose(file_);
}

void FileLogSink::write(std::string_view line) {
  if (!ok()) return;
  // Calls writeLine directly because the reason is needed for error_ as well, and a non-empty
  // error_ makes ok() false, which drops later lines.
  if (auto wrong = writeLine(file_, line, what_)) {
    // Copied here before the next line moves the text out.
    if (!failure()) failure() = *wrong;
    error_ = std::move(*wrong);
  }
}

bool CaptureLog::contains(std::string_view line) const {
  return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

}  // namespace platform
