#include "platform/services/analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>

#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/system/atomic_file.h"
#include "platform/system/data_dir.h"
#include "platform/system/file_writer.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Appends `bytes` to the file, all or nothing: on failure the file is cut back to where it was.
std::optional<std::string> appendAll(const fs::path& path, std::string bytes) {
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

}  // namespace

AnalyticsClient::AnalyticsClient(World& world)
    : world_(world), buffer_(std::make_shared<std::vector<Event>>()) {}

void AnalyticsClient::report(std::string event, Parameters parameters) {
  if (event.empty()) {
    debugLog("Analytics: refused an event without a name");
    return;
  }
  buffer_->push_back({std::move(event), std::move(parameters), world_.clock().nowUtc()});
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

  std::string text;
  for (const Event& e : buffer) {
    nlohmann::ordered_json parameters = nlohmann::ordered_json::object();
    for (const auto& [name, value] : e.parameters) parameters[name] = nlohmann::ordered_json(value);
    nlohmann::ordered_json line;
    line["event"] = e.name;
    line["parameters"] = std::move(parameters);
    line["timestamp"] = formatIso(e.utc);
    text += line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
  }
  // The events travel with the write and come back to the front of the buffer if it fails; the
  // buffer is shared with the completion, which may run after this client is gone.
  auto sent = std::make_shared<std::optional<bool>>();
  auto done = [buffer = buffer_, events = std::move(buffer), file = file.string(),
               sent](const FileWriter::Result& error) mutable {
    *sent = !error;
    if (!error) return;
    debugLog("Analytics: could not send ", events.size(), " events to ", file, ": ", *error,
             "; kept for the next send");
    buffer->insert(buffer->begin(), std::make_move_iterator(events.begin()),
                   std::make_move_iterator(events.end()));
  };
  buffer.clear();  // the events are the write's now
  fileWriter().submit(
      [file, text = std::move(text)] {
        auto error = appendAll(file, text);
        if (!error) filesChanged();
        return error;
      },
      std::move(done));
  return sent->value_or(true);
}

}  // namespace platform
