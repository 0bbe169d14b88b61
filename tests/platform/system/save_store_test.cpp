/*
 * Exercises SaveStore, which keeps one JSON file per key in a directory, beside a list of the keys
 * it has saved. The tests plant files by hand, call the store, then compare the bytes on disk, the
 * captured log lines and the counters in report(). Under the first fixture a save runs to its end
 * inside the call, so save() itself returns the outcome. Under the second, the process-wide file
 * writer is in background mode and blocked behind a gate, so save() only says that the record was
 * handed over. There a test has to release the gate, and then read or flush, before it looks at
 * the disk or the report.
 */
#include "platform/system/save_store.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/system/file_writer.h"
#include "support/file_kinds.h"
#include "support/scratch_fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using support::readFile;
using support::writeFile;

// Counts the entries directly in dir whose name contains ".tmp.", wherever in the name it stands;
// subdirectories are not searched. The comparison is a bool, so each entry adds 0 or 1. Tests
// expect 0 after a save, failed or not, as proof that no half-written file was left behind.
int countTemporaries(const fs::path& dir) {
  int n = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    n += entry.path().filename().string().find(".tmp.") != std::string::npos;
  }
  return n;
}

class SaveStoreTest : public support::ScratchTest {
 protected:
  // Initialised from the base class's scratch directory, which is constructed before this member.
  const fs::path root_ = scratch_.path();
};

TEST_F(SaveStoreTest, RoundTripsANestedValueAsCompactJson) {
  // The braces make an object at the top because each element is a pair that starts with a string,
  // while "ships" becomes an array of two objects and "unlocked" an array of three values. The
  // name brings in non-ASCII text and quotes that need escaping, and hull 1.0 has to come back as
  // a number equal to the one saved.
  const json value = {{"coins", 1250},
                      {"name", "Ädmiral \"Kidd\""},
                      {"ships", {{{"id", 3}, {"hull", 0.75}}, {{"id", 9}, {"hull", 1.0}}}},
                      {"unlocked", {true, false, nullptr}}};
  SaveStore store(root_ / "saves");  // created on first save
  ASSERT_TRUE(store.save("progress", value));
  EXPECT_TRUE(store.has("progress"));
  EXPECT_EQ(readFile(root_ / "saves" / "progress"), value.dump());
  EXPECT_EQ(store.load("progress"), value);
  EXPECT_EQ(SaveStore(root_ / "saves").load("progress"), value);  // a later run sees it too
}

// A missing file and a missing directory are treated alike: nullopt and no log line. Asking for a
// key that was never saved is an ordinary question, unlike the damaged and unreadable cases below,
// which log one line each.
TEST_F(SaveStoreTest, MissingKeyIsQuietlyAbsent) {
  CaptureLog log;
  SaveStore store(root_);
  EXPECT_FALSE(store.has("never"));
  EXPECT_EQ(store.load("never"), std::nullopt);
  EXPECT_EQ(SaveStore(root_ / "no_such_dir").load("never"), std::nullopt);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SaveStoreTest, SavingAgainReplacesTheWholeValue) {
  SaveStore store(root_);
  ASSERT_TRUE(store.save("settings", json{{"music", 0.5}, {"sfx", 0.8}, {"lang", "en-GB"}}));
  ASSERT_TRUE(store.save("settings", json{{"music", 1}}));
  // The second save does not merge: "sfx" and "lang" are gone, and "music" is now the integer 1,
  // written without a decimal point.
  EXPECT_EQ(readFile(root_ / "settings"), R"({"music":1})");
  // The extra parentheses are needed because the preprocessor does not treat braces as grouping
  // and would split the macro's arguments at the comma inside them.
  EXPECT_EQ(store.load("settings"), (json{{"music", 1}}));
}

TEST_F(SaveStoreTest, DamagedFileLoadsAsNothingWithOneLogLine) {
  // Among these, an empty file counts as damaged and not as missing, the object without its
  // closing brace is a cut-off write, and "{} trailing" begins with a complete value, so the
  // parser must insist on reaching the end of the file.
  const std::string cases[] = {"", "\xff\xfe\x00garbage", R"({"coins": 12)", "{} trailing",
                               "\"\xc3\x28\""};
  SaveStore store(root_);
  for (const std::string& bytes : cases) {
    writeFile(root_ / "progress", bytes);
    // A new capture for each case, so that the count of one below belongs to this load alone.
    CaptureLog log;
    EXPECT_EQ(store.load("progress"), std::nullopt) << bytes;
    ASSERT_EQ(log.lines().size(), 1u) << bytes;
    EXPECT_NE(log.lines()[0].find("\"progress\""), std::string::npos) << log.lines()[0];
  }
}

