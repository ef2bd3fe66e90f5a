#include "push/listen.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <memory>
#include <unordered_set>
#include <utility>

#include "log/log.h"
#include "push/content_encoding.h"
#include "push/frame.h"
#include "push/messages.h"
#include "push/push_log.h"
#include "push/registration.h"
#include "push/transport.h"
#include "runtime/async_mutex.h"
#include "runtime/use_tuple.h"

namespace kovraplus::push {

namespace {

using runtime::use_tuple;

struct Listener {
  const PushEndpoints& endpoints;
  const CheckinCredentials& credentials;
  const ReceiverKeys& keys;
  // What every login hands over: the ids given at the start and those delivered since, so that a
  // reconnection is not sent them again.
  std::vector<std::string> received_ids;
  // The same ids, compared exactly, to drop a message that arrives a second time all the same.
  std::unordered_set<std::string> delivered;
  const MessageCallback& callback;
  const PushLimits& limits;
  asio::ssl::context& tls;
  // The open connection of the running attempt, cut when listening is stopped.
  TlsStream* stream = nullptr;
};

Result<std::string> decrypt(const ReceiverKeys& keys, const DataMessage& message) {
  if (message.app_value("content-encoding") == "aes128gcm") return keys.decrypt_aes128gcm(message.raw_data);
  auto crypto_key = message.app_value("crypto-key");
  auto encryption = message.app_value("encryption");
  if (crypto_key && encryption) return keys.decrypt_aesgcm(*crypto_key, *encryption, message.raw_data);
  return fail("the message names no content encoding that this client reads");
}

// Hands a message to the callback once; gives the id to acknowledge, if any.
std::optional<std::string> deliver(Listener& l, std::string_view payload) {
  auto message = decode_data_message(payload);
  if (!message) {
    logger().warn("Dropped a push message: {}", message.error().message);
    return std::nullopt;
  }
  if (message->raw_data.empty()) {
    logger().debug("Received data message with empty raw_data");
    return std::nullopt;
  }
  const std::optional<std::string> id = message->persistent_id;
  if (id && !id->empty() && l.delivered.contains(*id)) {
    logger().debug("Dropped push message {}: delivered before", *id);
    return id;  // acknowledged again: the service evidently missed the first one
  }
  auto plain = decrypt(l.keys, *message);
  if (!plain) {
    // Not acknowledged and not remembered: nothing of it was used.
    logger().warn("Dropped push message {}: {}", id.value_or("(no id)"), plain.error().message);
    return std::nullopt;
  }
  if (id && !id->empty()) {
    l.delivered.insert(*id);
    l.received_ids.push_back(*id);
  }
  l.callback(std::move(*plain), id);
  return id;
}

// The open connection of one attempt. Acknowledgements and pings share it, one write at a time.
struct Connection {
  TlsStream& stream;
  runtime::AsyncMutex writing;
  std::chrono::steady_clock::time_point last_heard = std::chrono::steady_clock::now();
  bool logged_in = false;
};

asio::awaitable<Result<>> write_all(Connection& c, const std::string& bytes) {
  auto guard = co_await c.writing.lock();
  auto [ec, n] = co_await asio::async_write(c.stream, asio::buffer(bytes), use_tuple);
  if (ec) co_return fail("writing to the push connection failed: " + ec.message());
  co_return Result<>{};
}

asio::awaitable<Result<>> read_frames(Listener& l, Connection& c) {
  auto& tcp = boost::beast::get_lowest_layer(c.stream);
  FrameReader reader;
  std::string buffer(l.limits.read_buffer, '\0');
  for (;;) {
    auto [ec, n] = co_await c.stream.async_read_some(asio::buffer(buffer), use_tuple);
    if (ec) co_return fail("the push connection ended: " + ec.message());
    c.last_heard = std::chrono::steady_clock::now();
    if (auto fed = reader.feed(std::string_view(buffer.data(), n)); !fed) {
      co_return fail("the push connection broke: " + fed.error().message);
    }
    while (reader.has_frame()) {
      Frame frame = reader.take_frame();
      switch (static_cast<Tag>(frame.tag)) {
        case Tag::login_response: {
          auto answer = decode_login_response(frame.payload);
          if (!answer) co_return fail(std::move(answer).error());
          if (answer->error_code) {
            co_return fail("the push service refused the login: " + std::to_string(*answer->error_code) +
                           " " + answer->error_message);
          }
          tcp.expires_never();
          c.logged_in = true;
          logger().debug("logged in to the push service");
          break;
        }
        case Tag::heartbeat_ping: {
          // Named: g++ 12 destroys a temporary built inside a co_await expression twice.
          const std::string ack = write_frame(Tag::heartbeat_ack, encode_heartbeat_ack());
          if (auto written = co_await write_all(c, ack); !written) co_return written;
          break;
        }
        case Tag::close:
          co_return fail("the push service closed the connection");
        case Tag::data_message_stanza:
          if (auto id = deliver(l, frame.payload)) {
            const std::string ack = write_frame(Tag::iq_stanza, encode_selective_ack({*id}));
            if (auto written = co_await write_all(c, ack); !written) co_return written;
          }
          break;
        default:
          break;  // acknowledgements and stanzas this client has no use for
      }
    }
  }
}

// Liveness once logged in: a ping, something heard back within the time-out, a pause, again.
asio::awaitable<Result<>> keep_alive(Listener& l, Connection& c) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  const std::string ping = write_frame(Tag::heartbeat_ping, encode_heartbeat_ping());
  for (;;) {
    timer.expires_after(l.limits.heartbeat_interval);
    if (auto [ec] = co_await timer.async_wait(use_tuple); ec) co_return fail("stopped");
    if (!c.logged_in) continue;  // the login is bounded by the stream's own time-out
    const auto sent = std::chrono::steady_clock::now();
    if (auto written = co_await write_all(c, ping); !written) co_return written;
    timer.expires_after(l.limits.heartbeat_timeout);
    if (auto [ec] = co_await timer.async_wait(use_tuple); ec) co_return fail("stopped");
    if (c.last_heard < sent) co_return fail("the push service stopped answering");
  }
}

// One attempt: check-in, connection, login, then frames until the connection ends.
asio::awaitable<Result<>> attempt(Listener& l) {
  using namespace asio::experimental::awaitable_operators;
  auto checked = co_await check_in(l.tls, l.endpoints, l.credentials, l.limits);
  if (!checked) co_return fail(std::move(checked).error());
  auto connected = co_await connect_tls(l.tls, l.endpoints.connection_host, l.endpoints.connection_port,
                                        l.limits.request_timeout);
  if (!connected) co_return fail(std::move(connected).error());
  std::unique_ptr<TlsStream> stream = std::move(*connected);
  l.stream = stream.get();
  struct Forget {
    Listener& l;
    ~Forget() { l.stream = nullptr; }
  } forget{l};
  // Until the login is answered the whole exchange is bounded; afterwards the heartbeats are.
  boost::beast::get_lowest_layer(*stream).expires_after(l.limits.request_timeout);
  Connection c{*stream};
  std::string hello(1, static_cast<char>(MCS_VERSION));
  hello += write_frame(Tag::login_request, encode_login_request(l.credentials, l.received_ids));
  if (auto written = co_await write_all(c, hello); !written) co_return written;
  auto ended = co_await (read_frames(l, c) || keep_alive(l, c));
  co_return ended.index() == 0 ? std::move(std::get<0>(ended)) : std::move(std::get<1>(ended));
}

asio::awaitable<Result<>> stopper(Listener& l, runtime::CancellationToken stop) {
  co_await stop.cancelled();
  if (l.stream) {
    boost::system::error_code ignored;
    boost::beast::get_lowest_layer(*l.stream).socket().close(ignored);
  }
  co_return Result<>{};
}

}  // namespace

asio::awaitable<Result<>> listen(PushEndpoints endpoints, CheckinCredentials credentials, WebPushKeys keys,
                                 std::vector<std::string> persistent_ids, MessageCallback callback,
                                 runtime::CancellationToken stop, PushLimits limits) {
  using namespace asio::experimental::awaitable_operators;
  auto receiver = ReceiverKeys::read(keys);
  if (!receiver) co_return fail(std::move(receiver).error());
  auto tls = make_tls_context(endpoints.roots_pem);
  if (!tls) co_return fail(std::move(tls).error());
  Listener l{endpoints, credentials, *receiver, persistent_ids, {}, callback, limits, **tls};
  for (const auto& id : l.received_ids) {
    if (!id.empty()) l.delivered.insert(id);
  }
  for (;;) {
    if (stop.is_cancelled()) co_return Result<>{};
    const auto started = limits.clock();
    auto ended = co_await (attempt(l) || stopper(l, stop));
    if (stop.is_cancelled()) co_return Result<>{};
    Result<> outcome = std::move(std::get<0>(ended));
    const auto now = limits.clock();
    if (now < started || now - started < limits.retry_after_lived) co_return outcome;
    logger().warn("Connection failed. Retrying.");
  }
}

}  // namespace kovraplus::push
