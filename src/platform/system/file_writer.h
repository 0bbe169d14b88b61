// File writer: the data directory's writes, taken off the frame.
//
// Contract
// - fileWriter() is the process's writer. It starts inline: submit runs the job at once on the
//   caller's thread and then its completion, exactly as a direct call would (headless runs and
//   tests, whose logs must not depend on a thread's timing, and the browser build, which has no
//   threads and stays inline whatever it is told).
// - setBackground(true) hands jobs to one writer thread instead (the window, whose frames must
//   not wait on a disk): submit returns at once, jobs run one at a time in the order submitted,
//   and each completion runs on the calling thread at the next deliver() (the window calls it once
//   a frame), in submission order. setBackground(false) flushes first. On Linux the thread runs
//   at nice +10, so that where it shares a core with the game's frames they go first.
// - setWakeAtFrameEnd(true) (the window's) leaves the thread asleep when a job is submitted
//   until frameEnded() (the window calls it once a frame is drawn), flush() or going inline
//   wakes it: on a core the thread shares with the frame, a woken writer would take the core
//   from the frame (a PNG's encoding, milliseconds). A thread still busy with earlier jobs takes
//   the new ones as it comes to them. setWakeAtFrameEnd(false) wakes it for what waits.
// - A job does the I/O on copies of what it writes and returns nullopt or the reason it failed;
//   its completion gets that result and is the place to report a failure, as the caller would
//   have done. A job must not touch the game's state; a completion may.
// - Crash safety is the job's own: replaceFileAtomically on the writer thread is as safe as on
//   the main one (a killed process leaves the old file or the new one).
// - flush() waits until every job submitted so far has run, then delivers every completion. The
//   window flushes at quit, so the run's files are complete when it exits. Destroying the writer
//   (at process exit) runs the jobs still queued, without their completions.
// - filesChanged() (atomic_file.h) is called by the writer thread's jobs on that thread only as a
//   note: the hook itself runs on the delivering thread, once per deliver() after any write.
// - pending(): jobs submitted whose completion has not run yet.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class FileWriter {
 public:
  using Result = std::optional<std::string>;
  using Job = std::function<Result()>;
  using Completion = std::function<void(const Result&)>;

  FileWriter();
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void setBackground(bool background);
  bool background() const;

  void submit(Job job, Completion done = nullptr);
  void setWakeAtFrameEnd(bool atFrameEnd);
  void frameEnded();
  void deliver();
  void flush();
  size_t pending() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

FileWriter& fileWriter();

}  // namespace platform
