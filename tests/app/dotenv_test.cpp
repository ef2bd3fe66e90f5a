/*
 * Checks that load_dotenv climbs from a folder to the nearest .env, puts its values into the
 * process environment and returns the path it used. Each test builds its own temporary folder
 * tree, but the environment is shared by the whole process, so the tests use separate variable
 * names and set or clear them before loading.
 */
#include "app/dotenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/temp_dir.h"

namespace kovraplus::app {
namespace {

void write(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// Keeps an unset variable apart from one set to an empty value.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

TEST(Dotenv, NoneFoundChangesNothing) {
  test::TempDir dir;
  auto deep = dir.path() / "a" / "b";
  std::filesystem::create_directories(deep);
  ::unsetenv("KP_DOTENV_NONE");
  // The temp folder's parents (/tmp, /) have no .env on a test machine; if one had, this checks
  // only that our own variable stays unset.
  load_dotenv(deep);
  EXPECT_EQ(env("KP_DOTENV_NONE"), std::nullopt);
}

TEST(Dotenv, FoundInTheNearestParentAndParsed) {
  test::TempDir dir;
  write(dir.path() / ".env", "KP_DOTENV_FAR=far\n");
  // Spaces around the name and an unquoted value are dropped. A "#" starts a comment only outside
  // quotes, "\n" becomes a line break in double quotes, and single quotes keep "$X" as written.
  // The malformed last two lines do not make the load fail.
  write(dir.path() / "a" / ".env",
        "# comment\n"
        "KP_DOTENV_A=1\n"
        "export KP_DOTENV_B = two words \n"
        "KP_DOTENV_C=\"quoted # not a comment\\n\"\n"
        "KP_DOTENV_D='single $X'\n"
        "KP_DOTENV_E=value # trailing comment\n"
        "not a line\n"
        "1BAD=x\n");
  auto deep = dir.path() / "a" / "b" / "c";
  std::filesystem::create_directories(deep);
  // A value left over from the process would win over the file and hide what was parsed.
  for (auto n : {"KP_DOTENV_FAR", "KP_DOTENV_A", "KP_DOTENV_B", "KP_DOTENV_C", "KP_DOTENV_D", "KP_DOTENV_E"}) ::unsetenv(n);

  auto used = load_dotenv(deep);
  ASSERT_TRUE(used);
  EXPECT_EQ(*used, dir.path() / "a" / ".env");
  EXPECT_EQ(env("KP_DOTENV_FAR"), std::nullopt) << "only the nearest file is read";
  EXPECT_EQ(env("KP_DOTENV_A"), "1");
  EXPECT_EQ(env("KP_DOTENV_B"), "two words");
  EXPECT_EQ(env("KP_DOTENV_C"), "quoted # not a comment\n");
  EXPECT_EQ(env("KP_DOTENV_D"), "single $X");
  EXPECT_EQ(env("KP_DOTENV_E"), "value");
}

TEST(Dotenv, AnAlreadySetVariableIsNotOverridden) {
  test::TempDir dir;
  write(dir.path() / ".env", "KP_DOTENV_SET=from-file\nKP_DOTENV_BADUTF8=from-file\n");
  ::setenv("KP_DOTENV_SET", "from-process", 1);
  ::setenv("KP_DOTENV_BADUTF8", "\xff\xfe", 1);
  load_dotenv(dir.path());
  EXPECT_EQ(env("KP_DOTENV_SET"), "from-process");
  EXPECT_EQ(env("KP_DOTENV_BADUTF8"), "from-file") << "a value that is not valid text is replaced";
}

}  // namespace
}  // namespace kovraplus::app
