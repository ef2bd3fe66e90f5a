// A GoogleTest environment that gives a whole test binary one private X server, for tests that
// open real windows. Install with
//   [[maybe_unused]] auto* const xvfb_environment =
//       ::testing::AddGlobalTestEnvironment(new kovraplus::test::XvfbEnvironment);
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/xvfb.h"

namespace kovraplus::test {

class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    auto started = xvfb_.start();
    ASSERT_TRUE(started) << started.error().message;
    // No accessibility bus under Xvfb; without this every web process complains.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    // Mesa keeps the cache folder it found first; the per-test folders go away after each test.
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  }
  void TearDown() override { xvfb_.stop(); }

 private:
  Xvfb xvfb_;
};

}  // namespace kovraplus::test
