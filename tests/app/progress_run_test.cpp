// End-to-end runs of the broadside binary against data directories a demanding tester would give
// it: damaged, unreadable and unwritable records, a second game on the same directory, no home.
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/run_binary.h"
#include "support/saved_record.h"
#include "support/scratch_fixture.h"

namespace {

namespace fs = std::filesystem;
using support::readFile;

// What one finished run left behind. A status of -1 is also what runCommand gives when the shell
// did not exit normally, so it matches none of the statuses the tests expect.
struct RunResult {
  int status = -1;
  std::string out, err;
};

class ProgressRun : public support::ScratchTest {
 protected:
  void SetUp() override {
    fs::create_directories(data());
    // Some runs play as an ordinary user (root reads and writes through any permission): the
    // files they write must be theirs to write.
    fs::permissions(dir, fs::perms::all);
    fs::permissions(data(), fs::perms::all);
  }

  fs::path data() const { return dir / "data"; }

  // `prefix` goes before the program (environment, setpriv), `args` after the common options.
  RunResult run(const std::string& args, const std::string& prefix = "") {
    return runAt(data(), args, prefix);
  }
  // The same on another data directory, quoted for the shell: its name may hold any byte.
  RunResult runAt(const fs::path& dataDir, const std::string& args,
                  const std::string& prefix = "") {
    const std::string cmd = prefix + BROADSIDE_BINARY + " --data-dir '" + dataDir.string() + "'" +
                            " --seed 7 --now 2026-12-23T18:30:00 " + args + " >" +
                            (dir / "out.txt").string() + " 2>" + (dir / "err.txt").string();
    RunResult r;
    r.status = app::e2e::runCommand(cmd);
    r.out = readFile(dir / "out.txt");
    r.err = readFile(dir / "err.txt");
    return r;
  }
  // One whole battle: it ends with a save (the ship upgrade, the next level).
  RunResult playABattle(const std::string& prefix = "") {
    return run("--headless --autoplay --battles 1", prefix);
  }
  RunResult quitAtOnce(const std::string& prefix = "") {
    support::writeFile(dir / "quit.script", "frames 2\nquit\n");
    return run("--headless --script " + (dir / "quit.script").string(), prefix);
  }

  // As an ordinary player when the tests run as root, for whom permissions mean nothing.
  static std::string asPlayer() {
    // Clearing the groups matters because root's supplementary groups would otherwise stay with
    // the process and could still grant access. The trailing space separates the prefix from the
    // program's path.
    return ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  }

  const fs::path dir = scratch_.path();
};

TEST_F(ProgressRun, ADamagedRecordIsKeptAndToldAndEachOneKeepsItsOwnCopy) {
  support::writeFile(data() / "saveData", "first damage");
  RunResult r = playABattle();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("broadside: saved progress was damaged"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find((data() / "saveData.damaged").string()), std::string::npos) << r.err;

  support::writeFile(data() / "saveData", "second damage");
  r = playABattle();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(data() / "saveData.damaged"), "first damage");
  EXPECT_EQ(readFile(data() / "saveData.damaged.1"), "second damage");
  EXPECT_NE(readFile(data() / "saveData").find("\"currentLevel\":2"), std::string::npos);
}

TEST_F(ProgressRun, AnUnreadableRecordIsLeftAloneAndTheRunEndsWithStatusOne) {
  const fs::path record = data() / "saveData";
  const std::string whole = support::savedRecordText({.currentLevel = 39,
                                                      .currentShipInd = 1,
                                                      .totalMoney = 900,
                                                      .swordCrewCount = 2,
                                                      .cannonCrewCount = 1,
                                                      .shopClicked = true});
  support::writeFile(record, whole);
  fs::permissions(record, fs::perms::none);

  RunResult r = quitAtOnce(asPlayer());  // nothing saved, nothing lost
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("could not be read (Permission denied)"), std::string::npos) << r.err;

  r = playABattle(asPlayer());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(readFile(record), whole);  // the player's level 39 is still there
  EXPECT_FALSE(fs::exists(data() / "saveData.damaged"));
}