TEST_F(SaveStoreTest, UnreadableEntryIsReportedNotThrown) {
  // On Linux a directory can be opened for reading, and it is the read that then fails with
  // EISDIR. The store must check the read as well as the open, and pass the system's text on to
  // the log.
  fs::create_directory(root_ / "progress");  // a directory where the file should be
  SaveStore store(root_);
  CaptureLog log;
  EXPECT_EQ(store.load("progress"), std::nullopt);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("Is a directory"), std::string::npos) << log.lines()[0];
}

TEST_F(SaveStoreTest, FailedWriteLeavesTheOldFileWholeAndNoTemporary) {
  SaveStore store(root_);
  const json old = {{"coins", 7}};
  ASSERT_TRUE(store.save("progress", old));

  // A file size limit fails the write for root too; ignoring SIGXFSZ turns the signal into
  // EFBIG.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards without privileges.
  rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  CaptureLog log;
  // The value dumps to 512 bytes: ten for {"coins":" then 500 nines and two closing characters.
  // That is past the limit of 64, so the write fails partway. The result is kept in a variable so
  // that the limit and the signal handler are restored before any check runs, as both apply to the
  // whole process.
  const bool savedOk = store.save("progress", json{{"coins", std::string(500, '9')}});
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(savedOk);
  // The old value is intact because new bytes do not go into the target file directly: they go to
  // a temporary that is renamed over it once complete. Here the rename was never reached, and the
  // temporary was removed.
  EXPECT_EQ(readFile(root_ / "progress"), old.dump());
  EXPECT_EQ(countTemporaries(root_), 0);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("\"progress\""), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find("File too large"), std::string::npos) << log.lines()[0];
}

// The store's directory path names a regular file, so the directory can be neither created nor
// written into. The save must report this with one log line and leave the file in the way
// untouched.
TEST_F(SaveStoreTest, DirectoryThatIsAFileFailsCleanly) {
  writeFile(root_ / "occupied", "x");
  SaveStore store(root_ / "occupied");
  CaptureLog log;
  EXPECT_FALSE(store.save("progress", json{{"coins", 1}}));
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(readFile(root_ / "occupied"), "x");
  EXPECT_EQ(countTemporaries(root_), 0);
}

TEST_F(SaveStoreTest, RefusesKeysThatAreNotPlainFileNames) {
  // The explicit length 3 keeps the NUL inside the key; built from the bare literal, the string
  // would end at "a" and be a valid key. The last entry is the name of the store's own key list,
  // which a value saved under that key would overwrite.
  const std::string keys[] = {"",
                              ".",
                              "..",
                              "../escape",
                              "a/b",
                              "/abs",
                              std::string("a\0b", 3),
                              "two\nlines",
                              ".savestore-keys"};
  SaveStore store(root_ / "inner");
  for (const std::string& key : keys) {
    CaptureLog log;
    EXPECT_FALSE(store.save(key, json(1)));
    EXPECT_FALSE(store.has(key));
    EXPECT_EQ(store.load(key), std::nullopt);
    // Three lines, one for each of the three calls: has() logs a refused key too, although it
    // stays silent about a key that is merely absent.
    EXPECT_EQ(log.lines().size(), 3u);
  }
  EXPECT_FALSE(fs::exists(root_ / "escape"));
  // The key is checked before the directory is made, so refused saves do not even create "inner".
  EXPECT_FALSE(fs::exists(root_ / "inner"));
}

// Two stores on one directory share the key list on disk. Store a lists "progress" and b lists
// "settings", yet a.deleteAll() removes both, so it has to go by the file and not by what a itself
// saved. A file that is not listed, such as reminders.json, stays.
TEST_F(SaveStoreTest, DeleteAllRemovesOnlyTheStoresKeys) {
  writeFile(root_ / "reminders.json", "[]");
  SaveStore a(root_);
  SaveStore b(root_);
  ASSERT_TRUE(a.save("progress", json{{"coins", 1}}));
  ASSERT_TRUE(b.save("settings", json{{"music", 1}}));
  ASSERT_TRUE(a.save("progress", json{{"coins", 2}}));  // already listed

  EXPECT_TRUE(a.deleteAll());
  EXPECT_FALSE(b.has("progress"));
  EXPECT_FALSE(b.has("settings"));
  EXPECT_FALSE(fs::exists(root_ / SaveStore::kKeyListName));
  EXPECT_EQ(readFile(root_ / "reminders.json"), "[]");
  EXPECT_TRUE(a.deleteAll());  // nothing left is no error

  // Store a listed "progress" before the wipe. If it went on believing the key was listed, the new
  // list would lack it, and b.deleteAll() would leave the file behind.
  ASSERT_TRUE(a.save("progress", json(3)));  // listed again after a wipe
  EXPECT_TRUE(b.deleteAll());
  EXPECT_FALSE(a.has("progress"));
}

