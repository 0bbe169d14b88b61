// A test with a scratch folder of its own: made before the test's own members, named after the
// test, and removed after everything of the test is gone (a world that writes on its way out
// still writes into it).
//
//   class SaveStoreTest : public support::ScratchTest {};
//   TEST_F(SaveStoreTest, Saves) { SaveStore store(scratch_.path()); ... }
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/scratch.h"

namespace support {

/// "Suite.Test" of the test being run (or "scratch" outside one).
inline std::string currentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
}

class ScratchTest : public ::testing::Test {
 protected:
  ScratchDir scratch_{currentTestName()};
};

}  // namespace support
