// End-to-end runs of the broadside binary: a script in, the debug log, stdout and the saved
// files out.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/run_binary.h"
#include "support/saved_record.h"
#include "support/scratch_fixture.h"

namespace {

namespace fs = std::filesystem;

// Each test here starts the broadside binary as a process of its own and judges it from outside,
// by its exit status, its stdout and stderr, the debug log and the data directory. In most tests
// the fixture writes a script, joins it to a fixed seed and start time, waits for the run to end
// and reads the captured files back. Tests about stdout that cannot be written build their own
// command line, and the memory test spawns the binary without a shell. The data directory outlives
// a run, so a test that needs a second first start has to empty it in between.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  std::string log;
};

using support::readFile;

class HeadlessRun : public support::ScratchTest {
 protected:
  // The directory exists before the test body begins, so a test can put a saveData there for the
  // run to find.
  void SetUp() override { fs::create_directories(dir / "data"); }

  // `extra` lands after the fixed options and before the redirections, so it may hold several
  // words, and may repeat an option already given. The files are read only after the command has
  // ended; a second call in the same test overwrites them, but the results already returned keep
  // their own copies.
  RunResult run(const std::string& script, const std::string& extra = "") {
    support::writeFile(dir / "run.script", script);
    const std::string cmd = std::string(BROADSIDE_BINARY) + " --headless --data-dir " +
                            (dir / "data").string() + " --seed 7 --now 2026-12-23T18:30:00" +
                            " --log " + (dir / "log.txt").string() + " --script " +
                            (dir / "run.script").string() + " " + extra + " >" +
                            (dir / "out.txt").string() + " 2>" + (dir / "err.txt").string();
    RunResult r;
    r.status = app::e2e::runCommand(cmd);
    r.out = readFile(dir / "out.txt");
    r.err = readFile(dir / "err.txt");
    r.log = readFile(dir / "log.txt");
    return r;
  }

  const fs::path dir = scratch_.path();
};

