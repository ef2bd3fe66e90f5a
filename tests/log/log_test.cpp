/*
 * Drives the logger against real files and reads back what it wrote. A typical LogFile test gets
 * its own temporary directory, calls init() with the fixture's settings, logs through get(target)
 * and inspects the file. What init() sets outlives a test, so TearDown replaces it. Masking is
 * checked both on mask_secrets alone and through the logger.
 */
#include "log/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "support/descriptors.h"
#include "support/temp_dir.h"

namespace kovraplus::log {
namespace {

std::string read_file(const std::filesystem::path& p) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t files_in(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = program_settings(dir.path() / "logs");
    settings.to_stdout = false;
  }
  // Runs while dir still exists, since the fixture's members are destroyed only after TearDown.
  void TearDown() override { init(Settings{.to_stdout = false}); }
  std::filesystem::path file() const { return settings.file; }

  test::TempDir dir;
  Settings settings;
};

TEST_F(LogFile, LineFormatIsLocalTimeTargetAndLevel) {
  init(settings);
  auto before = std::time(nullptr);
  get("kovraplus::nats").info("connected to {}", "wss://x");
  auto text = read_file(file());
  std::smatch m;
  // The pattern must match the whole text, so an extra line or a missing newline fails too.
  ASSERT_TRUE(std::regex_match(text, m,
                               std::regex(R"(\[(\d{4})-(\d{2})-(\d{2})\]\[(\d{2}):(\d{2}):(\d{2})\]\[kovraplus::nats\]\[INFO\] connected to wss://x\n)")))
      << text;
  std::tm tm{};
  localtime_r(&before, &tm);
  // tm_year counts from 1900 and tm_mon from 0: March 2024 is 124 and 2.
  EXPECT_EQ(std::stoi(m[1]), tm.tm_year + 1900);
  EXPECT_EQ(std::stoi(m[2]), tm.tm_mon + 1);
  EXPECT_EQ(std::stoi(m[4]), tm.tm_hour) << "time stamps are local time";
}

TEST_F(LogFile, FileNamedAfterThePackageInTheLogDirectory) {
  EXPECT_EQ(file(), dir.path() / "logs" / "kovraplus.log");
}

TEST_F(LogFile, AFileNearTheLimitIsContinuedThenRestartedByTheWriteThatWouldPassIt) {
  std::filesystem::create_directories(file().parent_path());
  {
    // The block closes the stream, so all 39900 bytes are written before init opens the file. With
    // its prefix, "short" makes a 46-byte line, giving 39946; the 200 y's make 241 bytes, which
    // would reach 40187.
    std::ofstream old(file(), std::ios::binary);
    old << std::string(39900, 'x');
  }
  init(settings);
  get("kovraplus").info("short");  // ~50 bytes: still fits
  auto kept = read_file(file());
  ASSERT_EQ(kept.substr(0, 39900), std::string(39900, 'x')) << "an earlier run's file is appended to";
  ASSERT_LT(kept.size(), 40000u);

  get("kovraplus").info("{}", std::string(200, 'y'));  // would pass 40000
  auto fresh = read_file(file());
  EXPECT_EQ(fresh.find('x'), std::string::npos) << "the old content is gone";
  EXPECT_NE(fresh.find(std::string(200, 'y')), std::string::npos) << "the message that passed the limit starts the new file";
  EXPECT_EQ(files_in(file().parent_path()), 1u) << "no older file is kept";
}

std::uint32_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  // The mask drops the file type bits, so 0100600 gives 0600; a failed stat gives 0, which matches
  // neither expected mode.
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The log tells what the user did: for the user alone, whatever the umask, and kept from the
// programs started later (the web view's helpers among them).
TEST_F(LogFile, TheFileIsTheUsersAloneAndNotInheritedByStartedPrograms) {
  init(settings);
  get("kovraplus").info("first");
  EXPECT_EQ(mode_of(file().parent_path()), 0700u);
  EXPECT_EQ(mode_of(file()), 0600u);
  std::size_t open = 0;
  for (int fd : test::open_descriptors(false)) {
    std::error_code ec;
    if (std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec) != file()) continue;
    ++open;
    EXPECT_FALSE(test::inheritable(fd));
  }
  // Without this count the loop would also pass when no descriptor led to the log file.
  EXPECT_EQ(open, 1u);

