#include "platform/services/analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>

#include "platform/engine/log.h"
#include "platform/engine/printable.h"
#include "platform/engine/world.h"
#include "platform/system/atomic_file.h"
#include "platform/system/data_dir.h"
#include "platform/system/file_writer.h"
#include "platform/system/save_store.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// What a file past its bound keeps: the newest whole lines of the old `size` bytes and of
// `bytes` that fit in kKeptAnalyticsBytes (some room under the bound, so that the file is not
// rewritten at every send).
std::string newestLines(int fd, off_t size, const std::string& bytes) {
  std::string kept;
  if (bytes.size() < kKeptAnalyticsBytes) {
    const size_t room = kKeptAnalyticsBytes - bytes.size();
    const off_t from = size > static_cast<off_t>(room) ? size - static_cast<off_t>(room) : 0;
    kept.resize(static_cast<size_t>(size - from));
    size_t done = 0;
    while (done < kept.size()) {
      const ssize_t n =
          ::pread(fd, kept.data() + done, kept.size() - done, from + static_cast<off_t>(done));
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n == 0 || errno != EINTR) {
        break;  // what could not be read is not kept
      }
    }
    kept.resize(done);
    // A line whose start is not kept is not kept at all; nor is a line a crash left open.
    if (from > 0) {
      const size_t first = kept.find('\n');
      kept.erase(0, first == std::string::npos ? kept.size() : first + 1);
    }
    const size_t end = kept.rfind('\n');
    kept.resize(end == std::string::npos ? 0 : end + 1);
  }
  std::string_view fresh(bytes);
  if (!fresh.empty() && fresh.front() == '\n') fresh.remove_prefix(1);  // the open line is gone
  while (fresh.size() > kKeptAnalyticsBytes) {
    const size_t next = fresh.find('\n');
    fresh.remove_prefix(next == std::string_view::npos ? fresh.size() : next + 1);
  }
  kept.append(fresh);
  return kept;
}

std::optional<uintmax_t> statvfsFreeSpace(const fs::path& dir) {
  struct statvfs st {};
  if (::statvfs(dir.c_str(), &st) != 0) return std::nullopt;
  return static_cast<uintmax_t>(st.f_bavail) * static_cast<uintmax_t>(st.f_frsize);
}

std::atomic<FreeSpaceProbe> freeSpaceProbe{&statvfsFreeSpace};

// The append would leave the save too little room: the file goes, once, to give its room back,
// and the events wait. True when the append may go ahead.
std::optional<std::string> leaveRoomForTheSave(const fs::path& path, size_t bytes) {
  const auto free = freeSpaceProbe.load()(path.parent_path());
  if (!free || *free >= kSpaceKeptForTheSave + bytes) return std::nullopt;
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(path, ec)) && fs::remove(path, ec)) {
    std::fprintf(stderr,
                 "broadside: the disk is nearly full; %s was removed so that the saved progress "
                 "keeps its room\n",
                 printable(path.string()).c_str());
    std::fflush(stderr);
    filesChanged();
    const auto after = freeSpaceProbe.load()(path.parent_path());
    if (!after || *after >= kSpaceKeptForTheSave + bytes) return std::nullopt;
  }
  return std::string("the saved progress needs the room left on the disk");
}

// Appends `bytes` to the file, all or nothing: on failure the file is cut back to where it was.
std::optional<std::string> appendAll(const fs::path& path, std::string bytes) {
  if (auto full = leaveRoomForTheSave(path, bytes.size())) return full;
  // Read-write: the last byte is read back to see whether a line was left open. A link is not
  // followed (the game writes inside its data directory only), and a pipe or device in the
  // file's place is neither waited on nor written.
  const int fd =
      ::open(path.c_str(),
             O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) {
    if (errno == ELOOP) return std::string("open: it is a symbolic link");
    return std::string("open: ") + std::strerror(errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return std::string("stat: ") + std::strerror(err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::string("open: it is not a regular file");
  }
  const off_t before = st.st_size;
  char last = '\n';
  if (before > 0 && ::pread(fd, &last, 1, before - 1) == 1 && last != '\n') {
    bytes.insert(bytes.begin(), '\n');  // finish a line a crash left open, not glue onto it
  }
  if (static_cast<uintmax_t>(before) + bytes.size() > kMaxAnalyticsFileBytes) {
    // Past the bound the file is replaced by its newest whole lines and the new ones, at once:
    // a crash leaves the old file or the new, never one cut in the middle of a line.
    const std::string kept = newestLines(fd, before, bytes);
    ::close(fd);
    return replaceFileAtomically(path.parent_path(), path.filename().string(), kept, 0644);
  }
  std::optional<std::string> error;
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      error = std::string("write: ") + std::strerror(n < 0 ? errno : EIO);
      break;
    }
  }
  if (!error && ::fsync(fd) != 0) error = std::string("fsync: ") + std::strerror(errno);
  if (error && ::ftruncate(fd, before) != 0) {
    *error += std::string("; cutting the file back failed too: ") + std::strerror(errno);
  }
  ::close(fd);
  return error;
}