TEST_F(ProgressRun, APipeInTheRecordsPlaceNeitherHangsTheGameNorIsReplaced) {
  // Nobody ever opens the other end, so a plain blocking open for reading would wait here for
  // good.
  ASSERT_EQ(::mkfifo((data() / "saveData").c_str(), 0600), 0);
  const RunResult r = playABattle();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("could not be read (Is a named pipe)"), std::string::npos) << r.err;
  // Renaming a new record over the pipe would succeed and leave a regular file, so the type is
  // checked as well as the message.
  EXPECT_TRUE(fs::is_fifo(data() / "saveData"));
}

TEST_F(ProgressRun, SavesThatFailAreToldAndEndTheRunWithStatusOne) {
  // Mode 0555: the directory can still be listed and entered, but nothing can be created or
  // renamed in it.
  fs::permissions(data(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  const RunResult r = playABattle(asPlayer());
  // Write permission is given back so that the next SetUp can delete whatever is inside.
  fs::permissions(data(), fs::perms::all);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("broadside: progress could not be saved in " + data().string() +
                       ": permission denied"),
            std::string::npos)
      << r.err;
  // The failed save does not cut the run short: the battle is played out and the summary printed.
  EXPECT_NE(r.out.find("summary: 1 battles"), std::string::npos) << r.out;
}

TEST_F(ProgressRun, ASecondGameOnTheDirectoryIsTurnedAwayButReadingRemindersIsNot) {
  // The lock a running game holds, taken here the same way.
  const int fd = ::open(data().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // A flock lock belongs to the open file description, so the game's own open of the directory
  // conflicts with this one. LOCK_NB makes a lock held elsewhere fail the assertion instead of
  // waiting.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const RunResult second = quitAtOnce();
  // Both runs happen while the lock is held; their results are checked once it is released.
  const RunResult list = run("--list-reminders");
  ::close(fd);
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("the data directory " + data().string() + " is in use"),
            std::string::npos)
      << second.err;
  // The game that was turned away must not have written even a first record.
  EXPECT_FALSE(fs::exists(data() / "saveData"));
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(quitAtOnce().status, 0);  // free again once the first has gone
}

// A directory name is typed by the player and may hold anything: a terminal's escape in it is
// shown, never obeyed.
TEST_F(ProgressRun, MessagesNamingTheDataDirectoryShowItsControlCharactersEscaped) {
  const fs::path odd = dir / "data\x1b[2J";
  const std::string shown = (dir / "data\\x1b[2J").string();
  struct Case {
    const char* what;
    int status;
    std::string told;
  };
  const Case cases[] = {
      {"in use", 1, "the data directory " + shown + " is in use by another game"},
      {"damaged", 0, "kept it as " + shown + "/saveData.damaged and started afresh"},
      {"a file", 1, "cannot use data directory " + shown},
  };
  support::writeFile(dir / "quit.script", "frames 2\nquit\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(odd, ec);
    int fd = -1;
    if (c.what == std::string("a file")) {
      support::writeFile(odd, "not a directory");
    } else {
      fs::create_directories(odd);
      if (c.what == std::string("damaged")) support::writeFile(odd / "saveData", "damage");
      fd = ::open(odd.c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_GE(fd, 0);
      if (c.what == std::string("in use")) {
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
      }
    }
    const RunResult r = runAt(odd, "--headless --script " + (dir / "quit.script").string());
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  }
}

// The directory is taken from under a running game. The game's log goes to a pipe the test
// stops reading after the first battles: the game then waits on the log (a battle logs over a
// kilobyte, and the pipe holds 64 KiB), so the directory goes while it is still playing, and the
// battles after it save as the directory is gone.
TEST_F(ProgressRun, ADataDirectoryMovedUnderARunningGameIsNotMadeAnewAndTheRunEndsWithStatusOne) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> takeAway;
  };
  const Case cases[] = {
      {"moved", [](const fs::path& d) { fs::rename(d, d.string() + ".gone"); }},
      {"deleted",
       [](const fs::path& d) {
         // As rm -rf does once its name is gone; the game still writes while it is there.
         fs::rename(d, d.string() + ".deleting");
         fs::remove_all(d.string() + ".deleting");
       }},
      {"moved, and another made in its place",
       [](const fs::path& d) {
         fs::rename(d, d.string() + ".gone");
         fs::create_directory(d);
       }},
  };
  const fs::path log = dir / "log.pipe";
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(data(), ec);
    fs::remove_all(data().string() + ".gone", ec);
    const std::string cmd = std::string(BROADSIDE_BINARY) + " --data-dir " + data().string() +
                            " --seed 7 --now 2026-12-23T18:30:00 --headless --autoplay --battles "
                            "100 --log " +
                            log.string() + " >" + (dir / "out.txt").string() + " 2>" +
                            (dir / "err.txt").string();
    char sh[] = "/bin/sh", dashC[] = "-c";
    std::string line = cmd;
    char* argv[] = {sh, dashC, line.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ), 0);
    const int fd = ::open(log.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string seen;
    char buf[256];
    auto battlesSeen = [&] {
      size_t n = 0;
      for (size_t at = seen.find("level_time "); at != std::string::npos;
           at = seen.find("level_time ", at + 1))
        ++n;
      return n;
    };
    while (battlesSeen() < 2) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      ASSERT_GT(n, 0) << seen;
      seen.append(buf, static_cast<size_t>(n));
    }
    ASSERT_TRUE(fs::exists(data() / "saveData"));
    c.takeAway(data());
    while (::read(fd, buf, sizeof buf) > 0) {
    }
    ::close(fd);
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    ASSERT_TRUE(WIFEXITED(raw));
    const std::string err = readFile(dir / "err.txt");
    EXPECT_EQ(WEXITSTATUS(raw), 1) << err;
    EXPECT_NE(err.find("broadside: progress could not be saved in " + data().string() +
                       ": the data directory " + data().string() + " was moved or deleted"),
              std::string::npos)
        << err;
    // Nothing of this game's at the old path: another game may have locked what is there.
    if (fs::exists(data())) {
      EXPECT_TRUE(fs::is_empty(data()));
    } else {
      EXPECT_FALSE(fs::exists(data()));
    }
    EXPECT_NE(readFile(dir / "out.txt").find("summary: 100 battles"), std::string::npos);
  }
}