TEST_F(SaveStoreTest, DamagedKeyListCannotReachOutside) {
  const fs::path dir = root_ / "data";
  fs::create_directories(dir);
  writeFile(root_ / "outside", "keep");
  writeFile(dir / "screenshot.png", "keep");
  // A list as it might look after damage: a path out of the directory, an absolute path, a blank
  // line, "..", and one real key. deleteAll() has to pass over the first four, still delete
  // "progress", and return true.
  writeFile(dir / SaveStore::kKeyListName, "../outside\n/etc/passwd\n\n..\nprogress\n");
  writeFile(dir / "progress", "{}");
  EXPECT_TRUE(SaveStore(dir).deleteAll());
  EXPECT_FALSE(fs::exists(dir / "progress"));
  EXPECT_EQ(readFile(root_ / "outside"), "keep");
  EXPECT_EQ(readFile(dir / "screenshot.png"), "keep");
}

using Status = SaveStore::Read::Status;

// One state of the file under "progress": what names the case and its directory, make puts the
// file at the path it is given, and want is the status read() must return.
struct ReadCase {
  const char* what;
  std::function<void(const fs::path&)> make;
  Status want;
};

// Only a file that was read and is not JSON (or is too large to be read at all) is damaged; one
// that cannot be read is not. Either way the store never writes over it afterwards.
TEST_F(SaveStoreTest, ReadTellsDamagedFromUnreadableAndSavesOverNeither) {
  std::vector<ReadCase> cases = {
      {"missing", [](const fs::path&) {}, Status::Missing},
      {"json", [](const fs::path& p) { writeFile(p, R"({"coins":3})"); }, Status::Loaded},
      {"not json", [](const fs::path& p) { writeFile(p, "{\"coins\":"); }, Status::Damaged},
      {"3 GB sparse file", [](const fs::path& p) { file_kinds::makeSparse(p, 3'000'000'000); },
       Status::Damaged},
  };
  for (const auto& kind : file_kinds::unreadableKinds())
    cases.push_back({kind.name, kind.make, Status::Unreadable});
  // Each case gets its own directory and its own store, because a store remembers which keys it
  // holds back after a bad read.
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = root_ / c.what;
    fs::create_directories(dir);
    c.make(dir / "progress");
    const std::string before = file_kinds::fingerprint(dir / "progress");
    SaveStore store(dir);
    CaptureLog log;
    const SaveStore::Read r = store.read("progress");
    EXPECT_EQ(r.status, c.want) << r.reason;
    const bool bad = c.want == Status::Damaged || c.want == Status::Unreadable;
    // Counted before the save below, so this is the line of the read alone. A missing file and a
    // good one log nothing.
    EXPECT_EQ(log.lines().size(), bad ? 1u : 0u);
    if (c.want == Status::Loaded) {
      EXPECT_EQ(r.value, (json{{"coins", 3}}));
    }

    // Missing and Loaded leave the key free to be saved. After Damaged or Unreadable the save is
    // refused, and the fingerprint taken before the store touched the file must still match.
    EXPECT_EQ(store.save("progress", json{{"coins", 4}}), !bad);
    EXPECT_EQ(store.report().lastSaveFailed, bad);
    if (bad) {
      EXPECT_EQ(file_kinds::fingerprint(dir / "progress"), before);
      ASSERT_NE(store.heldReason("progress"), nullptr);
      EXPECT_EQ(store.report().held.at(0).damaged, c.want == Status::Damaged);
    }
  }
}

// Goes round twice to show that a file set aside earlier is not overwritten. The first round
// leaves "first" as progress.damaged; in the second that name is taken, so "second" goes to
// progress.damaged.1. In both rounds the key is held from the read until setAside() succeeds, and
// the save after it goes through.
TEST_F(SaveStoreTest, SettingADamagedFileAsideKeepsItAndFreesTheKey) {
  SaveStore store(root_);
  for (const char* damaged : {"first", "second"}) {
    writeFile(root_ / "progress", damaged);
    ASSERT_EQ(store.read("progress").status, Status::Damaged);
    EXPECT_FALSE(store.save("progress", json(1)));
    ASSERT_TRUE(store.setAside("progress", "not valid JSON"));
    EXPECT_EQ(store.heldReason("progress"), nullptr);
    EXPECT_TRUE(store.save("progress", json(2)));
  }
  EXPECT_EQ(readFile(root_ / "progress.damaged"), "first");
  EXPECT_EQ(readFile(root_ / "progress.damaged.1"), "second");
  ASSERT_EQ(store.report().setAside.size(), 2u);
  EXPECT_EQ(store.report().setAside[1].keptAs, "progress.damaged.1");
  // Each round had a refused save, but the last save of all succeeded, and the flag speaks only of
  // the latest one.
  EXPECT_FALSE(store.report().lastSaveFailed);
}

TEST_F(SaveStoreTest, AFileThatCannotBeSetAsideIsNeverSavedOver) {
  // A key so long that no name with ".damaged" after it fits in the directory.
  const std::string key(250, 'k');
  writeFile(root_ / key, "damaged");
  SaveStore store(root_);
  ASSERT_EQ(store.read(key).status, Status::Damaged);
  CaptureLog log;
  EXPECT_FALSE(store.setAside(key, "not valid JSON"));
  EXPECT_FALSE(store.save(key, json(1)));
  EXPECT_EQ(readFile(root_ / key), "damaged");
  ASSERT_NE(store.heldReason(key), nullptr);
  EXPECT_NE(store.heldReason(key)->find("could not be set aside"), std::string::npos);
  // The read's own line came before the capture began, so these two come from the failed
  // setAside() and the refused save.
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(SaveStoreTest, TheReportSaysWhetherTheLastSaveFailedInPlainWords) {
  SaveStore store(root_);
  // No read comes first, so the key is not held: the save gets as far as the rename and fails
  // there. Once the directory is gone, the next save can therefore succeed without setAside().
  fs::create_directories(root_ / "progress" / "x");  // in the way of the rename
  EXPECT_FALSE(store.save("progress", json(1)));
  EXPECT_TRUE(store.report().lastSaveFailed);
  EXPECT_EQ(store.report().lastFailure, "a directory is in the way");
  const uint64_t changes = store.report().changes;
  fs::remove_all(root_ / "progress");
  EXPECT_TRUE(store.save("progress", json(2)));
  EXPECT_FALSE(store.report().lastSaveFailed);
  EXPECT_GT(store.report().changes, changes);
  // saves counts attempts, the failed one included, so one failure and one success give 2 and 1.
  EXPECT_EQ(store.report().saves, 2);
  EXPECT_EQ(store.report().failedSaves, 1);
}

TEST_F(SaveStoreTest, AValueLargerThanTheStoreReadsBackIsNotWritten) {
  SaveStore store(root_);
  // A string of kMaxValueBytes characters gains two quotes when dumped, so the record is two bytes
  // over the bound.
  EXPECT_FALSE(store.save("progress", json(std::string(SaveStore::kMaxValueBytes, 'x'))));
  EXPECT_FALSE(fs::exists(root_ / "progress"));
}

TEST_F(SaveStoreTest, AKeyListThatIsAPipeFailsTheSaveWithoutWaiting) {
  // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody does
  // here. A store that opened the list plainly would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((root_ / SaveStore::kKeyListName).c_str(), 0600), 0);
  SaveStore store(root_);
  CaptureLog log;
  EXPECT_FALSE(store.save("progress", json(1)));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("Is a named pipe"), std::string::npos) << log.lines()[0];
  EXPECT_FALSE(fs::exists(root_ / "progress"));
}

// A key list the store could not have written, or cannot read, must not stop every save of
// every run: it is rebuilt from the files there, and the player is told which file it was.
TEST_F(SaveStoreTest, AKeyListTooLargeOrUnreadableIsRebuiltFromTheFilesPresent) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string rebuilt;
  };
  const Case cases[] = {
      {"listing far more than was ever saved",
       [](const fs::path& list) {
         // The text is filled past kMaxKeyListBytes with keys that have no file. "also-kept"
         // appears only after that point, so the rebuild has to read beyond the bound. The result
         // drops the outside path and the missing files, lists "kept" once in spite of its two
         // entries, and adds the new key last.
         std::string text = "../outside\nkept\n";
         for (int i = 0; text.size() <= SaveStore::kMaxKeyListBytes; ++i)
           text += "gone-" + std::to_string(i) + "\n";
         writeFile(list, text + "kept\nalso-kept\n");
       },
       "kept\nalso-kept\nprogress\n"},
      {"3 GB sparse file",
       [](const fs::path& list) { file_kinds::makeSparse(list, 3'000'000'000); }, "progress\n"},
      {"read error", [](const fs::path& list) { fs::create_symlink("/proc/self/mem", list); },
       "progress\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = root_ / c.what;
    fs::create_directories(dir);
    writeFile(dir / "kept", "1");
    writeFile(dir / "also-kept", "2");
    c.make(dir / SaveStore::kKeyListName);
    SaveStore store(dir);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(store.save("progress", json(1)));
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(store.report().lastSaveFailed) << store.report().lastFailure;
    EXPECT_EQ(readFile(dir / SaveStore::kKeyListName), c.rebuilt);
    EXPECT_NE(told.find("key list " + (dir / SaveStore::kKeyListName).string()), std::string::npos)
        << told;
    EXPECT_TRUE(SaveStore(dir).save("progress", json(2)));  // and the next run saves too
  }
}

// What the store writes it reads back: a list at its bound drops the keys whose files are gone,
// and with every file there it refuses the new key rather than write a list no run could read.
TEST_F(SaveStoreTest, TheKeyListNeverGrowsPastWhatTheStoreReadsBack) {
  SaveStore store(root_);
  // Keys run to 201 to 203 characters, so 400 of them with their newlines would take 81490 bytes.
  // The test depends on kMaxKeyListBytes being smaller than that.
  const auto key = [](int i) { return std::to_string(i) + std::string(200, 'k'); };
  int saved = 0;
  for (int i = 0; i < 400; ++i) saved += store.save(key(i), json(i));
  EXPECT_LT(saved, 400);
  EXPECT_LE(fs::file_size(root_ / SaveStore::kKeyListName), SaveStore::kMaxKeyListBytes);
  EXPECT_EQ(store.report().lastFailure, "the store's key list .savestore-keys is full");
  EXPECT_TRUE(store.save(key(0), json(0)));  // a listed key still saves

  // Removing ten files frees ten lines of 202 bytes, 2020 in all, which is ample for the 204 that
  // key 399 needs.
  for (int i = 0; i < 10; ++i) fs::remove(root_ / key(i));
  EXPECT_TRUE(store.save(key(399), json(399)));
  EXPECT_LE(fs::file_size(root_ / SaveStore::kKeyListName), SaveStore::kMaxKeyListBytes);
  std::vector<std::string> listed;
  std::istringstream list(readFile(root_ / SaveStore::kKeyListName));
  for (std::string line; std::getline(list, line);) listed.push_back(line);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), key(0)), 0);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), key(399)), 1);
}

