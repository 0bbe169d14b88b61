#include "platform/services/analytics.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/system/data_dir.h"
#include "platform/system/file_writer.h"
#include "support/scratch_fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using support::readFile;
using support::writeFile;

class AnalyticsTest : public support::ScratchTest {
 protected:
  void SetUp() override { world_.service<DataDirectory>().setPath(dir_); }

  // Local 18:30 at UTC+2: the UTC clock reads 16:30.
  World world_{std::make_unique<VirtualClock>(DateTime::fromCivil(2024, 5, 2, 18, 30, 0), 7200)};
  AnalyticsClient& client_ = world_.service<AnalyticsClient>();
  const fs::path dir_ = scratch_ / "data";  // made by the first send
};

constexpr const char* kStartLine =
    R"({"event":"level_start","parameters":{"level_number":27,"level_name":27},)"
    R"("timestamp":"2024-05-02T16:30:00"})"
    "\n";
constexpr const char* kFinishLine =
    R"({"event":"level_finish","parameters":{"level_number":27,"level_name":27,"result":"win",)"
    R"("time":42},"timestamp":"2024-05-02T16:30:05"})"
    "\n";

TEST_F(AnalyticsTest, SendAppendsOneLinePerEventInReportOrder) {
  client_.report("level_start", {{"level_number", 27}, {"level_name", 27}});
  world_.tick(5.0f);  // the timestamp is the report's, not the send's
  client_.report("level_finish",
                 {{"level_number", 27}, {"level_name", 27}, {"result", "win"}, {"time", 42}});
  EXPECT_EQ(client_.buffered(), 2u);
  EXPECT_FALSE(fs::exists(dir_ / kAnalyticsFileName));  // buffered, not written

  ASSERT_TRUE(client_.send());
  EXPECT_EQ(client_.buffered(), 0u);
  EXPECT_EQ(readFile(dir_ / kAnalyticsFileName), std::string(kStartLine) + kFinishLine);

  client_.report("level_start", {{"level_number", 27}, {"level_name", 27}});
  ASSERT_TRUE(client_.send());  // appends; the earlier lines stay
  EXPECT_EQ(readFile(dir_ / kAnalyticsFileName),
            std::string(kStartLine) + kFinishLine +
                R"({"event":"level_start","parameters":{"level_number":27,"level_name":27},)"
                R"("timestamp":"2024-05-02T16:30:05"})"
                "\n");
}

TEST_F(AnalyticsTest, NothingToSendTouchesNoFile) {
  EXPECT_TRUE(client_.send());
  EXPECT_FALSE(fs::exists(dir_));
}

TEST_F(AnalyticsTest, RepeatedParameterKeepsItsPlaceAndLastValue) {
  client_.report("e", {{"b", 1}, {"a", 2}, {"b", 3}});
  ASSERT_TRUE(client_.send());
  EXPECT_EQ(readFile(dir_ / kAnalyticsFileName),
            R"({"event":"e","parameters":{"b":3,"a":2},"timestamp":"2024-05-02T16:30:00"})"
            "\n");
}

TEST_F(AnalyticsTest, EventWithoutANameIsRefused) {
  CaptureLog log;
  client_.report("", {{"a", 1}});
  EXPECT_EQ(client_.buffered(), 0u);
  EXPECT_TRUE(log.contains("Analytics: refused an event without a name"));
}

TEST_F(AnalyticsTest, FailedSendKeepsTheBuffer) {
  fs::create_directories(dir_.parent_path());
  writeFile(dir_, "a file where the directory should be");
  client_.report("level_start", {{"level_number", 27}, {"level_name", 27}});
  CaptureLog log;
  EXPECT_FALSE(client_.send());
  EXPECT_EQ(client_.buffered(), 1u);
  bool said = false;
  for (const auto& line : log.lines())
    said |= line.find("kept for the next send") != std::string::npos;
  EXPECT_TRUE(said);

  fs::remove(dir_);
  ASSERT_TRUE(client_.send());
  EXPECT_EQ(client_.buffered(), 0u);
  EXPECT_EQ(readFile(dir_ / kAnalyticsFileName), kStartLine);
}

// A disk about to fill: analytics gives its room back to the saved progress rather than take the
// last of it, and its new events wait until there is room again.
uintmax_t gFreeSpace = 0;
std::optional<uintmax_t> fakeFreeSpace(const fs::path&) { return gFreeSpace; }

