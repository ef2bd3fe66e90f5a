// Identity, local settings, the connectivity probe, the broker's pages and the database removal.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "command/general/commands.h"
#include "context/deployment.h"
#include "general_fixture.h"
#include "platform/machine_id.h"
#include "store/database.h"
#include "support/x11_probe.h"

namespace kovraplus::command::general::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Identity = GeneralTest;

TEST_F(Identity, FixedAnswers) {
  EXPECT_EQ(shown(invoke("get_cargo_pkg_name")), R"(ok "kovraplus")");
  EXPECT_EQ(shown(invoke("is_dev")), "ok false");
  // Members that no argument names are ignored.
  EXPECT_EQ(shown(invoke("is_dev", R"({"anything":1})")), "ok false");
}

// The list is compared in the order the object yields its members, so a reordered, added or
// missing key fails the test.
TEST_F(Identity, DeviceInfoIsOneObjectWithItsKeysInOrder) {
  auto a = invoke("get_device_info");
  ASSERT_TRUE(a.ok) << a.json;
  auto v = json::parse(a.json);
  ASSERT_TRUE(v && v->is_object());
  std::vector<std::string> keys;
  for (const auto& m : v->as_object()) keys.emplace_back(m.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"machineId", "brand", "name", "modelId", "series", "hostname", "os",
                                      "osPlatform", "osArch", "osVersion", "chip", "cpuBrand", "cpuVendor",
                                      "cpuCount", "ramBytes", "serialNumber", "vendorName", "deviceFamily"}));
  EXPECT_TRUE(v->at("cpuCount").is_number());
  EXPECT_TRUE(v->at("ramBytes").is_number());
  // An unreadable id does not fail the command; the field is then an empty string.
  EXPECT_EQ(v->at("machineId").as_string(), platform::read_machine_guid().value_or(""));
}

TEST_F(Identity, MachineIdIsTheSystemsId) {
  auto id = platform::read_machine_guid();
  ASSERT_TRUE(id);
  EXPECT_EQ(shown(invoke("get_machine_id")), "ok " + json::encode(*id));
}

TEST_F(Identity, DatabaseUrl) {
  auto a = invoke("get_db_url");
  ASSERT_TRUE(a.ok) << a.json;
  auto url = json::decode<std::string>(a.json);
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, "sqlite://" + (app().dirs().app_data / "kovraplus.db").string());
  // Asking for the URL is enough to have the data folder in place, so the database can be created
  // there.
  EXPECT_TRUE(fs::is_directory(app().dirs().app_data));
}

TEST_F(Identity, RemoveAppDbDeletesTheFileAndItsCompanions) {
  auto path = store::database_url(app(), false);
  ASSERT_TRUE(path) << path.error().message;
  fs::path db = *path;
  // An output stream does not create folders, so the data folder must exist before the first
  // touch.
  auto touch = [](const fs::path& p) { std::ofstream(p) << "x"; };

  // Without the database file nothing is deleted, not even a leftover journal.
  touch(db.string() + "-wal");
  EXPECT_EQ(shown(invoke("remove_app_db")), "ok null");
  EXPECT_TRUE(fs::exists(db.string() + "-wal"));

  // The "-wal" file from the first step is still present, so now all three files exist and one
  // call must delete them together.
  touch(db);
  touch(db.string() + "-shm");
  EXPECT_EQ(shown(invoke("remove_app_db")), "ok null");
  EXPECT_FALSE(fs::exists(db));
  EXPECT_FALSE(fs::exists(db.string() + "-shm"));
  EXPECT_FALSE(fs::exists(db.string() + "-wal"));

  // The file alone: deleted; the missing companions are only logged.
  touch(db);
  EXPECT_EQ(shown(invoke("remove_app_db")), "ok null");
  EXPECT_FALSE(fs::exists(db));
}

// A loopback listener on a port the system picks.
struct Listener {
  int fd = -1;
  std::uint16_t port = 0;
  // The zeroed address leaves the port at 0, which asks the system for a free one; getsockname
  // then reads back the port chosen. Connections are not accepted, but none need to be: the kernel
  // completes the handshake for a listening socket by itself.
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // The port is stored in network byte order and must be converted before it is printed into an
    // address.
    port = ntohs(addr.sin_port);
  }
  ~Listener() { ::close(fd); }
};

