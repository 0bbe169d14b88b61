#include "platform/system/file_writer.h"

#include <atomic>
#include <deque>
#include <exception>
#include <utility>

#include "platform/system/atomic_file.h"

// The browser build has threads only when built with them; without, every write stays inline.
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#define BROADSIDE_WRITER_THREAD 1
#include <condition_variable>
#include <mutex>
#include <thread>
#endif
#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

[[maybe_unused]] constexpr int kWriterNice = 19;

FileWriter::Result run(const FileWriter::Job& job) {
  try {
    return job();
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

}  // namespace

struct FileWriter::State {
  struct Done {
    Completion done;
    Result result;
  };
  bool background = false;
  size_t submitted = 0, delivered = 0;
  std::deque<Done> finished;  // ran, completion not yet delivered
  std::atomic<bool> changed{false};
#ifdef BROADSIDE_WRITER_THREAD
  struct Queued {
    Job job;
    Completion done;
  };
  std::mutex m;
  std::condition_variable work, idle;
  std::deque<Queued> queue;
  bool busy = false;  // a job is being written
  bool stopping = false;
  bool wakeAtFrameEnd = false;
  bool asleepOnWork = false;  // jobs were queued without waking the thread
  std::thread thread;

  void loop() {
#ifdef __linux__
    // On a busy core the game's frame goes first: a PNG's encoding can wait a frame or two. (The
    // thread's own nice value; only this thread is lowered.)
    setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWriterNice);
#endif
    deferFilesChanged(&changed);
    std::unique_lock lock(m);
    for (;;) {
      work.wait(lock, [&] { return stopping || !queue.empty(); });
      if (queue.empty()) return;  // stopping, and everything asked for is written
      Queued next = std::move(queue.front());
      queue.pop_front();
      busy = true;
      lock.unlock();
      Result result = run(next.job);
      lock.lock();
      busy = false;
      finished.push_back({std::move(next.done), std::move(result)});
      idle.notify_all();
    }
  }

  void stop() {
    if (!thread.joinable()) return;
    {
      std::lock_guard lock(m);
      stopping = true;
    }
    work.notify_all();
    thread.join();
    stopping = false;
  }
#endif
};

FileWriter::FileWriter() : s_(std::make_unique<State>()) {}

FileWriter::~FileWriter() {
#ifdef BROADSIDE_WRITER_THREAD
  s_->stop();
#endif
}

void FileWriter::setBackground(bool background) {
#ifdef BROADSIDE_WRITER_THREAD
  if (background == s_->background) return;
  if (!background) {
    flush();
    s_->stop();
    s_->background = false;
    return;
  }
  s_->background = true;
  s_->thread = std::thread([state = s_.get()] { state->loop(); });
#else
  (void)background;
#endif
}

bool FileWriter::background() const { return s_->background; }

void FileWriter::submit(Job job, Completion done) {
  ++s_->submitted;
#ifdef BROADSIDE_WRITER_THREAD
  if (s_->background) {
    {
      std::lock_guard lock(s_->m);
      s_->queue.push_back({std::move(job), std::move(done)});
      if (s_->wakeAtFrameEnd) {
        s_->asleepOnWork = true;
        return;
      }
    }
    s_->work.notify_one();
    return;
  }
#endif
  const Result result = run(job);
  ++s_->delivered;
  if (done) done(result);
}

void FileWriter::deliver() {
  // Most frames nothing has finished: they make no list (a deque allocates as it is made).
  bool none = false;
#ifdef BROADSIDE_WRITER_THREAD
  {
    std::lock_guard lock(s_->m);
    none = s_->finished.empty();
  }
#else
  none = s_->finished.empty();
#endif
  if (none) {
    if (s_->changed.exchange(false)) filesChanged();
    return;
  }
  std::deque<State::Done> ready;
#ifdef BROADSIDE_WRITER_THREAD
  {
    std::lock_guard lock(s_->m);
    ready.swap(s_->finished);
  }
#else
  ready.swap(s_->finished);
#endif
  if (s_->changed.exchange(false)) filesChanged();
  for (State::Done& d : ready) {
    ++s_->delivered;
    if (d.done) d.done(d.result);
  }
}

void FileWriter::setWakeAtFrameEnd(bool atFrameEnd) {
#ifdef BROADSIDE_WRITER_THREAD
  s_->wakeAtFrameEnd = atFrameEnd;
  if (!atFrameEnd) frameEnded();
#else
  (void)atFrameEnd;
#endif
}

void FileWriter::frameEnded() {
#ifdef BROADSIDE_WRITER_THREAD
  {
    std::lock_guard lock(s_->m);
    if (!s_->asleepOnWork) return;
    s_->asleepOnWork = false;
  }
  s_->work.notify_one();
#endif
}

void FileWriter::flush() {
#ifdef BROADSIDE_WRITER_THREAD
  if (s_->background) {
    frameEnded();
    std::unique_lock lock(s_->m);
    s_->idle.wait(lock, [&] { return s_->queue.empty() && !s_->busy; });
  }
#endif
  deliver();
}

size_t FileWriter::pending() const { return s_->submitted - s_->delivered; }

FileWriter& fileWriter() {
  static FileWriter writer;
  return writer;
}

}  // namespace platform