TEST_F(AnalyticsTest, ANearlyFullDiskKeepsItsRoomForTheSavedProgress) {
  setFreeSpaceProbe(&fakeFreeSpace);
  struct Restore {
    ~Restore() { setFreeSpaceProbe(nullptr); }
  } restore;
  gFreeSpace = 1 << 30;
  client_.report("level_start", {{"level_number", 27}, {"level_name", 27}});
  ASSERT_TRUE(client_.send());
  ASSERT_EQ(readFile(dir_ / kAnalyticsFileName), kStartLine);

  // Too little would be left: the old events go, the new ones wait.
  gFreeSpace = kSpaceKeptForTheSave + 10;
  world_.tick(5.0f);
  client_.report("level_finish",
                 {{"level_number", 27}, {"level_name", 27}, {"result", "win"}, {"time", 42}});
  EXPECT_FALSE(client_.send());
  EXPECT_FALSE(fs::exists(dir_ / kAnalyticsFileName));
  EXPECT_EQ(client_.buffered(), 1u);

  // Room again: the waiting event is written.
  gFreeSpace = 1 << 30;
  ASSERT_TRUE(client_.send());
  EXPECT_EQ(readFile(dir_ / kAnalyticsFileName), kFinishLine);
}

// In the window the append is the writer's: send() returns at once, and a failure brings the
// events back when it is delivered, before any reported since, so the next send keeps the order.
TEST_F(AnalyticsTest, InTheBackgroundAFailedSendComesBackToTheBuffer) {
  struct Background {
    Background() { fileWriter().setBackground(true); }
    ~Background() { fileWriter().setBackground(false); }
  } background;
  fs::create_directories(dir_.parent_path());
  ASSERT_TRUE(ensureDataDir(dir_));
  ASSERT_EQ(::mkfifo((dir_ / kAnalyticsFileName).c_str(), 0600), 0);  // fails the append
  client_.report("level_start", {{"level_number", 27}, {"level_name", 27}});
  CaptureLog log;
  EXPECT_TRUE(client_.send());  // handed over
  EXPECT_EQ(client_.buffered(), 0u);
  world_.tick(5.0f);
  client_.report("level_finish",
                 {{"level_number", 27}, {"level_name", 27}, {"result", "win"}, {"time", 42}});
  fileWriter().flush();
  EXPECT_EQ(client_.buffered(), 2u);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("kept for the next send"), std::string::npos) << log.lines()[0];

  fs::remove(dir_ / kAnalyticsFileName);
  EXPECT_TRUE(client_.send());
  fileWriter().flush();
  EXPECT_EQ(client_.buffered(), 0u);
  EXPECT_EQ(readFile(dir_ / kAnalyticsFileName), std::string(kStartLine) + kFinishLine);
}

TEST_F(AnalyticsTest, NothingIsWrittenThroughALinkOrIntoAPipe) {
  ASSERT_TRUE(ensureDataDir(dir_));
  const fs::path outside = dir_.string() + "-outside";
  writeFile(outside, "someone else's file\n");
  fs::create_symlink(outside, dir_ / kAnalyticsFileName);
  client_.report("level_start", {{"level_number", 27}, {"level_name", 27}});
  EXPECT_FALSE(client_.send());
  EXPECT_EQ(readFile(outside), "someone else's file\n");
  EXPECT_EQ(client_.buffered(), 1u);
  fs::remove(outside);

  // A pipe with no reader would block a write, or take the events nowhere.
  fs::remove(dir_ / kAnalyticsFileName);
  ASSERT_EQ(::mkfifo((dir_ / kAnalyticsFileName).c_str(), 0600), 0);
  EXPECT_FALSE(client_.send());
  EXPECT_EQ(client_.buffered(), 1u);
}

TEST_F(AnalyticsTest, WriteCutShortLeavesTheFileAsItWas) {
  ASSERT_TRUE(ensureDataDir(dir_));
  writeFile(dir_ / kAnalyticsFileName, kStartLine);
  client_.report("level_finish", {{"result", std::string(500, 'w')}});

  // A file size limit fails the write part-way, for root too; ignoring SIGXFSZ makes it EFBIG.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  CaptureLog log;
  const bool sent = client_.send();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(sent);
  EXPECT_EQ(client_.buffered(), 1u);
  EXPECT_EQ(readFile(dir_ / kAnalyticsFileName), kStartLine);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("File too large"), std::string::npos) << log.lines()[0];
}