TEST_F(HeadlessRun, FirstStartLogsTheStartUpLinesAndLaysOutLevelOne) {
  // The whole of stdout is parsed as one JSON document below, so the script may hold only one
  // `state`.
  const RunResult r = run("wait 1\nstate\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.log.find("persistent NULL \n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("nextLevel start 1 0\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("NOTIF SET\n"), std::string::npos) << r.log;
  // Both searches give the first match, so this checks the order: the missing record is logged
  // before the first level starts.
  EXPECT_LT(r.log.find("persistent NULL "), r.log.find("nextLevel start 1 0"));
  const auto state = nlohmann::json::parse(r.out);
  EXPECT_EQ(state["level"], 1);
  EXPECT_EQ(state["kind"], "open sea");
  EXPECT_EQ(state["maxHp"], 10);
  EXPECT_EQ(state["startGame"], false);
  EXPECT_EQ(state["activeCamera"], "main");
  EXPECT_TRUE(state["panels"].empty());
}

TEST_F(HeadlessRun, AStoredRecordIsRestored) {
  support::writeSavedRecord(dir / "data",
                            {.currentLevel = 13, .totalMoney = 340, .shopClicked = true});
  const RunResult r = run("frames 30\nstate\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // This line is logged when no usable record is found, so its absence shows that the stored one
  // was read.
  EXPECT_EQ(r.log.find("persistent NULL "), std::string::npos);
  EXPECT_NE(r.log.find("nextLevel start 13 1\n"), std::string::npos) << r.log;
  const auto state = nlohmann::json::parse(r.out);
  EXPECT_EQ(state["level"], 13);
  EXPECT_EQ(state["kind"], "coast");
  EXPECT_EQ(state["totalMoney"], 340);
}

TEST_F(HeadlessRun, ADamagedSaveIsSetAsideAndTheGameStartsAfresh) {
  // The text breaks off after the colon and so is not valid JSON.
  support::writeFile(dir / "data" / "saveData", "{\"currentLevel\":");
  const RunResult r = run("frames 2\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // A damaged record is logged just as a missing one is; only the file set aside, with its bytes
  // unchanged, tells the two apart.
  EXPECT_NE(r.log.find("persistent NULL "), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "data" / "saveData.damaged"));
  EXPECT_EQ(readFile(dir / "data" / "saveData.damaged"), "{\"currentLevel\":");
}

TEST_F(HeadlessRun, TheSameSeedAndScriptGiveTheSameLog) {
  const RunResult a = run("wait 3\npress 540 400\nwait 1\nrelease\nwait 2\nstate\n");
  // Without this the second run would start with the files the first one left, not from a first
  // start.
  fs::remove_all(dir / "data");
  fs::create_directories(dir / "data");
  const RunResult b = run("wait 3\npress 540 400\nwait 1\nrelease\nwait 2\nstate\n");
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.log, b.log);
  EXPECT_EQ(a.out, b.out);
}

TEST_F(HeadlessRun, APressDragAndReleaseFiresTheBallWhichComesBack) {
  const RunResult r = run(
      "wait 1\npress 540 700\nmove 560 760\nwait 0.2\nrelease\nframes 3\nstate\nwait 8\nstate\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The position of the release is kept so that the search for the shot begins there: a shot
  // logged before the release would not count.
  const size_t up = r.log.find("pointerUp h \n");
  ASSERT_NE(up, std::string::npos) << r.log;
  EXPECT_NE(r.log.find("firecannon \n", up), std::string::npos) << r.log;
  std::istringstream lines(r.out);
  // Each `state` prints its JSON on one line: the first is taken 3 frames after the release, the
  // second 8 s later.
  std::string flying, back;
  std::getline(lines, flying);
  std::getline(lines, back);
  // The drag goes from y 700 to 760, and 60 pixels at 15 to the degree make 4. The raised barrel
  // is reported as 360 - 4 = 356, not as -4.
  const auto inFlight = nlohmann::json::parse(flying);
  EXPECT_TRUE(inFlight["cannon"]["isFired"].get<bool>());
  EXPECT_TRUE(inFlight["startGame"].get<bool>());
  // Dragging up by 60 pixels raised the barrel by 4 degrees; right by 20 turned it 1.33.
  EXPECT_NEAR(inFlight["cannon"]["pitch"].get<double>(), 356.0, 1e-3);
  EXPECT_FALSE(nlohmann::json::parse(back)["cannon"]["isFired"].get<bool>());
}

TEST_F(HeadlessRun, AMalformedScriptStopsTheRunBeforeItStarts) {
  // The first line is valid and the second is not. The empty log and the absent save show that the
  // first was not carried out either.
  const RunResult r = run("wait 1\nfire now\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("script:2: unknown command \"fire\""), std::string::npos) << r.err;
  EXPECT_TRUE(r.log.empty());
  EXPECT_FALSE(fs::exists(dir / "data" / "saveData"));
}

TEST_F(HeadlessRun, ClickingAHiddenButtonSaysSoAndGoesOn) {
  const RunResult r = run("frames 20\nclick continueBtn\nstate\n");
  // A click that finds no button is reported but does not fail the run, and the `state` after it
  // still prints.
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("script: continueBtn is not shown"), std::string::npos) << r.err;
  EXPECT_FALSE(r.out.empty());
}

// A run whose output is lost says so and fails, whichever output it was.
TEST_F(HeadlessRun, OutputThatCannotBeWrittenEndsTheRunWithStatusOne) {
  struct Case {
    std::string args;  // the log and where stdout goes
    std::string says;
  };
  const std::string log = (dir / "log.txt").string();
  // /dev/full can be opened, but writes to it fail with "No space left on device". With `--log -`
  // the log itself goes to stdout, so the message names the log. The autoplay case reaches the
  // same failure without a script.
  const Case cases[] = {
      {"--log /dev/full >/dev/null", "cannot write the log to /dev/full: No space left on device"},
      {"--log " + log + " >/dev/full", "cannot write to standard output: No space left on device"},
      {"--log - >/dev/full", "cannot write the log to standard output: No space left on device"},
      {"--log " + log + " --autoplay --battles 1 >/dev/full",
       "cannot write to standard output: No space left on device"},
  };
  for (const Case& c : cases) {
    // Every case begins from a first start, whatever the one before it managed to save.
    fs::remove_all(dir / "data");
    const bool autoplay = c.args.find("--autoplay") != std::string::npos;
    support::writeFile(dir / "run.script", "state\nwait 1\nstate\n");
    const std::string script = autoplay ? "" : " --script " + (dir / "run.script").string();
    // run() would send stdout to a file of its own, while here each case brings its own `--log`
    // and its own redirection.
    const int status = app::e2e::runBroadside("--headless --data-dir " + (dir / "data").string() +
                                              " --seed 7 --now 2026-12-23T18:30:00" + script + " " +
                                              c.args + " 2>" + (dir / "err.txt").string());
    const std::string err = readFile(dir / "err.txt");
    EXPECT_EQ(status, 1) << c.args << "\n" << err;
    EXPECT_NE(err.find("broadside: " + c.says + "\n"), std::string::npos) << c.args << "\n" << err;
  }
}

// A reader that went away (`| head -1` done) ends the run at once with a word, not a signal.
TEST_F(HeadlessRun, AReaderThatWentAwayEndsTheRunWithStatusOne) {
  // The `state` comes before the press, so the failed write must end the run before the shot. The
  // day's wait at the end is never reached.
  support::writeFile(dir / "run.script",
                     "wait 1\nstate\npress 540 700\nmove 560 760\nwait 0.2\nrelease\nwait 86400\n");
  const int status = app::e2e::runWithStdoutPipeClosed(
      std::string(BROADSIDE_BINARY) + " --headless --data-dir " + (dir / "data").string() +
      " --seed 7 --now 2026-12-23T18:30:00 --log " + (dir / "log.txt").string() + " --script " +
      (dir / "run.script").string() + " 2>" + (dir / "err.txt").string());
  const std::string err = readFile(dir / "err.txt");
  EXPECT_EQ(status, 1) << err;
  // "Broken pipe" is the text of EPIPE: the write came back with an error, where SIGPIPE at its
  // default would have killed the process without a message.
  EXPECT_NE(err.find("broadside: cannot write to standard output: Broken pipe\n"),
            std::string::npos)
      << err;
  // It stopped at the line it could not write: the shot after it was never fired.
  const std::string log = readFile(dir / "log.txt");
  EXPECT_NE(log.find("nextLevel start 1 0\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("firecannon"), std::string::npos) << log;
}

// Names a script gives are shown back escaped.
TEST_F(HeadlessRun, ScriptTextInMessagesIsEscaped) {
  // The first sequence would set a terminal's title, the second would clear its screen. The
  // expected texts below have doubled backslashes, so they match the four visible characters \x1b
  // and not the control byte.
  const RunResult r = run("frames 2\nclick \x1b]0;owned\x07\nshot /no/such/dir/\x1b[2J.png\n");
  // The failed shot is what makes this 1; a click on a button that is not shown leaves the status
  // at 0.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("script: \\x1b]0;owned\\x07 is not shown"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("script:3: shot /no/such/dir/\\x1b[2J.png: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
}

TEST_F(HeadlessRun, BadOptionsExitWithStatusTwo) {
  EXPECT_EQ(run("", "--bogus").status, 2);
  EXPECT_EQ(run("", "--now yesterday").status, 2);
  // This follows the fixed `--seed 7` on the command line, so a good value given earlier does not
  // excuse a bad one later.
  const RunResult r = run("", "--seed notanumber");
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(r.err.empty());
}

}  // namespace

namespace {

// The binary on a script, spawned directly (no shell in between), with what its run peaked at
// in memory.
struct Measured {
  // Stays -1 when the binary could not be spawned or waited for, and is also -1 when a signal
  // ended it.
  int status = -1;
  // Linux gives ru_maxrss in KiB.
  long peakKiB = 0;
  std::string err;
};

// With no shell in between, the process waited for is the game itself, so the peak is not that of
// a shell. It blocks until the child has ended.
Measured runMeasured(const fs::path& dir, const fs::path& script) {
  const std::string errFile = (dir / "err.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // O_TRUNC matters because successive runs share this file and the last one's messages are
  // compared exactly.
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // argv takes pointers to writable characters, so each argument is a named string that lives
  // until the spawn call has returned.
  std::string binary = BROADSIDE_BINARY, headless = "--headless", dataDir = "--data-dir",
              data = (dir / "data").string(), seed = "--seed", seven = "7", scriptFlag = "--script",
              scriptFile = script.string();
  char* argv[] = {binary.data(), headless.data(),   dataDir.data(),    data.data(), seed.data(),
                  seven.data(),  scriptFlag.data(), scriptFile.data(), nullptr};
  pid_t pid = -1;
  Measured m;
  const int spawned = ::posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, 0 meaning success.
  if (spawned != 0) return m;
  int raw = 0;
  rusage usage{};
  // wait4 gives the usage of this one child; getrusage for children would give the largest peak
  // among all those waited for so far.
  if (::wait4(pid, &raw, 0, &usage) != pid) return m;
  m.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  m.peakKiB = usage.ru_maxrss;
  m.err = readFile(dir / "err.txt");
  return m;
}

}  // namespace

// A long recording is read as it runs, not held whole: 2.3 million commands take no more memory
// than a script of two lines. It is still checked whole first: a bad last line stops the run
// before it starts, and nothing is written.
TEST_F(HeadlessRun, ALongScriptIsReadAsItRunsAndStillCheckedWholeFirst) {
  // At 9 bytes a line this comes to about 20.7 MB of text.
  std::string commands;
  for (int i = 0; i < 2'300'000; ++i) commands += "frames 0\n";
  support::writeFile(dir / "short.script", "frames 0\nquit\n");
  support::writeFile(dir / "long.script", commands + "quit\n");
  support::writeFile(dir / "bad-end.script", commands + "sail away\n");
  // clear() alone keeps the capacity, so shrink_to_fit() asks for the memory to be given back
  // before the measured runs.
  commands.clear();
  commands.shrink_to_fit();

  const Measured small = runMeasured(dir, dir / "short.script");
  // The 32 MiB allowed above the short run come to about 14.6 bytes for each of the 2.3 million
  // commands.
  const Measured large = runMeasured(dir, dir / "long.script");
  ASSERT_EQ(small.status, 0) << small.err;
  ASSERT_EQ(large.status, 0) << large.err;
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer holds freed memory back (its quarantine) and adds its own shadow to the
  // peak, so there the peak says nothing of what the game holds: only the statuses are checked.
  EXPECT_LT(large.peakKiB, small.peakKiB + 32 * 1024)
      << "short " << small.peakKiB << " KiB, long " << large.peakKiB << " KiB";
#endif

  // The directory is removed and not made again, so if it is there at the end, the bad run created
  // it.
  fs::remove_all(dir / "data");
  const Measured bad = runMeasured(dir, dir / "bad-end.script");
  EXPECT_EQ(bad.status, 2);
  // The bad line follows 2,300,000 good ones, hence 2300001. Comparing the whole text also shows
  // that nothing else was reported.
  EXPECT_EQ(bad.err, "script:2300001: unknown command \"sail\"\n");
  EXPECT_FALSE(fs::exists(dir / "data"));
}
