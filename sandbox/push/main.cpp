// kovraplus_sandbox_push [--https-port N] [--connection-port N] [--pki-dir DIR]
// The stand-in push service for running the program locally, on 127.0.0.1 with the deployment's
// test PKI (DIR/server_chain.pem and DIR/leaf.key, made by the build): device check-in and
// registration over HTTPS, and the persistent push connection over TLS. Devices register for the
// deployment's production or development push configuration. The ports default to the ones the
// deployment's push settings name; 0 picks a free one. Prints "push connection on 127.0.0.1:<port>",
// then "listening on https://127.0.0.1:<port>" once both accept connections; ends on SIGINT or SIGTERM.
//
// Sending a notice to a registered installation (the sandbox broker, or curl by hand):
//   POST https://127.0.0.1:<https port>/send
//   {"token": "<the registration's fcm_token>", "payload": {...}, "encoding": "aes128gcm"}
// "payload" is delivered as its text when it is a JSON string, serialized otherwise (at most 4096
// bytes); "encoding" is optional, "aes128gcm" or "aesgcm". The message is encrypted for that
// installation's keys and given a fresh persistent id. Answers 200 {"persistent_id": "..."}; 404 for a
// token this run never registered; 409 while the installation is not connected; 400 for a bad body.
// The route has no credentials of its own: the service listens on the loopback address only.
#include <signal.h>

#include <boost/url/parse.hpp>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "context/deployment.h"
#include "program_support.h"
#include "push_service/push_service.h"

namespace {

namespace fs = std::filesystem;
using kovraplus::fail;
using kovraplus::Result;

constexpr const char* USAGE =
    "usage: kovraplus_sandbox_push [--https-port N] [--connection-port N] [--pki-dir DIR]";

struct Options {
  std::uint16_t https_port = 0;
  std::uint16_t connection_port = 0;
  fs::path pki_dir = kovraplus::sandbox::built_pki_dir();
};

std::optional<std::uint16_t> parse_port(std::string_view text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

Result<Options> parse_options(int argc, char** argv, const kovraplus::push::PushEndpoints& deployed) {
  Options options;
  // The check-in URL names the HTTPS port every other URL of the sandbox deployment shares.
  auto checkin = boost::urls::parse_uri(deployed.checkin_url);
  if (!checkin || !checkin->has_port()) return fail("the deployment's push check-in URL names no port");
  options.https_port = checkin->port_number();
  options.connection_port = deployed.connection_port;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg != "--https-port" && arg != "--connection-port" && arg != "--pki-dir")
      return fail("unknown argument: " + std::string(arg));
    if (i + 1 >= argc) return fail(std::string(arg) + " needs a value");
    const std::string_view value = argv[++i];
    if (arg == "--pki-dir") {
      options.pki_dir = value;
      continue;
    }
    auto port = parse_port(value);
    if (!port) return fail(std::string(arg) + ": not a port number: " + std::string(value));
    (arg == "--https-port" ? options.https_port : options.connection_port) = *port;
  }
  return options;
}

int run(int argc, char** argv) {
  const auto deployment = kovraplus::context::built_in_deployment();
  auto options = parse_options(argc, argv, deployment.push.endpoints);
  if (!options) {
    std::fprintf(stderr, "kovraplus_sandbox_push: %s\n%s\n", options.error().message.c_str(), USAGE);
    return 2;
  }
  auto identity = kovraplus::sandbox::read_server_identity(options->pki_dir);
  if (!identity) {
    std::fprintf(stderr, "kovraplus_sandbox_push: %s\n", identity.error().message.c_str());
    return 1;
  }
  // Before the service's threads start (see block_signals).
  sigset_t signals = kovraplus::sandbox::block_signals({SIGINT, SIGTERM});

  const auto& production = deployment.push.production;
  kovraplus::push_service::PushServiceOptions settings;
  settings.app_id = production.app_id;
  settings.project_id = production.project_id;
  settings.api_key = production.api_key;
  settings.vapid_key = production.vapid_key;
  settings.other_applications = {deployment.push.development};
  settings.https_port = options->https_port;
  settings.connection_port = options->connection_port;
  settings.record_logins = false;
  settings.send_route = true;
  settings.certificate_chain_pem = std::move(identity->certificate_chain_pem);
  settings.private_key_pem = std::move(identity->private_key_pem);
  std::optional<kovraplus::push_service::PushService> service;
  try {
    service.emplace(std::move(settings));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kovraplus_sandbox_push: cannot start: %s\n", e.what());
    return 1;
  }
  const auto endpoints = service->endpoints();
  std::printf("push connection on %s:%u\n", endpoints.connection_host.c_str(),
              static_cast<unsigned>(endpoints.connection_port));
  std::printf("listening on %s\n", endpoints.installations_base.c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  service->stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return kovraplus::sandbox::run_guarded("kovraplus_sandbox_push", run, argc, argv);
}
