// Golden runs: stored reference games whose every output hashes to a value kept here.
//
// The determinism tests compare two runs of today's code; these compare today's code with the
// game as it was when the values were last set. A change that reorders random draws, moves a
// float in the physics or shifts a timing changes a hash even when both of today's runs agree.
// When that is the point of a change, set the new values in a commit that says why the game's
// course changed; the test prints them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/run_binary.h"
#include "core/game_state.h"
#include "support/scratch_fixture.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// FNV-1a, 64 bits: small, stable and the same on every machine.
uint64_t fnv1a(const std::string& bytes, uint64_t h = 0xcbf29ce484222325ull) {
  for (const unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// Everything a run leaves: the debug log and each file of the data directory the game writes.
uint64_t hashOfRun(const fs::path& log, const fs::path& data) {
  uint64_t h = fnv1a(support::readFile(log));
  for (const char* file : {"saveData", "analytics.jsonl", "reminders.json"})
    h = fnv1a(std::string(file) + '\0' + support::readFile(data / file), h);
  return h;
}

std::string hex(uint64_t v) {
  char buf[19];
  std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(v));
  return buf;
}

class GoldenRun : public support::ScratchTest {
 protected:
  void TearDown() override { game::resetGameState(); }

  // Runs the program from a first start; the zone is fixed because `--now` is local time.
  uint64_t run(const std::string& args) {
    const fs::path log = dir / "run.log", data = dir / "data";
    const int status =
        e2e::runCommand("TZ=UTC " + std::string(BROADSIDE_BINARY) + " --headless --data-dir " +
                        data.string() + " --log " + log.string() + " " + args + " >/dev/null 2>&1");
    EXPECT_EQ(status, 0) << args;
    return hashOfRun(log, data);
  }

  const fs::path dir = scratch_.path();
};

// A person's game as recorded: six battles from a first start, the ship taken, the shop
// visited, replayed from its input alone.
TEST_F(GoldenRun, TheRecordedGameReplaysAsItDidWhenItWasStored) {
  constexpr uint64_t kExpected = 0xef3e5df830ca4022ull;
  const uint64_t got = run("--script " + std::string(BROADSIDE_GOLDEN_DIR) + "/six-battles.script");
  EXPECT_EQ(hex(got), hex(kExpected))
      << "the recorded game took another course; if that is intended, store the new value";
}

// The built-in player from a first start: the same seed and date play the same games.
TEST_F(GoldenRun, TheAutoplayedGamesPlayAsTheyDidWhenTheyWereStored) {
  constexpr uint64_t kExpected = 0x3fa4b62c9b28a04bull;
  const uint64_t got = run("--autoplay --battles 8 --seed 11 --now 2026-03-14T09:30:00");
  EXPECT_EQ(hex(got), hex(kExpected))
      << "the autoplayed games took another course; if that is intended, store the new value";
}

// A player who fires a few shots and then only fights: boarders land, duels are won and one
// is lost, so the sword clips, the blows and the captain's death are in the hash too.
TEST_F(GoldenRun, TheDuelsAreFoughtAsTheyWereWhenTheyWereStored) {
  constexpr uint64_t kExpected = 0x2c877a070878fad0ull;
  const uint64_t got =
      run("--autoplay --battles 3 --shots 4 --taps 3 --seed 11 --now 2026-03-14T09:30:00");
  EXPECT_EQ(hex(got), hex(kExpected))
      << "the duels took another course; if that is intended, store the new value";
}

}  // namespace
}  // namespace app
