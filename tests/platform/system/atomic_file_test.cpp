#include "platform/system/atomic_file.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "support/file_kinds.h"
#include "support/scratch_fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using support::readFile;
using support::writeFile;

class AtomicFileTest : public support::ScratchTest {
 protected:
  const fs::path root_ = scratch_.path();
};

// Whatever stands where a file should be, the read returns at once with a kind of answer, and
// never more than the limit in memory.
TEST_F(AtomicFileTest, ReadsOnlyBoundedRegularFilesWithoutBlocking) {
  constexpr size_t kLimit = 1024;
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    FileRead::Error want;
  };
  std::vector<Case> cases = {
      {"nothing", [](const fs::path&) {}, FileRead::Error::Missing},
      {"dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); },
       FileRead::Error::Missing},
      {"3 GB sparse file", [](const fs::path& p) { file_kinds::makeSparse(p, 3'000'000'000); },
       FileRead::Error::TooLarge},
      {"one byte too many", [](const fs::path& p) { writeFile(p, std::string(kLimit + 1, 'x')); },
       FileRead::Error::TooLarge},
  };
  for (const auto& kind : file_kinds::unreadableKinds()) {
    // A regular file that fails to read is Failed; the others are no regular files at all.
    const bool readError = std::string(kind.name) == "read error";
    cases.push_back(
        {kind.name, kind.make, readError ? FileRead::Error::Failed : FileRead::Error::NotRegular});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = root_ / c.what;
    c.make(p);
    const FileRead r = readFileBounded(p, kLimit);
    EXPECT_EQ(r.error, c.want) << r.reason;
    EXPECT_FALSE(r.bytes);
    EXPECT_FALSE(r.reason.empty());
  }
}

TEST_F(AtomicFileTest, ReadsARegularFileOrALinkToOneUpToTheLimit) {
  writeFile(root_ / "file", std::string(1024, 'x'));
  fs::create_symlink(root_ / "file", root_ / "link");
  for (const char* name : {"file", "link"}) {
    const FileRead r = readFileBounded(root_ / name, 1024);
    ASSERT_TRUE(r) << r.reason;
    EXPECT_EQ(*r.bytes, std::string(1024, 'x'));
  }
  writeFile(root_ / "empty", "");
  EXPECT_EQ(*readFileBounded(root_ / "empty", 1024).bytes, "");
}

TEST_F(AtomicFileTest, FailedReplacementGivesTheErrno) {
  fs::create_directory(root_ / "progress");  // a directory where the file should be
  int err = 0;
  const auto reason = replaceFileAtomically(root_, "progress", "{}", 0600, &err);
  ASSERT_TRUE(reason);
  EXPECT_EQ(err, EISDIR) << *reason;
  EXPECT_EQ(describeError(err), "a directory is in the way");
  EXPECT_EQ(describeError(ENOSPC), "disk full");
}

// A directory the player may write into but not read: the file is renamed into place, but its
// directory cannot be opened to sync the rename, so the replacement is not known to last.
TEST_F(AtomicFileTest, ADirectoryThatCannotBeSyncedAfterTheRenameFailsTheReplacement) {
  const fs::path dir = root_ / "write-only";
  fs::create_directory(dir);
  fs::permissions(root_, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
  ASSERT_EQ(::chmod(dir.c_str(), 0333), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // As an ordinary player: root opens any directory.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    int err = 0;
    const auto reason = replaceFileAtomically(dir, "saveData", "new", 0644, &err);
    if (!reason) ::_exit(3);
    ::_exit(err == EACCES && reason->find("directory") != std::string::npos ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot play as an ordinary user here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: reported as saved, 4: another reason";
  EXPECT_EQ(readFile(dir / "saveData"), "new");  // in place, but not vouched for
}

TEST_F(AtomicFileTest, DamagedCopiesNeverReplaceEachOtherAndTheOldestGoFirst) {
  std::string error;
  for (int i = 0; i < 8; ++i) {
    writeFile(root_ / "saveData", "damaged " + std::to_string(i));
    const auto kept = setAsideDamaged(root_, "saveData", 5, &error);
    ASSERT_TRUE(kept) << error;
    EXPECT_EQ(*kept, i == 0 ? "saveData.damaged" : "saveData.damaged." + std::to_string(i));
    EXPECT_FALSE(fs::exists(root_ / "saveData"));
  }
  // The five newest are kept, each with its own content; the three oldest went.
  EXPECT_FALSE(fs::exists(root_ / "saveData.damaged"));
  EXPECT_FALSE(fs::exists(root_ / "saveData.damaged.2"));
  for (int i = 3; i < 8; ++i)
    EXPECT_EQ(readFile(root_ / ("saveData.damaged." + std::to_string(i))),
              "damaged " + std::to_string(i));
}

TEST_F(AtomicFileTest, ADirectoryInTheWayIsPassedOverAndKept) {
  fs::create_directories(root_ / "saveData.damaged" / "inside");
  writeFile(root_ / "saveData", "damaged");
  std::string error;
  const auto kept = setAsideDamaged(root_, "saveData", 1, &error);
  ASSERT_TRUE(kept) << error;
  EXPECT_EQ(*kept, "saveData.damaged.1");
  EXPECT_EQ(readFile(root_ / *kept), "damaged");
  EXPECT_TRUE(fs::exists(root_ / "saveData.damaged" / "inside"));
}

TEST_F(AtomicFileTest, LeftoverTemporariesOfOurFilesAreRemovedAndNothingElse) {
  for (const char* name : {"saveData.tmp.Ab12Cd", "reminders.json.tmp.XYZ789", "notes.tmp.abc123",
                           "saveData.tmp.short", "saveData.tmp.Ab12Cd.bak", "saveData"})
    writeFile(root_ / name, "x");
  fs::create_directory(root_ / "settings.json.tmp.dir123");
  const auto ours = [](std::string_view base) {
    return base == "saveData" || base == "reminders.json" || base == "settings.json";
  };
  EXPECT_EQ(removeLeftoverTemporaries(root_, ours), 2u);
  EXPECT_FALSE(fs::exists(root_ / "saveData.tmp.Ab12Cd"));
  EXPECT_FALSE(fs::exists(root_ / "reminders.json.tmp.XYZ789"));
  for (const char* kept : {"notes.tmp.abc123", "saveData.tmp.short", "saveData.tmp.Ab12Cd.bak",
                           "saveData", "settings.json.tmp.dir123"})
    EXPECT_TRUE(fs::exists(root_ / kept)) << kept;
}

}  // namespace
}  // namespace platform