// A clock near the ends of the years the game takes (0001-9999, as --now does) can read a UTC
// time just outside them; an event's time stays inside, where every reader can parse it.
DateTime withinTheGamesYears(DateTime utc) {
  static const DateTime first = DateTime::fromCivil(1, 1, 1, 0, 0, 0);
  static const DateTime last = DateTime::fromCivil(9999, 12, 31, 23, 59, 59);
  return std::clamp(utc, first, last);
}

bool saveNeedsTheSpace(const std::string& failure) {
  return failure == describeError(ENOSPC) || failure == describeError(EDQUOT);
}

}  // namespace

void setFreeSpaceProbe(FreeSpaceProbe probe) {
  freeSpaceProbe.store(probe ? probe : &statvfsFreeSpace);
}

AnalyticsClient::AnalyticsClient(World& world)
    : world_(world),
      buffer_(std::make_shared<std::vector<Event>>()),
      dropping_(std::make_shared<bool>(false)) {}

void AnalyticsClient::keepWithinCap(std::vector<Event>& buffer, bool& dropping) {
  if (buffer.size() <= kMaxBufferedEvents) return;
  const size_t over = buffer.size() - kMaxBufferedEvents;
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(over));
  if (dropping) return;
  dropping = true;  // once until a send succeeds again
  std::fprintf(stderr,
               "broadside: analytics could not be sent; at most %zu events wait, the oldest "
               "are dropped\n",
               kMaxBufferedEvents);
  std::fflush(stderr);
}

void AnalyticsClient::report(std::string event, Parameters parameters) {
  if (event.empty()) {
    debugLog("Analytics: refused an event without a name");
    return;
  }
  buffer_->push_back({std::move(event), std::move(parameters), world_.clock().nowUtc()});
  keepWithinCap(*buffer_, *dropping_);
}

bool AnalyticsClient::send() {
  std::vector<Event>& buffer = *buffer_;
  if (buffer.empty()) return true;
  const fs::path dir = world_.service<DataDirectory>().path();
  const fs::path file = dir / kAnalyticsFileName;
  if (!ensureDataDir(dir)) {
    debugLog("Analytics: could not send ", buffer.size(), " events to ", file.string(),
             ": no data directory; kept for the next send");
    return false;
  }

  // The saved progress goes first: while its last save failed for want of space, the events
  // wait rather than take what room there is.
  if (saveStore().report().lastSaveFailed && saveNeedsTheSpace(saveStore().report().lastFailure)) {
    debugLog("Analytics: could not send ", buffer.size(), " events to ", file.string(),
             ": the saved progress needs the space; kept for the next send");
    return false;
  }

  std::string text;
  for (const Event& e : buffer) {
    nlohmann::ordered_json parameters = nlohmann::ordered_json::object();
    for (const auto& [name, value] : e.parameters) parameters[name] = nlohmann::ordered_json(value);
    nlohmann::ordered_json line;
    line["event"] = e.name;
    line["parameters"] = std::move(parameters);
    line["timestamp"] = formatIso(withinTheGamesYears(e.utc));
    text += line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
  }
  // The events travel with the write and come back to the front of the buffer if it fails; the
  // buffer is shared with the completion, which may run after this client is gone.
  auto sent = std::make_shared<std::optional<bool>>();
  auto done = [buffer = buffer_, dropping = dropping_, events = std::move(buffer),
               file = file.string(), sent](const FileWriter::Result& error) mutable {
    *sent = !error;
    if (!error) {
      *dropping = false;
      return;
    }
    debugLog("Analytics: could not send ", events.size(), " events to ", file, ": ", *error,
             "; kept for the next send");
    buffer->insert(buffer->begin(), std::make_move_iterator(events.begin()),
                   std::make_move_iterator(events.end()));
    keepWithinCap(*buffer, *dropping);
  };
  buffer.clear();  // the events are the write's now
  fileWriter().submit(
      [file, text = std::move(text)] {
        // Checked again as the write is taken up: on the writer's thread it may come later.
        if (auto gone = dataDirGone(fs::path(file).parent_path())) return FileWriter::Result(gone);
        auto error = appendAll(file, text);
        if (!error) filesChanged();
        return error;
      },
      std::move(done));
  return sent->value_or(true);
}

}  // namespace platform
