/*
 * Checks the order in which the download folder is looked up: the environment variable, then the
 * user-dirs file, then Downloads in the home folder. One test walks through the steps, rewriting
 * the file and comparing the answer after each change.
 */
#include "platform/user_dirs.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fixture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kovraplus::platform {
namespace {

using kovraplus::test::ScopedEnv;

TEST(DownloadDir, FromTheEnvironmentThenTheUserDirsFileThenHome) {
  test::AppDirs dirs;  // HOME and XDG_CONFIG_HOME in a temporary folder
  auto home = dirs.root() / "home";
  {
    ScopedEnv none("XDG_DOWNLOAD_DIR", nullptr);
    EXPECT_EQ(download_dir(), home / "Downloads");

    testing::write_file(dirs.root() / "config/user-dirs.dirs",
                        "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                        "XDG_DOWNLOAD_DIR=\"$HOME/Unduhan\"\n");
    // The leading $HOME in the file's value is replaced by the home folder.
    EXPECT_EQ(download_dir(), home / "Unduhan");

    testing::write_file(dirs.root() / "config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/srv/downloads\"\n");
    EXPECT_EQ(download_dir(), std::filesystem::path("/srv/downloads"));

    // Lines that are not of the file's form are passed over.
    testing::write_file(dirs.root() / "config/user-dirs.dirs",
                        "XDG_DOWNLOAD_DIR=relative\nXDG_DOWNLOAD_DIRX=\"/x\"\n");
    // The first line has a relative, unquoted value. The second has a longer key, which a mere
    // prefix match would wrongly accept as /x.
    EXPECT_EQ(download_dir(), home / "Downloads");
  }
  ScopedEnv env("XDG_DOWNLOAD_DIR", "/data/dl");
  EXPECT_EQ(download_dir(), std::filesystem::path("/data/dl"));
  // A relative value is ignored, and as the file still holds only unusable lines, the home default
  // is the answer.
  ScopedEnv relative("XDG_DOWNLOAD_DIR", "dl");
  EXPECT_EQ(download_dir(), home / "Downloads");
}

}  // namespace
}  // namespace kovraplus::platform