  // A file of an earlier run that others could read is closed to them when it is opened again.
  init(Settings{.to_stdout = false});
  ::chmod(file().c_str(), 0644);
  // open() applies its mode only to a file it creates, so asking for 0600 there would not alone
  // change the 0644.
  init(settings);
  EXPECT_EQ(mode_of(file()), 0600u);
}

TEST_F(LogFile, AnOversizedMessageIntoAnEmptyFileIsWrittenWhole) {
  // The message exceeds the 40000 limit by itself, so restarting the file could not make room for
  // it.
  init(settings);
  get("kovraplus").info("{}", std::string(50000, 'z'));
  auto text = read_file(file());
  EXPECT_GT(text.size(), 50000u);
  EXPECT_NE(text.find(std::string(50000, 'z')), std::string::npos);
}

TEST_F(LogFile, TargetLevelsFilterMessages) {
  init(settings);
  struct Case {
    const char* target;
    Level level;
    bool written;
  };
  // Pairs around a threshold: framework drops Warn but writes Error, nats::client drops Debug but
  // writes Info. http2 is written although its name begins like the silenced http:: targets, so a
  // plain comparison of leading characters would fail here.
  const Case cases[] = {
      {"kovraplus::sql::query", Level::Error, false},
      {"kovraplus::http::transport", Level::Error, false},
      {"kovraplus::http::util", Level::Error, false},
      {"kovraplus::http::connection", Level::Error, false},
      {"kovraplus::framework", Level::Warn, false},
      {"kovraplus::framework::manager", Level::Debug, false},
      {"kovraplus::framework", Level::Error, true},
      {"kovraplus::nats::client", Level::Info, true},
      {"kovraplus::nats::client", Level::Debug, false},
      {"kovraplus::http2", Level::Info, true},
      {"kovraplus", Level::Debug, false},
      {"kovraplus::api", Level::Info, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The file grows through all cases, so each text must be unique; the "-end" keeps message-1
    // from being found inside message-10.
    auto text = "message-" + std::to_string(n++) + "-end";
    auto& l = get(c.target);
    switch (c.level) {
      case Level::Debug: l.debug("{}", text); break;
      case Level::Info: l.info("{}", text); break;
      case Level::Warn: l.warn("{}", text); break;
      default: l.error("{}", text); break;
    }
    EXPECT_EQ(read_file(file()).find(text) != std::string::npos, c.written) << c.target;
  }
}

TEST(MaskSecrets, SecretsAreMaskedAndTheRestKept) {
  // Input and expected output. An Authorization value goes whole, scheme included; an escaped
  // quote does not end a JSON string; spinner and pinned only contain "pin" and stay, as does an
  // unquoted null.
  const std::pair<const char*, const char*> cases[] = {
      {"token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig-_x9 ok", "token *** ok"},
      {"Authorization: Bearer abc.DEF-123_x", "Authorization: ***"},
      {"header bearer  abcdef", "header bearer  ***"},
      {R"({"username":"budi","password":"s3cr3t \"q\"","pin":"123456"})", R"({"username":"budi","password":"***","pin":"***"})"},
      {"grant_type=client_credentials&client_secret=xyz&scope=a", "grant_type=client_credentials&client_secret=***&scope=a"},
      {R"({"accessToken":"abc","apim_token": "def"})", R"({"accessToken":"***","apim_token": "***"})"},
      {"spinner=3 pinned=true", "spinner=3 pinned=true"},
      {"password: null", "password: null"},
      {"plain message with no secret", "plain message with no secret"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(mask_secrets(in), out) << in;
}

// The password comes in as an argument and the token in the format string, so masking has to cover
// the finished message.
TEST_F(LogFile, SecretsNeverReachTheFile) {
  init(settings);
  get("kovraplus::auth").info("login body {}", R"({"password":"hunter2"})");
  get("kovraplus::auth").info("token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln");
  auto text = read_file(file());
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(text.find("eyJzdWIiOiIxIn0"), std::string::npos);
}

}  // namespace
}  // namespace kovraplus::log
