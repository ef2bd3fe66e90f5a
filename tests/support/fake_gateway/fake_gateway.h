// An HTTPS/1.1 server on 127.0.0.1 with scripted answers, for the REST tests. It records every
// request with its header names as they came over the wire, and it can delay, stall, reset or hold
// answers to provoke time-outs, body faults and concurrent 401s.
//
// Threads: the gateway runs its own I/O thread. Every public member may be called from any thread,
// concurrently, except from a handler given to on_handler: handlers run on the gateway's thread,
// must not block, and must not call wait_held, wait_for_requests, stop or the destructor (they would
// wait on the thread that is running them). Routes and holds set before a request is sent apply to it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pki/pki.h"

namespace kovraplus::test {

struct FakeResponse {
  unsigned status = 200;  // any three-digit code
  // Written as given: name case, order and repeats kept.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // raw bytes, written unchanged (latin-1 allowed)
  // When true and `headers` has no Content-Length, one is added (not for 1xx, 204, 304). When false
  // none is added and the connection closes after the body, which is how such a body ends.
  bool content_length = true;
  std::chrono::milliseconds delay_before_head{0};  // cut short by stop()
  // Send the head and this many body bytes, then hold the connection open until stop().
  std::optional<std::size_t> stall_after;
  // Send the head and this many body bytes, then reset the connection (TCP RST).
  std::optional<std::size_t> reset_after;

  static FakeResponse json(unsigned status, std::string body);  // application/json
  static FakeResponse text(unsigned status, std::string body,
                           std::string content_type = "text/plain; charset=utf-8");
  static FakeResponse html(unsigned status, std::string body);  // text/html; charset=utf-8
  static FakeResponse redirect(unsigned status, std::string location);
};

struct RecordedRequest {
  std::string method;
  std::string target;  // path with query, exactly as sent
  // Names as on the wire (case kept), in wire order, repeats kept.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive, first value
  std::string path() const;                                        // target without its query
};

enum class GatewayTrust {
  Pinned,     // presents a chain of pinned_chain()
  PublicOnly  // presents a chain of public_chain(), an unrelated authority
};

// A gateway with an identity and address of its own choosing (the sandbox broker presents the
// deployment's chain on its fixed port).
struct GatewaySettings {
  std::string certificate_chain_pem;  // the leaf first, then the issuers it presents
  std::string private_key_pem;        // the leaf's key, PEM
  std::uint16_t port = 0;             // on 127.0.0.1; 0: a free port
  // Off for a long-running server, whose memory must not grow with every request; requests() is
  // then always empty and wait_for_requests() sees nothing.
  bool record_requests = true;
};

class FakeGateway {
 public:
  // Listens on 127.0.0.1 on a free port before returning. PublicOnly's chain is trusted only by a
  // client that adds public_chain().old_root_pem to its roots (the tests' "public roots").
  explicit FakeGateway(GatewayTrust trust = GatewayTrust::Pinned);
  // Listens before returning; throws when the chain or key is refused or the port cannot be bound.
  explicit FakeGateway(const GatewaySettings& settings);
  ~FakeGateway();  // stop()
  FakeGateway(const FakeGateway&) = delete;
  FakeGateway& operator=(const FakeGateway&) = delete;

  std::uint16_t port() const;
  std::string base() const;  // "https://127.0.0.1:<port>"

  // Generated once per process, on first use; the leaf names localhost, 127.0.0.1 and ::1.
  static const pki::Chain& pinned_chain();
  static const pki::Chain& public_chain();
  // Writes `pem` to dir/name (name: a plain file name) and returns that path. Throws on failure.
  static std::string write_pem_file(const std::string& dir, const std::string& name, const std::string& pem);

  // Routes by method and path; the query is ignored. A later call for the same method and path
  // replaces the earlier route. Unrouted requests get 404 "no route".
  void on(std::string method, std::string path, FakeResponse response);  // every time
  // In turn; the last one repeats.
  void on_sequence(std::string method, std::string path, std::vector<FakeResponse> responses);
  void on_handler(std::string method, std::string path,
                  std::function<FakeResponse(const RecordedRequest&)> handler);
  // For paths that carry values (".../list/<clientCode>"): a request whose path starts with the
  // prefix and has no route of its own; the longest matching prefix wins.
  void on_prefix_handler(std::string method, std::string prefix,
                         std::function<FakeResponse(const RecordedRequest&)> handler);

  // Barrier: the next n requests to method + path are recorded and then held, unanswered, until the
  // n-th arrives (which lets all n go on) or release() is called.
  void hold(std::string method, std::string path, std::size_t n);
  // True once n requests have reached a barrier since the last hold() (they may have gone on since,
  // when the barrier filled); false at the time-out.
  bool wait_held(std::size_t n, std::chrono::milliseconds timeout);
  void release();  // lets every held request go on and ends every barrier

  std::vector<RecordedRequest> requests() const;
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;
  std::size_t connections_accepted() const;  // TCP accepts, failed TLS handshakes included

  // Closes the listener and every connection (held, stalled and delayed requests are dropped
  // without an answer), then joins the I/O thread. Idempotent.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kovraplus::test