// Thousands of battles never fill the disk: the file keeps its newest whole lines, within
// its bound, and the newest event is always the last line.
TEST_F(AnalyticsTest, TheFileKeepsItsNewestWholeLinesWithinItsBound) {
  const fs::path file = dir_ / kAnalyticsFileName;
  ASSERT_TRUE(ensureDataDir(dir_));
  writeFile(file, "{\"event\":\"left open by a crash\"");
  uintmax_t largest = 0;
  for (int i = 0; i < 3000; ++i) {
    client_.report("level_finish", {{"level_number", i}, {"result", std::string(150, 'w')}});
    if (i % 7 == 0 || i == 2999) {
      ASSERT_TRUE(client_.send());
      largest = std::max(largest, fs::file_size(file));
    }
  }
  EXPECT_LE(largest, kMaxAnalyticsFileBytes);
  const std::string text = readFile(file);
  EXPECT_GE(text.size(), kKeptAnalyticsBytes / 2);  // trimmed, not emptied
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::istringstream lines(text);
  int previous = -1;
  for (std::string line; std::getline(lines, line);) {
    const auto event = nlohmann::json::parse(line);  // every line whole
    const int n = event.at("parameters").at("level_number").get<int>();
    if (previous >= 0) {
      EXPECT_EQ(n, previous + 1);
    }
    previous = n;
  }
  EXPECT_EQ(previous, 2999);
}

// A send that keeps failing does not hold every event since in memory: the newest wait, and
// the player is told once that the oldest go.
TEST_F(AnalyticsTest, EventsWaitingForAFailingSendAreCappedOldestFirst) {
  fs::create_directories(dir_.parent_path());
  writeFile(dir_, "a file where the directory should be");
  const int reported = static_cast<int>(kMaxBufferedEvents) + 500;
  ::testing::internal::CaptureStderr();
  {
    CaptureLog log;  // the failed sends' lines
    for (int i = 0; i < reported; ++i) {
      client_.report("level_start", {{"level_number", i}});
      EXPECT_FALSE(client_.send());
    }
  }
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(client_.buffered(), kMaxBufferedEvents);
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
  EXPECT_NE(told.find("the oldest are dropped"), std::string::npos) << told;

  fs::remove(dir_);
  ASSERT_TRUE(client_.send());
  std::istringstream lines(readFile(dir_ / kAnalyticsFileName));
  std::vector<int> sent;
  for (std::string line; std::getline(lines, line);)
    sent.push_back(nlohmann::json::parse(line).at("parameters").at("level_number").get<int>());
  ASSERT_EQ(sent.size(), kMaxBufferedEvents);
  EXPECT_EQ(sent.front(), reported - static_cast<int>(kMaxBufferedEvents));
  EXPECT_EQ(sent.back(), reported - 1);
}

// --now at the edge of the years the game accepts, in a zone whose UTC time falls outside
// them: the event's time is still one every reader of the file can parse.
TEST_F(AnalyticsTest, TimestampsStayWithinTheYearsTheGameAccepts) {
  struct Case {
    const char* local;
    int64_t utcOffset;
    const char* timestamp;
  };
  const Case cases[] = {
      {"9999-12-31T23:59:59", -5 * 3600, "9999-12-31T23:59:59"},  // New York
      {"0001-01-01T00:00:00", 14 * 3600, "0001-01-01T00:00:00"},  // Kiribati
      {"9999-12-31T18:59:59", -5 * 3600, "9999-12-31T23:59:59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local);
    World world(std::make_unique<VirtualClock>(*parseIso(c.local), c.utcOffset));
    const fs::path dir = scratch_ / ("edge-" + std::to_string(c.utcOffset));
    fs::remove_all(dir);
    world.service<DataDirectory>().setPath(dir);
    auto& client = world.service<AnalyticsClient>();
    client.report("level_start", {{"level_number", 1}});
    ASSERT_TRUE(client.send());
    const auto line = nlohmann::json::parse(readFile(dir / kAnalyticsFileName));
    EXPECT_EQ(line["timestamp"], c.timestamp);
    EXPECT_TRUE(parseIso(line["timestamp"].get<std::string>()));
  }
}

TEST_F(AnalyticsTest, LineLeftOpenByACrashIsClosedFirst) {
  ASSERT_TRUE(ensureDataDir(dir_));
  writeFile(dir_ / kAnalyticsFileName, R"({"event":"lev)");
  client_.report("level_start", {{"level_number", 27}, {"level_name", 27}});
  ASSERT_TRUE(client_.send());
  EXPECT_EQ(readFile(dir_ / kAnalyticsFileName),
            std::string(R"({"event":"lev)") + "\n" + kStartLine);
}

}  // namespace
}  // namespace platform
