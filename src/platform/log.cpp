/*
 * Sends each finished log line to every registered sink and lends out one reusable string for
 * building such lines. Callers take the buffer, append parts to it, log the result and give the
 * buffer back. The sink list and the spare string are process-wide and have no lock.
 */
#include "platform/log.h"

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

// Written by length, since a string_view need not end in a null; the flush hands each line to the
// system before the next.
void writeLine(std::FILE* stream, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

LogSink::~LogSink() { removeLogSink(this); }

void addLogSink(LogSink* sink) {
  auto& list = sinks();
  // Null and repeated sinks are ignored, so a sink added twice still gets each line once.
  if (sink != nullptr && std::find(list.begin(), list.end(), sink) == list.end()) {
    list.push_back(sink);
  }
}

void removeLogSink(LogSink* sink) { std::erase(sinks(), sink); }

void logLine(std::string_view line) {
  // By index: a sink may remove itself (or another) while being written.
  auto& list = sinks();
  for (size_t i = 0; i < list.size(); ++i) list[i]->write(line);
}

// Clearing keeps the capacity for reuse. A second take before the give simply starts from an
// unspecified but valid string, emptied here.
std::string takeLineBuffer() {
  std::string line = std::move(spareLine());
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

void StreamLogSink::write(std::string_view line) {
  if (stream_ != nullptr) writeLine(stream_, line);
}

FileLogSink::FileLogSink(const std::filesystem::path& path) {
  file_ = std::fopen(path.c_str(), "w");
  if (file_ == nullptr) error_ = "cannot open " + path.string() + ": " + std::strerror(errno);
}

FileLogSink::~FileLogSink() {
  // The base destructor also unregisters, but only after the file is closed.
  removeLogSink(this);
  if (file_ != nullptr) std::fclose(file_);
}

void FileLogSink::write(std::string_view line) {
  if (file_ != nullptr) writeLine(file_, line);
}

// Matches whole lines: with "abc" captured, "ab" is not found.
bool CaptureLog::contains(std::string_view line) const {
  return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

}  // namespace platform
