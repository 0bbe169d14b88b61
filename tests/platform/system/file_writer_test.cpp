// The file writer: inline it is a direct call; in the background it keeps the order of writes,
// reports each result on the delivering thread, and flushing (or going away) leaves every write
// on disk, each as crash-safe as it would be on the main thread.
#include "platform/system/file_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/atomic_file.h"
#include "support/scratch_fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using support::readFile;

class FileWriterTest : public support::ScratchTest {
 protected:
  void TearDown() override { setFilesChangedHook(nullptr); }

  // A job that holds the writer's thread until the returned promise is set.
  static std::shared_ptr<std::promise<void>> block(FileWriter& writer) {
    auto gate = std::make_shared<std::promise<void>>();
    writer.submit([wait = gate->get_future().share()] {
      wait.wait();
      return FileWriter::Result{};
    });
    return gate;
  }

  const fs::path dir_ = scratch_.path();
};

TEST_F(FileWriterTest, InlineTheJobAndItsCompletionRunBeforeSubmitReturns) {
  FileWriter writer;
  std::vector<std::string> seen;
  writer.submit([&] { return replaceFileAtomically(dir_, "a", "one"); },
                [&](const FileWriter::Result& r) { seen.push_back(r ? *r : "written"); });
  EXPECT_EQ(seen, std::vector<std::string>{"written"});
  EXPECT_EQ(readFile(dir_ / "a"), "one");
  EXPECT_EQ(writer.pending(), 0u);
}

TEST_F(FileWriterTest, InTheBackgroundWritesWaitForTheThreadAndKeepTheirOrder) {
  FileWriter writer;
  writer.setBackground(true);
  auto gate = block(writer);
  std::vector<int> order;
  for (int i = 0; i < 50; ++i) {
    writer.submit([this, i] { return replaceFileAtomically(dir_, "a", std::to_string(i)); },
                  [&order, i](const FileWriter::Result& r) {
                    EXPECT_FALSE(r) << *r;
                    order.push_back(i);
                  });
  }
  // Nothing was written on the submitting thread, and nothing is reported before it is done.
  EXPECT_FALSE(fs::exists(dir_ / "a"));
  writer.deliver();
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(writer.pending(), 51u);

  gate->set_value();
  writer.flush();
  EXPECT_EQ(readFile(dir_ / "a"), "49");  // the last write wins
  std::vector<int> expected;
  for (int i = 0; i < 50; ++i) expected.push_back(i);
  EXPECT_EQ(order, expected);
  EXPECT_EQ(writer.pending(), 0u);
}

TEST_F(FileWriterTest, AFailedWriteIsReportedWhenDelivered) {
  FileWriter writer;
  writer.setBackground(true);
  support::writeFile(dir_ / "in-the-way", "a file where a directory should be");
  std::optional<FileWriter::Result> got;
  writer.submit([this] { return replaceFileAtomically(dir_ / "in-the-way", "a", "x"); },
                [&](const FileWriter::Result& r) { got = r; });
  writer.flush();
  ASSERT_TRUE(got);
  ASSERT_TRUE(*got);
  EXPECT_NE((*got)->find("creating a temporary file: Not a directory"), std::string::npos) << **got;
}

TEST_F(FileWriterTest, GoingInlineAndGoingAwayWriteEverythingAsked) {
  std::vector<bool> delivered;
  {
    FileWriter writer;
    writer.setBackground(true);
    auto gate = block(writer);
    writer.submit([this] { return replaceFileAtomically(dir_, "a", "first"); },
                  [&](const FileWriter::Result& r) { delivered.push_back(!r); });
    gate->set_value();
    writer.setBackground(false);  // flushes: written and reported
    EXPECT_EQ(readFile(dir_ / "a"), "first");
    EXPECT_EQ(delivered, std::vector<bool>{true});

    writer.setBackground(true);
    gate = block(writer);
    writer.submit([this] { return replaceFileAtomically(dir_, "b", "second"); },
                  [&](const FileWriter::Result& r) { delivered.push_back(!r); });
    gate->set_value();
  }  // the process ends: the queue is written, with nobody left to tell
  EXPECT_EQ(readFile(dir_ / "b"), "second");
  EXPECT_EQ(delivered.size(), 1u);
}

std::thread::id hookThread;
int hookCalls = 0;
void noteHook() {
  hookThread = std::this_thread::get_id();
  ++hookCalls;
}

TEST_F(FileWriterTest, TheFilesChangedHookRunsOnTheDeliveringThread) {
  hookCalls = 0;
  setFilesChangedHook(&noteHook);
  FileWriter writer;
  writer.setBackground(true);
  for (const char* name : {"a", "b"})
    writer.submit([this, name] { return replaceFileAtomically(dir_, name, "x"); });
  writer.flush();
  EXPECT_EQ(hookCalls, 1);  // once for what this delivery found written
  EXPECT_EQ(hookThread, std::this_thread::get_id());
  writer.deliver();
  EXPECT_EQ(hookCalls, 1);  // nothing new
}

// The window's writer sleeps through the frame that asked for a write, and starts once the frame
// is drawn, or when flushed.
TEST_F(FileWriterTest, WakingAtTheFrameEndJobsStartWhenTheFrameEndsOrAFlushComes) {
  std::promise<void> ran;  // outlives the writer, whose last jobs run as it goes
  auto started = ran.get_future();
  FileWriter writer;
  writer.setBackground(true);
  writer.setWakeAtFrameEnd(true);
  // Once a job has run and been flushed, the thread sleeps waiting for work.
  writer.submit([] { return FileWriter::Result{}; });
  writer.flush();
  writer.submit([&] {
    ran.set_value();
    return FileWriter::Result{};
  });
  writer.frameEnded();
  ASSERT_EQ(started.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  writer.flush();

  writer.submit([this] { return replaceFileAtomically(dir_, "a", "after"); });
  writer.flush();
  EXPECT_EQ(readFile(dir_ / "a"), "after");
  EXPECT_EQ(writer.pending(), 0u);
}

// A replacement on the writer's thread is as safe as on the main one: killed at any moment, the
// process leaves the old file or a newer one, whole.
TEST_F(FileWriterTest, KilledWhileWritingTheFileIsAlwaysAWholeVersion) {
  const auto version = [](int n) { return std::to_string(n) + ":" + std::string(20000, 'v'); };
  ASSERT_FALSE(replaceFileAtomically(dir_, "reminders.json", version(0)));
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> delayUs(0, 3000);
  for (int trial = 0; trial < 100; ++trial) {
    const std::string before = readFile(dir_ / "reminders.json");
    const int from = std::stoi(before.substr(0, before.find(':')));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FileWriter writer;
      writer.setBackground(true);
      for (int n = from + 1;; ++n) {
        writer.submit([&, n] { return replaceFileAtomically(dir_, "reminders.json", version(n)); });
        if (writer.pending() > 8) writer.flush();
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string after = readFile(dir_ / "reminders.json");
    const int n = std::stoi(after.substr(0, after.find(':')));
    EXPECT_GE(n, from);
    EXPECT_EQ(after, version(n)) << "trial " << trial << ": a file cut short";
  }
}

}  // namespace
}  // namespace platform
