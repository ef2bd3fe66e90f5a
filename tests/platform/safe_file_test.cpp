/*
 * Checks that a file can be created by relative name inside a base folder, and that names leading
 * out of it are refused without touching anything there. Each test gets a fresh base beside an
 * outside folder with a victim file, and goes through create() to reach the function under test.
 * Refusals are told apart by kind: outside for a bad name, system for an error of the operating
 * system.
 */
#include "platform/safe_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "fixture.h"
#include "support/temp_dir.h"

namespace kovraplus::platform {
namespace {

namespace fs = std::filesystem;
using testing::file_content;
using testing::write_file;

class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = root.path() / "Downloads";
    outside = root.path() / "outside";
    fs::create_directories(base / "sub");
    fs::create_directories(outside);
    write_file(outside / "victim.txt", "keep me");
  }

  Result<UniqueFd, FileError> create(std::string_view relative) { return create_file_inside(base, relative); }

  test::TempDir root;
  fs::path base, outside;
};

TEST_F(SafeFileTest, NamesInsideTheBaseAreCreatedOrTruncated) {
  // The descriptor is closed at the end of each pass, before the contents are read back.
  for (std::string_view name : {"a.txt", "sub/b.txt", "./sub//c.txt"}) {
    auto fd = create(name);
    ASSERT_TRUE(fd) << name << ": " << fd.error().message;
    ASSERT_TRUE(write_all(fd->get(), "new"));
  }
  EXPECT_EQ(file_content(base / "a.txt"), "new");
  EXPECT_EQ(file_content(base / "sub/b.txt"), "new");
  EXPECT_EQ(file_content(base / "sub/c.txt"), "new");

  // Without truncation, 9998 of the old bytes would remain after "ab".
  write_file(base / "long.txt", std::string(10000, 'x'));
  {
    auto fd = create("long.txt");
    ASSERT_TRUE(fd);
    ASSERT_TRUE(write_all(fd->get(), "ab"));
  }
  EXPECT_EQ(file_content(base / "long.txt"), "ab");
}

TEST_F(SafeFileTest, NamesThatLeaveTheBaseAreRefused) {
  fs::create_symlink(outside, base / "link");
  fs::create_symlink(outside / "victim.txt", base / "victim-link.txt");
  fs::create_symlink(outside / "new.txt", base / "dangling.txt");
  const std::string absolute_victim = (outside / "victim.txt").string();
  // These cover parent steps, absolute paths, names that denote no file, and symbolic links as a
  // folder or as the file itself. The dangling link matters because an ordinary creating open
  // would follow it and make new.txt outside.
  for (std::string_view name : std::initializer_list<std::string_view>{
           "../outside/victim.txt", "sub/../../outside/victim.txt", "..", "/tmp/x.txt", absolute_victim, "",
           "sub/", ".", "link/victim.txt", "link/new.txt", "victim-link.txt", "dangling.txt"}) {
    auto fd = create(name);
    ASSERT_FALSE(fd) << name;
    EXPECT_EQ(fd.error().kind, FileError::Kind::outside) << name << ": " << fd.error().message;
  }
  EXPECT_EQ(file_content(outside / "victim.txt"), "keep me");
  EXPECT_FALSE(fs::exists(outside / "new.txt"));
  EXPECT_EQ(fs::directory_iterator(outside)->path().filename(), "victim.txt");
}

TEST_F(SafeFileTest, AMissingFolderIsTheSystemsErrorAndIsNotCreated) {
  auto fd = create("missing/a.txt");
  ASSERT_FALSE(fd);
  EXPECT_EQ(fd.error().kind, FileError::Kind::system);
  EXPECT_EQ(fd.error().code, ENOENT);
  EXPECT_EQ(fd.error().message, "No such file or directory");
  EXPECT_FALSE(fs::exists(base / "missing"));

  // A missing base is reported in the same way as a missing folder below it.
  auto no_base = create_file_inside(root.path() / "nope", "a.txt");
  ASSERT_FALSE(no_base);
  EXPECT_EQ(no_base.error().code, ENOENT);
}

TEST_F(SafeFileTest, SpecialFilesAreRefusedWithoutBlocking) {
  // Opening a pipe for writing normally waits for a reader, so a plain blocking open would hang
  // the test here.
  ASSERT_EQ(::mkfifo((base / "pipe").c_str(), 0600), 0);
  auto fd = create("pipe");
  ASSERT_FALSE(fd);  // no reader: refused at once rather than waiting for one
  auto dir = create("sub");
  ASSERT_FALSE(dir);
}

}  // namespace
}  // namespace kovraplus::platform
