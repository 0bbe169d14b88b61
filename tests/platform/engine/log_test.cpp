/*
 * Checks how values turn into log text, how lines reach the registered sinks, and how a failed
 * write is remembered. Single parts go through appendLogPart; whole lines go through debugLog or
 * logLine and are read back from a CaptureLog or a file. Registered sinks and the output failure
 * are state outside the objects under test, so sink lifetimes and calls to clearOutputFailure
 * decide what a later step sees.
 */
#include "platform/engine/log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "support/scratch.h"

namespace platform {
namespace {

template <class T>
std::string part(const T& v) {
  // Starts empty because appendLogPart adds to the string it is given.
  std::string out;
  appendLogPart(out, v);
  return out;
}

TEST(LogTest, FormatsEachKindOfPart) {
  const std::string owned = "owned ";
  // The easily confused kinds sit side by side: uint8_t{200} must print as a number though it is a
  // character type, while 'x' stays a character. 0.1f must give 0.1, not the longer digits it
  // shows once widened to double. A null C string adds nothing.
  const std::pair<std::string, std::string> cases[] = {
      {part(true), "True"},
      {part(false), "False"},
      {part(0), "0"},
      {part(-42), "-42"},
      {part(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {part(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {part(uint8_t{200}), "200"},
      {part('x'), "x"},
      {part(1.5f), "1.5"},
      {part(2.0f), "2"},
      {part(0.1f), "0.1"},
      {part(0.1), "0.1"},
      {part(-3.25), "-3.25"},
      {part(1e21), "1e+21"},
      {part("trailing  "), "trailing  "},
      {part(std::string_view("view")), "view"},
      {part(owned), "owned "},
      {part(static_cast<const char*>(nullptr)), ""},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(LogTest, DebugLogConcatenatesPartsIntoOneLine) {
  CaptureLog log;
  debugLog("hp=", 3, " alive=", true, " speed=", 2.5f, ' ', std::string("end"));
  // Fatal on a mismatch, because lines()[0] below needs an element to read.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "hp=3 alive=True speed=2.5 end");
  EXPECT_TRUE(log.contains("hp=3 alive=True speed=2.5 end"));
  // A prefix of the captured line does not count: contains looks for a whole line.
  EXPECT_FALSE(log.contains("hp=3"));
}

TEST(LogTest, EverySinkGetsEachLineOnceAndRemovalStopsDelivery) {
  CaptureLog a;
  CaptureLog b;
  addLogSink(&a);  // already registered by its constructor
  logLine("first");
  // One removal must be enough even after the repeated add; a leftover entry would put "second"
  // into a.
  removeLogSink(&a);
  logLine("second");
  EXPECT_EQ(a.lines(), std::vector<std::string>{"first"});
  EXPECT_EQ(b.lines(), (std::vector<std::string>{"first", "second"}));
}

TEST(LogTest, DestroyedCaptureNoLongerReceives) {
  CaptureLog outer;
  {
    CaptureLog inner;
    logLine("inside");
    EXPECT_TRUE(inner.contains("inside"));
  }
  logLine("after");  // would touch the dead sink if it were still registered
  EXPECT_EQ(outer.lines(), (std::vector<std::string>{"inside", "after"}));
}

TEST(LogTest, FileSinkWritesLinesAndReportsOpenFailure) {
  const support::ScratchDir scratch("log");
  const std::string path = (scratch / "file_sink.txt").string();
  {
    FileLogSink sink(path);
    ASSERT_TRUE(sink.ok()) << sink.error();
    addLogSink(&sink);
    logLine("one");
    debugLog("two ", 2);
  }
  // The sink's scope has ended, so this line must miss the file, and the two earlier ones must be
  // readable by now.
  logLine("not written");
  EXPECT_EQ(support::readFile(path), "one\ntwo 2\n");

  // The parent directories do not exist, so opening fails, which shows in ok() and error().
  FileLogSink bad((scratch / "no_such_dir/x/log.txt").string());
  EXPECT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("No such file"), std::string::npos) << bad.error();
}

// A full disk: the first line that could not be written is kept as the failure and the lines
// after it are dropped, whichever sink or line it was.
TEST(LogTest, AWriteThatFailsIsKeptAsTheOutputFailure) {
  clearOutputFailure();
  {
    // On Linux this device opens normally but refuses writes with "No space left on device", so
    // the failure comes from writing, not opening.
    FileLogSink sink("/dev/full");
    ASSERT_TRUE(sink.ok()) << sink.error();
    addLogSink(&sink);
    EXPECT_FALSE(outputFailure());
    logLine("lost");
    // Checked straight after the line, so the sink cannot leave the text in a buffer and find the
    // error only on closing.
    EXPECT_FALSE(sink.ok());
    EXPECT_EQ(sink.error(), "cannot write the log to /dev/full: No space left on device");
    ASSERT_TRUE(outputFailure());
    EXPECT_EQ(*outputFailure(), "cannot write the log to /dev/full: No space left on device");
    logLine("dropped");
  }
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(writeOutputLine(full, "a state line", "to the tests"));
  // This write failed too, but the sink's earlier message stays until it is cleared.
  EXPECT_EQ(*outputFailure(), "cannot write the log to /dev/full: No space left on device");
  clearOutputFailure();
  // With the failure cleared, the same call is now the first to fail, and its last argument names
  // the destination in the message.
  EXPECT_FALSE(writeOutputLine(full, "a state line", "to the tests"));
  EXPECT_EQ(*outputFailure(), "cannot write to the tests: No space left on device");
  std::fclose(full);
  clearOutputFailure();

  const support::ScratchDir scratch("log");
  const std::string path = (scratch / "output_line.txt").string();
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(writeOutputLine(file, "kept", "to the tests"));
  std::fclose(file);
  EXPECT_FALSE(outputFailure());
  EXPECT_EQ(support::readFile(path), "kept\n");
}

}  // namespace
}  // namespace platform
