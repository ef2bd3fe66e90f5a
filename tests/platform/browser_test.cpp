/*
 * Checks how open_in_browser starts the desktop's opener, by putting a shell script named xdg-open
 * first in PATH. The script records what it was given in a file, which the test waits for and
 * compares. The failure cases need no script and look at the returned error.
 */
#include "platform/browser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "fixture.h"
#include "support/temp_dir.h"
#include "support/x11_probe.h"

namespace kovraplus::platform {
namespace {

using namespace std::chrono_literals;

// PATH pointed at a folder for the scope.
class ScopedPath {
 public:
  explicit ScopedPath(const std::filesystem::path& dir) {
    const char* old = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer from getenv.
    if (old) saved_ = old;
    ::setenv("PATH", dir.c_str(), 1);
  }
  ~ScopedPath() {
    if (saved_) {
      ::setenv("PATH", saved_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }

 private:
  // Empty when PATH was not set at all, so that the destructor unsets it again.
  std::optional<std::string> saved_;
};

TEST(OpenInBrowser, HandsTheAddressToTheDesktopsOpenerWithoutAShell) {
  test::TempDir bin;
  auto out = bin.path() / "opened.txt";
  // Writes the argument count, then each argument, with a | after each. The rename at the end
  // makes the file appear only once complete, so waiting for its existence is enough.
  testing::write_file(bin.path() / "xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + out.string() +
                                                   ".part'\nmv '" + out.string() + ".part' '" + out.string() +
                                                   "'\n");
  ::chmod((bin.path() / "xdg-open").c_str(), 0755);
  // The script's folder comes first to win over an installed xdg-open; the others supply mv.
  ScopedPath path(bin.path().string() + ":/usr/bin:/bin");

  // Shell syntax in the address stays part of the one argument.
  const std::string url = "https://forms.example/nmb/?a=1&b=$(id);x";
  ASSERT_TRUE(open_in_browser(url));
  ASSERT_TRUE(test::wait_until(5s, [&] { return std::filesystem::exists(out); }));
  EXPECT_EQ(testing::file_content(out), "1|" + url + "|");
}

TEST(OpenInBrowser, TheOpenerInheritsNoDescriptorOfOurs) {
  test::TempDir bin;
  auto out = bin.path() / "descriptors.txt";
  // $$ is the script's own process, so the listing shows what it inherited rather than what ls
  // opened.
  testing::write_file(bin.path() / "xdg-open", "#!/bin/sh\nls /proc/$$/fd > '" + out.string() + ".part'\nmv '" +
                                                   out.string() + ".part' '" + out.string() + "'\n");
  ::chmod((bin.path() / "xdg-open").c_str(), 0755);
  ScopedPath path(bin.path().string() + ":/usr/bin:/bin");
  // As a library leaves one: opened without close-on-exec.
  int held = ::open("/dev/null", O_RDONLY);
  // 0 to 2 are the standard streams, which the script may have anyway.
  ASSERT_GE(held, 3);

  ASSERT_TRUE(open_in_browser("https://forms.example/"));
  ASSERT_TRUE(test::wait_until(5s, [&] { return std::filesystem::exists(out); }));
  ::close(held);
  std::istringstream listed(testing::file_content(out));
  for (std::string fd; listed >> fd;) EXPECT_NE(fd, std::to_string(held)) << "the opener holds our descriptor";
}

TEST(OpenInBrowser, FailsWhenNoOpenerCanBeStarted) {
  test::TempDir empty;
  // The empty folder is the whole PATH, so no xdg-open can be found.
  ScopedPath path(empty.path());
  auto r = open_in_browser("https://example.invalid/");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "failed to open browser");
}

TEST(OpenInBrowser, AnAddressThatLooksLikeAnOptionIsRefused) {
  auto r = open_in_browser("--help");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "failed to open browser");
  EXPECT_FALSE(open_in_browser(""));
}

}  // namespace
}  // namespace kovraplus::platform