TEST_F(ProgressRun, TemporariesOfAnInterruptedSaveGoAtTheNextStart) {
  for (const char* name : {"saveData.tmp.a1B2c3", "reminders.json.tmp.Zz9Yy8", "notes.tmp.a1B2c3"})
    support::writeFile(data() / name, "half");
  ASSERT_EQ(quitAtOnce().status, 0);
  EXPECT_FALSE(fs::exists(data() / "saveData.tmp.a1B2c3"));
  EXPECT_FALSE(fs::exists(data() / "reminders.json.tmp.Zz9Yy8"));
  EXPECT_TRUE(fs::exists(data() / "notes.tmp.a1B2c3"));  // not the game's
}

TEST_F(ProgressRun, WithoutAHomeTheGameAsksForADataDirectory) {
  support::writeFile(dir / "quit.script", "quit\n");
  for (const char* env : {"env -u HOME -u XDG_DATA_HOME ", "env -u XDG_DATA_HOME HOME=relative "}) {
    SCOPED_TRACE(env);
    const std::string cmd = std::string("cd ") + dir.string() + " && " + env + BROADSIDE_BINARY +
                            " --headless --script quit.script 2>err.txt";
    EXPECT_EQ(app::e2e::runCommand(cmd), 1);
    const std::string err = readFile(dir / "err.txt");
    EXPECT_NE(err.find("give --data-dir DIR or set XDG_DATA_HOME"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "broadside-data"));
    EXPECT_FALSE(fs::exists(dir / "relative"));
  }
}

TEST_F(ProgressRun, AScriptThatIsNoFileIsRefusedWithStatusTwo) {
  ASSERT_EQ(::mkfifo((dir / "pipe.script").c_str(), 0600), 0);
  // A directory has no text to read, and a pipe without a writer would block a plain open; both
  // must be refused up front. Status 2 keeps a bad script apart from the status 1 of lost
  // progress.
  for (const fs::path& script : {dir, dir / "pipe.script"}) {
    const RunResult r = run("--headless --script " + script.string());
    EXPECT_EQ(r.status, 2) << script;
    EXPECT_NE(r.err.find("script: cannot read " + script.string()), std::string::npos) << r.err;
  }
}

}  // namespace