// Both keys are listed, but the store holds "progress" after the damaged read. deleteAll() skips
// it, removes "settings" and still returns true.
TEST_F(SaveStoreTest, DeleteAllLeavesAFileThatCouldNotBeReadAlone) {
  SaveStore store(root_);
  ASSERT_TRUE(store.save("progress", json(1)));
  ASSERT_TRUE(store.save("settings", json(2)));
  writeFile(root_ / "progress", "damaged");
  ASSERT_EQ(store.read("progress").status, Status::Damaged);
  EXPECT_TRUE(store.deleteAll());
  EXPECT_EQ(readFile(root_ / "progress"), "damaged");
  EXPECT_FALSE(fs::exists(root_ / "settings"));
}

TEST_F(SaveStoreTest, WithoutADirectoryNothingIsWrittenAnywhere) {
  const fs::path cwd = fs::current_path();
  // With an empty directory path, "progress" would become a relative name. Moving into the empty
  // scratch directory means that a stray write would land there, where the last check finds it.
  // The checks in between are EXPECTs, so the old working directory is restored even if one fails.
  fs::current_path(root_);
  SaveStore store{fs::path()};
  EXPECT_FALSE(store.save("progress", json(1)));
  EXPECT_EQ(store.read("progress").status, Status::Unreadable);
  fs::current_path(cwd);
  EXPECT_TRUE(fs::is_empty(root_));
}

