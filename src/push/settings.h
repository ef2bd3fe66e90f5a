// What the push client is configured with: the service's addresses (a deployment setting each), the
// application's registration values and the connection's limits. Plain records; any thread.
#pragma once

#include <boost/describe/class.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kovraplus::push {

// Where the push service lives. Every URL is "https://" host[:port] and a path.
struct PushEndpoints {
  std::string checkin_url;         // device check-in
  std::string register_url;        // the device's registration for an application
  std::string installations_base;  // "https://" host[:port]; the installation is created below it
  std::string registrations_base;  // "https://" host[:port]; the messaging token is made below it
  std::string send_base;           // the subscription endpoint: this base followed by the device token
  std::string connection_host;     // the persistent connection
  std::uint16_t connection_port = 5228;
  // PEM roots that the service's certificates must chain to; empty: the system's roots.
  std::string roots_pem;
};
BOOST_DESCRIBE_STRUCT(PushEndpoints, (),
                      (checkin_url, register_url, installations_base, registrations_base, send_base,
                       connection_host, connection_port, roots_pem))

// One application's registration values.
struct PushConfiguration {
  std::string app_id;
  std::string project_id;
  std::string api_key;
  std::string vapid_key;  // the application server's public key, unpadded base64url
};
BOOST_DESCRIBE_STRUCT(PushConfiguration, (), (app_id, project_id, api_key, vapid_key))

// What a deployment says about push: the service and the two application configurations (environment
// 0 uses production, every other value development).
struct PushDeployment {
  PushEndpoints endpoints;
  PushConfiguration production;
  PushConfiguration development;
};
BOOST_DESCRIBE_STRUCT(PushDeployment, (), (endpoints, production, development))

struct PushLimits {
  // Bound of one HTTPS exchange and of the connection's TCP and TLS handshakes up to the login answer.
  std::chrono::milliseconds request_timeout{30000};
  // Largest HTTPS answer body taken.
  std::size_t max_response_body = 64 * 1024;
  // Bytes taken from the connection per read.
  std::size_t read_buffer = 16 * 1024;
  // Once logged in, a ping goes out an interval after the previous one's time-out; nothing heard
  // within the time-out after a ping ends the connection.
  std::chrono::milliseconds heartbeat_interval{120000};
  std::chrono::milliseconds heartbeat_timeout{30000};
  // An attempt that lived this long is followed by a fresh one at once; a shorter one ends listening.
  std::chrono::seconds retry_after_lived{20};
  // The wall clock the reconnection rule reads; tests put their own.
  std::function<std::chrono::system_clock::time_point()> clock = [] {
    return std::chrono::system_clock::now();
  };
};

}  // namespace kovraplus::push
