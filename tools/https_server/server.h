// An HTTPS/1.1 server on 127.0.0.1 that answers by method and path, with fixed answers or handlers:
// the sandbox gateway runs on it, and the REST tests' fake gateway (tests/support/fake_gateway) is
// one with a test PKI. It can record every request with its header names as they came over the wire,
// and delay, stall, reset or hold answers to provoke time-outs, body faults and concurrent 401s.
//
// Threads: the server runs its own I/O thread. Every public member may be called from any thread,
// concurrently, except from a handler given to on_handler: handlers run on the server's thread,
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

namespace kovraplus::https {

struct Response {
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

  static Response json(unsigned status, std::string body);  // application/json
  static Response text(unsigned status, std::string body, std::string content_type = "text/plain; charset=utf-8");
  static Response html(unsigned status, std::string body);  // text/html; charset=utf-8
  static Response redirect(unsigned status, std::string location);
};

struct Request {
  std::string method;
  std::string target;  // path with query, exactly as sent
  // Names as on the wire (case kept), in wire order, repeats kept.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive, first value
  std::string path() const;                                        // target without its query
};

using Handler = std::function<Response(const Request&)>;

struct ServerSettings {
  std::string certificate_chain_pem;  // the leaf first, then the issuers it presents
  std::string private_key_pem;        // the leaf's key, PEM
  std::uint16_t port = 0;             // on 127.0.0.1; 0: a free port
  // Off for a long-running server, whose memory must not grow with every request; requests() is
  // then always empty and wait_for_requests() sees nothing.
  bool record_requests = true;
  std::chrono::milliseconds handshake_timeout{10000};  // a client that connects and stays silent
};

class Server {
 public:
  // Listens before returning; throws when the chain or key is refused or the port cannot be bound.
  explicit Server(const ServerSettings& settings);
  ~Server();  // stop()
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;
  std::string base() const;  // "https://127.0.0.1:<port>"

  // Routes by method and path; the query is ignored. A later call for the same method and path
  // replaces the earlier route. Unrouted requests go to the fallback, by default 404 "no route".
  void on(std::string method, std::string path, Response response);  // every time
  // In turn; the last one repeats.
  void on_sequence(std::string method, std::string path, std::vector<Response> responses);
  void on_handler(std::string method, std::string path, Handler handler);
  // For paths that carry values (".../list/<clientCode>"): a request whose path starts with the
  // prefix and has no route of its own; the longest matching prefix wins.
  void on_prefix_handler(std::string method, std::string prefix, Handler handler);
  // What a request that no route or prefix takes is answered with; an empty handler restores the 404.
  void on_unrouted(Handler handler);

  // Barrier: the next n requests to method + path are recorded and then held, unanswered, until the
  // n-th arrives (which lets all n go on) or release() is called.
  void hold(std::string method, std::string path, std::size_t n);
  // True once n requests have reached a barrier since the last hold() (they may have gone on since,
  // when the barrier filled); false at the time-out.
  bool wait_held(std::size_t n, std::chrono::milliseconds timeout);
  void release();  // lets every held request go on and ends every barrier

  // Requests to method + path are answered by their route as ever, and then their answer is held,
  // unsent, until stop(): a peer waiting for it times out, or sees the connection end. `on_held` is
  // called on the server's thread as each answer is held (it must not block).
  void hold_answers(std::string method, std::string path, std::function<void()> on_held = {});

  std::vector<Request> requests() const;
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;
  std::size_t connections_accepted() const;  // TCP accepts, failed TLS handshakes included

  // Closes the listener and every connection (held, stalled and delayed requests are dropped
  // without an answer), then joins the I/O thread. Idempotent.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kovraplus::https