// The window's way: the process's file writer on its thread, held by a job until released, so
// that what a save does on the game's thread and what it leaves to the writer can be told apart.
class SaveStoreOnTheWriter : public SaveStoreTest {
 protected:
  void SetUp() override {
    SaveStoreTest::SetUp();
    fileWriter().setBackground(true);
    auto gate = std::make_shared<std::promise<void>>();
    // The job blocks the writer's thread, so records submitted after it stay queued. share() gives
    // a future that can be copied along with the lambda.
    fileWriter().submit([wait = gate->get_future().share()] {
      wait.wait();
      return FileWriter::Result{};
    });
    gate_ = gate;
  }
  void TearDown() override {
    // The gate must open before background mode is switched off, or the blocked job would never
    // finish.
    release();
    fileWriter().setBackground(false);
    SaveStoreTest::TearDown();
  }
  // May be called twice, as happens when a test releases and TearDown() follows: a second
  // set_value() on one promise would throw, so the pointer is cleared after the first.
  void release() {
    if (gate_) gate_->set_value();
    gate_.reset();
  }

  std::shared_ptr<std::promise<void>> gate_;
};

TEST_F(SaveStoreOnTheWriter, SavesReturnBeforeTheDiskAndTheNewestRecordWins) {
  SaveStore store(root_);
  ASSERT_TRUE(store.save("progress", json(1)));
  ASSERT_TRUE(store.save("settings", json("a")));
  ASSERT_TRUE(store.save("progress", json(2)));
  ASSERT_TRUE(store.save("progress", json(3)));
  // The game's thread has written nothing; the writer's is still held.
  EXPECT_FALSE(fs::exists(root_ / "progress"));
  EXPECT_FALSE(fs::exists(root_ / SaveStore::kKeyListName));
  // All four records count as pending, including those already overtaken by a newer "progress".
  EXPECT_EQ(store.pendingSaves(), 4u);

  release();
  // A read waits for what is on its way.
  EXPECT_EQ(store.load("progress"), json(3));
  EXPECT_EQ(store.load("settings"), json("a"));
  // The first record of "progress" was overtaken while it waited: "settings" was listed first.
  EXPECT_EQ(readFile(root_ / SaveStore::kKeyListName), "settings\nprogress\n");
  EXPECT_EQ(store.pendingSaves(), 0u);
  EXPECT_EQ(store.report().saves, 4);
  EXPECT_EQ(store.report().failedSaves, 0);
  EXPECT_EQ(countTemporaries(root_), 0);
}

