// The main of every test binary: GoogleTest's, then the shared runtime is stopped while the test
// objects are still alive. Detached tasks (refresh loops, forwarding tasks) may still be running
// when the last test ends; left alone they would run on into static destruction and crash the
// binary after every test passed.
#include <gtest/gtest.h>

#include "runtime/runtime.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  kovraplus::runtime::shutdown();
  return result;
}
