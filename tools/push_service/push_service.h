// A push service of our own on 127.0.0.1 for the push client's tests and the sandbox: device
// check-in, device and token registration over HTTPS (the server of tools/https_server with
// handlers), and the TLS persistent connection with its version byte and frames. Messages sent to a
// registered token are encrypted for that subscription's keys in either encoding; pings, closes and
// raw frames are scripted by the caller. A delivered message with a persistent id stays due until
// the client acknowledges it or a login names it as received; each login of its device is sent the
// messages still due. Certificates come from a test PKI made at construction.
// With `send_route`, other processes on the machine send messages through POST /send of the HTTPS
// port (see send_route below).
//
// Threads: the service runs its own I/O threads. Every public member may be called from any thread.
// Every wait is bounded by its time-out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "push/settings.h"

namespace kovraplus::push_service {

struct PushServiceOptions {
  std::string project_id = "kovraplus-dev";
  std::string api_key = "AIzaSyTestKeyOfTheLocalPushService00000";
  std::string app_id = "1:12345678901:web:0123456789abcdef012345";
  // The application server's key that registrations must name; empty: one made at construction.
  std::string vapid_key;
  // Further applications that devices may register for (a deployment's production and development
  // configurations, say), each with its own project, key and application server key.
  std::vector<push::PushConfiguration> other_applications;
  // Serves POST /send: a JSON object {"token", "payload", "encoding"?}. "token" is the messaging
  // token of a registration; "payload" is sent as its text when a string and serialized otherwise;
  // "encoding" is "aes128gcm" (the default) or "aesgcm". Each message gets a fresh persistent id.
  // Answers 200 {"persistent_id"}, 404 for a token the service never gave, 409 while the token's
  // device has no connection, 400 for anything else.
  bool send_route = false;
  std::uint16_t https_port = 0;       // 0: a free port
  std::uint16_t connection_port = 0;  // 0: a free port
  // Off for a long-running service: then logins() stays empty.
  bool record_logins = true;
  // The identity both ports present (the leaf first, then its issuers) and the leaf's key, PEM; empty:
  // a test PKI of the service's own, whose root endpoints() gives as the clients' trust.
  std::string certificate_chain_pem;
  std::string private_key_pem;
};

// What one login to the persistent connection carried.
struct PushLogin {
  std::string user;        // the android id, decimal
  std::string auth_token;  // the security token, decimal
  std::vector<std::string> received_persistent_ids;
};

enum class PushEncoding { aes128gcm, aesgcm };

class PushService {
 public:
  explicit PushService(PushServiceOptions options = {});
  ~PushService();
  PushService(const PushService&) = delete;
  PushService& operator=(const PushService&) = delete;

  // The client's settings for this service (with its own PKI, its root as the trust; with a given
  // identity, no roots: the caller knows what trusts it).
  push::PushEndpoints endpoints() const;
  push::PushConfiguration configuration() const;

  std::size_t checkins() const;
  std::size_t registrations() const;
  std::vector<PushLogin> logins() const;
  bool wait_for_logins(std::size_t n, std::chrono::milliseconds timeout) const;
  // Connections that are logged in right now.
  std::size_t connected() const;
  bool wait_connected(std::size_t n, std::chrono::milliseconds timeout) const;
  std::size_t heartbeat_acks() const;
  // Pings the clients sent, and whether the service answers them (it does until told otherwise).
  std::size_t client_pings() const;
  bool wait_for_client_pings(std::size_t n, std::chrono::milliseconds timeout) const;
  void answer_client_pings(bool answer);
  // The persistent ids the clients acknowledged, in order (one entry per id of each acknowledgement).
  std::vector<std::string> acknowledged() const;
  bool wait_for_acknowledged(std::size_t n, std::chrono::milliseconds timeout) const;
  // While lost, acknowledgements are recorded but not applied, as if they never arrived: a message
  // with a persistent id that was delivered stays due until a login of its device names it as
  // received, and is sent again at each login that does not.
  void lose_acknowledgements(bool lost);
  // Logins from now on are answered with an error (check-ins still pass).
  void refuse_logins();
  bool wait_for_heartbeat_acks(std::size_t n, std::chrono::milliseconds timeout) const;

  // Encrypts `payload` for the subscription of `fcm_token` and sends it to that device's logged-in
  // connections. False when the token is unknown or its device is not connected. `tamper` flips a bit
  // of the last tag, as a corrupted message would arrive.
  bool send_message(const std::string& fcm_token, std::string_view payload, PushEncoding encoding,
                    std::optional<std::string> persistent_id = std::nullopt, bool tamper = false);
  // A data message without payload bytes, to every logged-in connection.
  bool send_empty_message(std::optional<std::string> persistent_id = std::nullopt);
  // A frame as given (tag, then a varint length, then `payload`), to every logged-in connection.
  bool send_frame(std::uint8_t tag, std::string payload);
  // Writes only the head of a frame announcing `length` bytes.
  bool send_frame_head(std::uint8_t tag, std::size_t length);
  bool send_ping();
  // A Close frame, then the connection is shut.
  bool close_connections();

  // Check-ins from now on are held unanswered until release_checkins(); true once `n` are held.
  void hold_checkins();
  bool wait_checkins_held(std::size_t n, std::chrono::milliseconds timeout);
  void release_checkins();

  // Stops listening and closes every connection. Idempotent.
  void stop();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace kovraplus::push_service
