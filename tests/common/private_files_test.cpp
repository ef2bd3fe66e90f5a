/*
 * Checks on a real temporary folder that the private-file helpers leave folders at 0700 and files
 * at 0600, both when they create them and when they find them already open to others. Modes are
 * read back with lstat, so a link is judged as itself and not as its target. Links have their own
 * cases: tightening must not reach through one, and opening one must fail.
 */
#include "common/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace kovraplus {
namespace {

namespace fs = std::filesystem;

std::uint32_t mode_of(const fs::path& p) {
  struct stat st {};
  // Keeps the permission bits and drops the file type. A path that can't be read gives 0, which
  // matches none of the modes expected below.
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void write(const fs::path& p, std::uint32_t mode) {
  // The stream is a temporary that closes at the end of the statement, so the file exists before
  // its mode is set.
  std::ofstream(p) << "x";
  ::chmod(p.c_str(), mode);
}

// An install from before the data was kept private: folders 0755, files 0644, as the umask made them.
TEST(PrivateFiles, AnEarlierInstallIsTightenedButNothingOutsideIt) {
  test::TempDir dir;
  fs::path data = dir.path() / "data";
  fs::path outside = dir.path() / "outside.txt";
  fs::create_directories(data / "webview" / "localstorage");
  ::chmod(data.c_str(), 0755);
  ::chmod((data / "webview").c_str(), 0755);
  ::chmod((data / "webview" / "localstorage").c_str(), 0755);
  write(data / "kovraplus.db", 0644);
  write(data / "kovraplus.db-wal", 0644);
  write(data / "webview" / "localstorage" / "app_localhost.sqlite3", 0644);
  write(outside, 0644);
  fs::create_symlink(outside, data / "link");

  tighten_private_tree(data);

  for (const auto& folder : {data, data / "webview", data / "webview" / "localstorage"}) {
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  }
  for (const auto& file : {data / "kovraplus.db", data / "kovraplus.db-wal",
                           data / "webview" / "localstorage" / "app_localhost.sqlite3"}) {
    EXPECT_EQ(mode_of(file), 0600u) << file;
  }
  EXPECT_EQ(mode_of(outside), 0644u) << "a link is not followed out of the folder";
}

TEST(PrivateFiles, FoldersAndFilesAreMadeForTheUserWhateverTheUmask) {
  test::TempDir dir;
  // With a zero umask nothing is masked away at creation, so 0700 and 0600 can only come from the
  // functions under test.
  mode_t old = ::umask(0);
  fs::path folder = dir.path() / "a" / "b";
  EXPECT_TRUE(make_private_folders(folder));
  int fd = open_private_file(folder / "file", O_WRONLY | O_APPEND);
  ::umask(old);
  // Stands after the umask is restored: a failed ASSERT leaves the test at once, and the umask
  // belongs to the whole process.
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  ::close(fd);
  EXPECT_EQ(mode_of(dir.path() / "a"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder / "file"), 0600u);

  // A file made earlier and open to others is closed to them on opening; a link is refused.
  ::chmod((folder / "file").c_str(), 0644);
  fd = open_private_file(folder / "file", O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(mode_of(folder / "file"), 0600u);
  fs::create_symlink(folder / "file", folder / "link");
  EXPECT_LT(open_private_file(folder / "link", O_WRONLY), 0);
}

}  // namespace
}  // namespace kovraplus