// A record that waited while a newer one came is never written: here it could not have been.
TEST_F(SaveStoreOnTheWriter, ARecordOvertakenWhileWaitingIsNotWritten) {
  SaveStore store(root_);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  CaptureLog log;
  // This record is 512 bytes and would break the limit of 64, while the next one, {"coins":9}, is
  // 11 and fits. Had the first been written, there would be a log line and a failed save.
  ASSERT_TRUE(store.save("progress", json{{"coins", std::string(500, '9')}}));
  ASSERT_TRUE(store.save("progress", json{{"coins", 9}}));
  release();
  // The limit holds for the writer's thread too, so it has to stay in place until the queue has
  // been worked off.
  fileWriter().flush();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(readFile(root_ / "progress"), R"({"coins":9})");
  EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
  EXPECT_EQ(store.report().saves, 2);
  EXPECT_EQ(store.report().failedSaves, 0);
}

TEST_F(SaveStoreOnTheWriter, AFailedWriteReachesTheReportWhenDelivered) {
  SaveStore store(root_);
  fs::create_directories(root_ / "progress" / "x");  // in the way of the rename
  CaptureLog log;
  EXPECT_TRUE(store.save("progress", json(1)));  // handed over: the outcome comes later
  EXPECT_FALSE(store.report().lastSaveFailed);
  EXPECT_EQ(store.report().failedSaves, 0);
  EXPECT_TRUE(log.lines().empty());

  release();
  // The flush delivers the writer's result: only now do the flag, the failure count and the log
  // line change.
  fileWriter().flush();
  EXPECT_TRUE(store.report().lastSaveFailed);
  EXPECT_EQ(store.report().lastFailure, "a directory is in the way");
  EXPECT_EQ(store.report().failedSaves, 1);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Save store: could not save \"progress\": "
                                                  "rename: Is a directory"});

  fs::remove_all(root_ / "progress");
  EXPECT_TRUE(store.save("progress", json(2)));
  fileWriter().flush();
  EXPECT_FALSE(store.report().lastSaveFailed);
  EXPECT_EQ(readFile(root_ / "progress"), "2");
}

}  // namespace
}  // namespace platform
