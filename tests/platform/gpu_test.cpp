/*
 * Checks when rendering is judged to be software only, from the entries of a fake device folder
 * and the LIBGL_ALWAYS_SOFTWARE variable. The variable belongs to the whole process, so the tests
 * set and clear it around their calls.
 */
#include "platform/gpu.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "fixture.h"
#include "support/temp_dir.h"

namespace kovraplus::platform {
namespace {

// A fake /dev/dri with the given entries; `renderD128` as a plain file the test can open.
TEST(SoftwareRendering, OnlyAnOpenableRenderNodeMeansAGpu) {
  // A value inherited from the shell could force software rendering and spoil the last case.
  unsetenv("LIBGL_ALWAYS_SOFTWARE");
  struct Case {
    const char* what;
    std::vector<const char*> entries;
    bool software;
  };
  const Case cases[] = {
      {"no dri folder", {}, true},
      {"a card node alone (display only, no render node)", {"card0"}, true},
      {"a render node", {"card0", "renderD128"}, false},
  };
  for (const Case& c : cases) {
    kovraplus::test::TempDir dir;
    auto dri = dir.path() / "dri";
    // With no entries the loop writes nothing, so the dri folder itself does not exist.
    for (const char* e : c.entries) testing::write_file(dri / e, "");
    EXPECT_EQ(software_rendering_only(dri), c.software) << c.what;
  }
}

TEST(SoftwareRendering, MesaToldToRenderInSoftwareWinsOverARenderNode) {
  kovraplus::test::TempDir dir;
  testing::write_file(dir.path() / "renderD128", "");
  for (const char* value : {"1", "true"}) {
    setenv("LIBGL_ALWAYS_SOFTWARE", value, 1);
    EXPECT_TRUE(software_rendering_only(dir.path())) << value;
  }
  // Being set is not enough: "0" leaves the decision to the render node.
  setenv("LIBGL_ALWAYS_SOFTWARE", "0", 1);
  EXPECT_FALSE(software_rendering_only(dir.path()));
  unsetenv("LIBGL_ALWAYS_SOFTWARE");
}

}  // namespace
}  // namespace kovraplus::platform
