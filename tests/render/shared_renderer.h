// One offscreen renderer for every test of a suite: making a GL context costs more than most
// pictures, so a suite makes it once, before its first test, and ends it after its last.
//
//   class Pictures : public render::WithSharedRenderer<::testing::Test> { ...
//   renderer_->render(...) };
//
// SetUp asserts that the renderer exists, so a machine that cannot draw fails each test with the
// reason printed once, when the suite started.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "render/offscreen.h"

namespace render {

template <class Base>
class WithSharedRenderer : public Base {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    renderer_ = OffscreenRenderer::create(&error).release();
    ASSERT_TRUE(renderer_) << error;
  }
  static void TearDownTestSuite() {
    delete renderer_;
    renderer_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(renderer_);
    Base::SetUp();
  }

  static inline OffscreenRenderer* renderer_ = nullptr;
};

}  // namespace render
