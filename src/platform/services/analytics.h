// Analytics: the client that buffers the game's events and sends them to a file.
//
// Contract
// - AnalyticsClient is the world's service. report(event, parameters) buffers one event with the
//   world's UTC clock at that moment; nothing is written until send(). An event without a name is
//   refused with one debug-log line.
// - send() appends each buffered event, in report order, as one line of compact JSON to
//   kAnalyticsFileName in the world's data directory (DataDirectory, created when missing):
//     {"event":"level_start","parameters":{"level_number":27,...},"timestamp":"2024-05-02T18:30:00"}
//   The timestamp is held to the years the game accepts (0001-9999): a local clock at the edge
//   of them whose UTC time falls outside reads the first or last second of them instead.
//   Parameters keep the order given; a repeated name keeps its first place and its last value.
//   Strings that are not valid UTF-8 are written with U+FFFD in place of the bad bytes.
// - The append goes through the file writer (file_writer.h): at once headless, on the writer's
//   thread in the window. The events leave the buffer with it. On success send() returns true
//   (also when there was nothing to send, which touches no file, and in the window, where the
//   result comes later). On any failure one debug-log line says why, the file is cut back to its
//   old length (no half line, no event written twice by the next send), the events go back to
//   the front of the buffer for the next send, and send() returns false. In the window the line
//   is written and the events come back when the writer delivers the result. Report order holds
//   in the file unless a send fails while a later one is already being written.
// - A file left without its final line break (a crash mid-write) gets one before the new lines.
// - The file is kept within kMaxAnalyticsFileBytes: a send that would take it past that
//   replaces it (atomically, replaceFileAtomically) with its newest whole lines and the new
//   ones, within kKeptAnalyticsBytes. The oldest events are the ones lost.
// - At most kMaxBufferedEvents wait in the buffer: past that the oldest are dropped, and the
//   first drop until a send succeeds again says so in one line on stderr (the debug log is left
//   as it was).
// - The saved progress goes first: while the save store's last save failed for want of space
//   ("disk full", "disk quota exceeded"), send() writes nothing, keeps the events (one
//   debug-log line) and returns false. Nor does analytics take the last free space: an append
//   that would leave less than kSpaceKeptForTheSave free on the data directory's file system is
//   not made, and the file, whose events matter far less than the player's progress, is removed
//   to give its room back (one line on stderr); the new events wait for the next send. Where the
//   free space cannot be told, it is taken to be enough.
// - Only a regular file in the data directory is written: a symbolic link in its place is not
//   followed (the game writes nowhere else), and a pipe or device there fails the send at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/clock.h"

namespace platform {

class World;

inline constexpr std::string_view kAnalyticsFileName = "analytics.jsonl";
/// The file's bound; past it the oldest lines go, down to kKeptAnalyticsBytes with the new ones.
inline constexpr size_t kMaxAnalyticsFileBytes = 256 * 1024;
inline constexpr size_t kKeptAnalyticsBytes = 192 * 1024;
/// Events that wait for a send that keeps failing: past this the oldest go.
inline constexpr size_t kMaxBufferedEvents = 1000;
/// Free space analytics leaves on the file system: room for the saved progress, the reminders and
/// the store's key list to be written anew beside their old copies, several times over, on file
/// systems that count whole 4 KiB pages.
inline constexpr uintmax_t kSpaceKeptForTheSave = 32 * 1024;

/// How the append learns the free space of the file system holding `dir`: statvfs by default;
/// tests give their own. nullopt: cannot be told.
using FreeSpaceProbe = std::optional<uintmax_t> (*)(const std::filesystem::path& dir);
void setFreeSpaceProbe(FreeSpaceProbe probe);

class AnalyticsClient {
 public:
  using Parameters = std::vector<std::pair<std::string, nlohmann::json>>;

  explicit AnalyticsClient(World& world);

  void report(std::string event, Parameters parameters);
  bool send();
  size_t buffered() const { return buffer_->size(); }

 private:
  struct Event {
    std::string name;
    Parameters parameters;
    DateTime utc;
  };

  static void keepWithinCap(std::vector<Event>& buffer, bool& dropping);

  World& world_;
  std::shared_ptr<std::vector<Event>> buffer_;
  std::shared_ptr<bool> dropping_;  // told the player events are being dropped
};

}  // namespace platform
