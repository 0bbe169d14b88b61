// The save must survive the process being killed at any moment: the file on disk is always the
// old record or the new one, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/system/save_store.h"
#include "support/scratch.h"

namespace platform {
namespace {

nlohmann::json record(int n) {
  // Big enough that a write takes several system calls' worth of time.
  nlohmann::json positions = nlohmann::json::array();
  for (int i = 0; i < 400; ++i) positions.push_back({{"x", n}, {"y", i}, {"z", -n}});
  return {{"currentLevel", n}, {"cannonCrewPos", positions}, {"showRateUs", true}};
}

TEST(SaveUnderKill, TheFileIsAlwaysTheOldOrTheNewRecord) {
  const support::ScratchDir scratch("save-kill");
  const std::filesystem::path& dir = scratch.path();
  SaveStore store(dir);
  ASSERT_TRUE(store.save("saveData", record(0)));

  std::mt19937 rng(42);
  std::uniform_int_distribution<int> delayUs(0, 4000);
  int killedMidRun = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const int before = store.load("saveData")->at("currentLevel").get<int>();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child saves the next records as fast as it can until it is killed.
      SaveStore mine(dir);
      for (int n = before + 1;; ++n) mine.save("saveData", record(n));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) ++killedMidRun;

    const auto loaded = store.load("saveData");
    ASSERT_TRUE(loaded) << "trial " << trial << ": the save did not parse";
    const int level = loaded->at("currentLevel").get<int>();
    EXPECT_GE(level, before);
    EXPECT_EQ(*loaded, record(level)) << "trial " << trial << ": a mixed record";
  }
  EXPECT_EQ(killedMidRun, 200);
  // Temporary files of killed writers may be left; they are never mistaken for the save.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != "saveData" && name != ".savestore-keys") {
      EXPECT_NE(name.find(".tmp."), std::string::npos) << name;
    }
  }
}

}  // namespace
}  // namespace platform