TEST(ServerProbe, TheHostAndExplicitPortOfTheAddress) {
  std::string closed;
  {
    // The listener closes at the end of this block, which leaves a port number where a connection
    // is refused.
    Listener gone;
    closed = std::to_string(gone.port);
  }
  Listener l;
  std::string port = std::to_string(l.port);
  // The listener speaks no TLS, so success under a wss address shows that the probe stops at the
  // TCP connection.
  EXPECT_TRUE(probe_url_host("wss://127.0.0.1:" + port, 5s));
  EXPECT_TRUE(probe_url_host("wss://127.0.0.1:" + port + "/ws?x=1", 5s));
  EXPECT_FALSE(probe_url_host("wss://127.0.0.1:" + closed, 5s));
  // No explicit port: the scheme's default is not used.
  EXPECT_FALSE(probe_url_host("wss://127.0.0.1", 5s));
  // A colon without digits counts as no port.
  EXPECT_FALSE(probe_url_host("wss://127.0.0.1:/", 5s));
  EXPECT_FALSE(probe_url_host("not a url", 5s));
  EXPECT_FALSE(probe_url_host("", 5s));
}

// The scheme becomes wss whatever the base says, and port 18080 is added only when the base names
// none. The brackets of an IPv6 address must be respected, or its colons would look like the start
// of a port.
TEST(ServerProbe, TheMarketDataAddressFollowsTheDeployment) {
  const context::Deployment built_in = context::built_in_deployment();
  struct Case {
    std::string base;
    std::string url;
  } cases[] = {
      {"wss://md.example.test", "wss://md.example.test:18080"},  // the server's usual port
      {"ws://127.0.0.1:18222", "wss://127.0.0.1:18222"},         // the sandbox names its own
      {"wss://[::1]", "wss://[::1]:18080"},
  };
  for (const auto& c : cases) {
    context::Deployment d = built_in;
    d.market_data_production_base = c.base;
    d.market_data_development_base = "ws://dev.example.test";  // never probed
    EXPECT_EQ(websocket_url(d), c.url) << c.base;
  }
}

// A script named xdg-open stands in for the browser launcher and appends its first argument to a
// log, one address per line.
TEST_F(Identity, BrokerPagesOpenInTheBrowser) {
  kovraplus::test::TempDir bin;
  auto log = bin.path() / "opened.txt";
  {
    // The inner block closes the script before it is run. Otherwise its text might still be
    // buffered, and Linux refuses to execute a file that is open for writing.
    std::ofstream script(bin.path() / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n";
  }
  ::chmod((bin.path() / "xdg-open").c_str(), 0755);
  // The temporary folder comes first, so the script is found before an installed xdg-open.
  ScopedEnv path("PATH", bin.path().string() + ":/usr/bin:/bin");
  EXPECT_EQ(shown(invoke("open_registration_page")), "ok null");
  EXPECT_EQ(shown(invoke("open_contact_us_page")), "ok null");
  std::string seen;
  // The commands may answer before the script has written, so the log is read afresh until it
  // holds two complete lines.
  ASSERT_TRUE(kovraplus::test::wait_until(5s, [&] {
    std::ifstream in(log);
    seen.assign(std::istreambuf_iterator<char>(in), {});
    return std::count(seen.begin(), seen.end(), '\n') == 2;
  }));
  const auto& pages = *context::embedded_deployment();
  // Searching with the line end included makes sure nothing follows the expected address.
  EXPECT_NE(seen.find(registration_page_url(pages) + "\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find(contact_us_page_url(pages) + "\n"), std::string::npos) << seen;
  EXPECT_EQ(registration_page_url(pages), "https://" + pages.registration_form_host + "/nmb/");
  EXPECT_EQ(contact_us_page_url(pages), "https://" + pages.website_host + "/contact-us");

  // No browser at all: still null.
  ScopedEnv nothing("PATH", bin.path().string() + "/none");
  EXPECT_EQ(shown(invoke("open_registration_page")), "ok null");
}

}  // namespace
}  // namespace kovraplus::command::general::test
