/*
 * Plays the server side of web push on loopback: devices check in, register and obtain messaging
 * tokens over HTTPS, then log in on a separate TLS connection that brings their messages. Requests
 * run on the gateway's thread and connections on the service's own; they share maps and counters
 * under one mutex. A messaging token leads to a subscription, that to a device, and that to its
 * logged-in sessions. Outgoing frames are posted to the service's thread and queued per session.
 * Messages with a persistent id are kept for sending again until the device confirms them.
 */
#include "push_service/push_service.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/json.hpp>
#include <boost/url/parse.hpp>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/base64.h"
#include "https_server/server.h"
#include "pki/pki.h"
#include "push/checkin.pb.h"
#include "push/frame.h"
#include "push/mcs.pb.h"
#include "push_service/webpush_encoder.h"

namespace kovraplus::push_service {

namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using asio::ip::tcp;
// Makes an awaited operation return its error code in a tuple instead of throwing, so the loops
// below can end on an error by plain control flow.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

constexpr std::int64_t FIRST_ANDROID_ID = 4000000000000000001;
// Above the signed range, as real tokens can be.
constexpr std::uint64_t FIRST_SECURITY_TOKEN = 18000000000000000001ull;
constexpr std::size_t MAX_CLIENT_FRAME = 64 * 1024;
// The most payload bytes a web-push message may carry.
constexpr std::size_t MAX_SEND_PAYLOAD = 4096;
// The extension of an IqStanza that acknowledges messages by their persistent ids.
constexpr int SELECTIVE_ACK_EXTENSION = 12;

struct Device {
  std::int64_t android_id;
  std::uint64_t security_token;
};

// What a messaging token stands for: the device to deliver to and the client's keys to encrypt
// with. One device may have several.
struct Subscription {
  std::int64_t android_id;
  PushSubscription keys;
};

// One client connection. Its coroutines hold shared pointers, so it outlives its removal from the
// session list while a write is pending. android_id means something only once logged_in is true.
struct Session : std::enable_shared_from_this<Session> {
  explicit Session(ssl::stream<tcp::socket> s) : stream(std::move(s)) {}
  ssl::stream<tcp::socket> stream;
  std::int64_t android_id = 0;
  bool logged_in = false;
  std::deque<std::string> outbox;
  bool writing = false;
  bool close_after_writes = false;

  // Closes the TCP socket without a TLS shutdown. A pending read or write then fails, which is how
  // the coroutines learn of it.
  void shut() {
    boost::system::error_code ignored;
    stream.lowest_layer().close(ignored);
  }

  // Runs on the service's thread only.
  void enqueue(std::string bytes) {
    outbox.push_back(std::move(bytes));
    // A running loop will pick the new bytes up itself. A second loop would overlap writes on one
    // TLS stream, which is not allowed, and could mix up the frames.
    if (writing) return;
    writing = true;
    asio::co_spawn(stream.get_executor(), write_loop(shared_from_this()), asio::detached);
  }

  static asio::awaitable<void> write_loop(std::shared_ptr<Session> self) {
    while (!self->outbox.empty()) {
      // Moved into the coroutine's frame, so the bytes stay alive until the write completes,
      // whatever happens to the queue meanwhile.
      std::string next = std::move(self->outbox.front());
      self->outbox.pop_front();
      auto [ec, n] = co_await asio::async_write(self->stream, asio::buffer(next), use_tuple);
      if (ec) break;
    }
    self->writing = false;
    // Looked at only after the loop, so a farewell or refusal queued before the flag takes effect
    // still goes out first.
    if (self->close_after_writes) self->shut();
  }
};

std::string frame_of(push::Tag tag, const google::protobuf::MessageLite& message) {
  return push::write_frame(tag, message.SerializeAsString());
}

// unknown_token means no registration issued the token; not_connected means the token is good but
// no logged-in session took the message.
enum class SendOutcome { delivered, unknown_token, not_connected };

https::Response send_error(unsigned status, std::string text) {
  return https::Response::json(status, boost::json::serialize(boost::json::object{{"error", std::move(text)}}));
}

}  // namespace

// State shared by the gateway's handlers, the connection coroutines and the public methods. The
// coroutine of each connection holds a shared pointer to it.
struct PushService::Impl : std::enable_shared_from_this<Impl> {
  PushServiceOptions options;
  pki::Chain chain;
  // The first is the one of the options' own fields; lookups go by application id or project.
  std::vector<push::PushConfiguration> applications;
  std::unique_ptr<https::Server> gateway;

  asio::io_context io;
  ssl::context tls{ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  std::thread thread;

  // Guards the maps, counters and switches below, but not the session list, which needs no lock
  // because one thread uses it. Never hold it while waiting in for_sessions: the service's thread
  // takes it too when it handles frames.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::map<std::int64_t, Device> devices;
  std::map<std::string, std::int64_t> device_tokens;  // device registration token -> device
  std::map<std::string, Subscription> subscriptions;  // messaging token -> subscription
  std::size_t checkin_count = 0;
  std::size_t registration_count = 0;
  std::size_t installation_count = 0;
  std::size_t sent_count = 0;
  std::vector<PushLogin> login_records;
  std::size_t connected_count = 0;
  std::size_t ack_count = 0;
  std::size_t client_ping_count = 0;
  // Delivered messages not acknowledged yet, per device, in the order sent: sent again at the
  // device's next login unless that login names them as received.
  std::map<std::int64_t, std::vector<std::pair<std::string, std::string>>> unacknowledged;
  std::vector<std::string> acknowledged_ids;
  bool acknowledgements_lost = false;
  bool answer_pings = true;
  bool logins_refused = false;
  std::list<std::shared_ptr<Session>> sessions;  // the service's thread only

  // Without an id, or with id 0, a new device is made; otherwise the id and security token must
  // match a known one. The count rises before that test, so a check-in refused with 401 counts,
  // while an unreadable one does not.
  https::Response checkin(const https::Request& request) {
    push::checkin::AndroidCheckinRequest message;
    if (!message.ParseFromString(request.body) || !message.has_checkin())
      return https::Response::text(400, "bad check-in");
    std::lock_guard lock(mutex);
    ++checkin_count;
    Device device;
    if (message.has_id() && message.id() != 0) {
      auto known = devices.find(message.id());
      if (known == devices.end() || known->second.security_token != message.security_token()) {
        return https::Response::text(401, "unknown device");
      }
      device = known->second;
    } else {
      // Devices are never removed, so the map's size gives an unused number. The first device gets
      // id 4000000000000000001 and token 18000000000000000001, the second 4000000000000000002 and
      // 18000000000000007920.
      const auto n = static_cast<std::int64_t>(devices.size());
      device = {FIRST_ANDROID_ID + n, FIRST_SECURITY_TOKEN + static_cast<std::uint64_t>(n) * 7919};
      devices[device.android_id] = device;
    }
    changed.notify_all();
    push::checkin::AndroidCheckinResponse answer;
    answer.set_stats_ok(true);
    answer.set_android_id(static_cast<std::uint64_t>(device.android_id));
    answer.set_security_token(device.security_token);
    https::Response response{200, {{"Content-Type", "application/x-protobuf"}}, answer.SerializeAsString()};
    return response;
  }

  // Takes a form body and proves the device by the exact header "AidLogin <id>:<token>". The
  // answer names a device token, which the client later puts at the end of its push endpoint.
  https::Response register_device(const https::Request& request) {
    // A form body has the syntax of a URL query, so a leading "?" lets the URL parser split and
    // decode it.
    const std::string reference = "?" + request.body;  // the view below points into it
    auto query = boost::urls::parse_uri_reference(reference);
    if (!query) return https::Response::text(400, "Error=INVALID_PARAMETERS");
    std::map<std::string, std::string> form;
    // A repeated key keeps its last value.
    for (auto param : query->params()) form[param.key] = param.value;
    std::lock_guard lock(mutex);
    // A missing field reads as empty text and gives 0, which matches no device because ids start
    // at FIRST_ANDROID_ID.
    auto device = devices.find(std::atoll(form["device"].c_str()));
    const std::string auth = request.header("Authorization").value_or("");
    if (device == devices.end() || auth != "AidLogin " + std::to_string(device->second.android_id) + ":" +
                                               std::to_string(device->second.security_token)) {
      return https::Response::text(401, "Error=AUTHENTICATION_FAILED");
    }
    const auto application = std::find_if(applications.begin(), applications.end(),
                                          [&](const auto& a) { return a.app_id == form["X-subtype"]; });
    if (application == applications.end() || form["sender"] != application->vapid_key ||
        form["app"].empty()) {
      // The refusal travels in the body of a 200 answer; a client has to read the text to tell it
      // from "token=...".
      return https::Response::text(200, "Error=INVALID_SENDER");
    }
    const std::string token = "device-" + std::to_string(device_tokens.size() + 1);
    device_tokens[token] = device->second.android_id;
    return https::Response::text(200, "token=" + token);
  }

  // Answers with an authorisation token that token_registration later asks for. The fid may be any
  // JSON value and is echoed unchanged. A missing key header compares unequal to the key and gets
  // 403.
  https::Response installation(const https::Request& request, const push::PushConfiguration& application) {
    if (request.header("x-goog-api-key") != application.api_key)
      return https::Response::json(403, R"({"error":"key"})");
    boost::system::error_code ec;
    auto body = boost::json::parse(request.body, ec);
    if (ec || !body.is_object() || !body.as_object().contains("fid")) return https::Response::json(400, "{}");
    std::lock_guard lock(mutex);
    const std::string token = "installation-" + std::to_string(++installation_count);
    boost::json::object answer{{"name", "projects/x/installations/y"},
                               {"fid", body.as_object().at("fid")},
                               {"refreshToken", "refresh"},
                               {"authToken", {{"token", token}, {"expiresIn", "604800s"}}}};
    return https::Response::json(200, boost::json::serialize(answer));
  }

  // Ties a browser-style subscription to a device and issues the messaging token that send() looks
  // up. The endpoint, both client keys, the application's public key and the installation token
  // must all pass; one general 400 covers any that does not.
  https::Response token_registration(const https::Request& request,
                                  const push::PushConfiguration& application) {
    if (request.header("x-goog-api-key") != application.api_key)
      return https::Response::json(403, R"({"error":"key"})");
    boost::system::error_code ec;
    auto body = boost::json::parse(request.body, ec);
    const auto* web = !ec && body.is_object() ? body.as_object().if_contains("web") : nullptr;
    if (!web || !web->is_object()) return https::Response::json(400, "{}");
    // A missing field or one that is not a string becomes empty text, so the checks below refuse
    // it without a case of its own.
    auto text = [&](const char* name) {
      const auto* v = web->as_object().if_contains(name);
      return v && v->is_string() ? std::string(v->as_string()) : std::string();
    };
    std::lock_guard lock(mutex);
    const std::string prefix = send_base();
    const std::string endpoint = text("endpoint");
    // The rest of the endpoint after the base is the device token: ".../fcm/send/device-1" looks
    // up "device-1" and gives the device behind it.
    auto device = endpoint.starts_with(prefix) ? device_tokens.find(endpoint.substr(prefix.size()))
                                               : device_tokens.end();
    auto point = base64url_decode(text("p256dh"));
    auto auth = base64url_decode(text("auth"));
    // Web Push uses an uncompressed P-256 point of 65 bytes and a 16-byte secret; other lengths
    // could not be encrypted for. The installation token is matched by its prefix only.
    if (device == device_tokens.end() || !point || point->size() != 65 || !auth || auth->size() != 16 ||
        text("applicationPubKey") != application.vapid_key ||
        !request.header("x-goog-firebase-installations-auth").value_or("").starts_with("installation-")) {
      return https::Response::json(400, R"({"error":"registration"})");
    }
    const std::string token = "fcm-token-" + std::to_string(++registration_count);
    subscriptions[token] = {device->second, {*point, *auth}};
    return https::Response::json(200, boost::json::serialize(boost::json::object{{"token", token}}));
  }

  std::string send_base() const { return gateway->base() + "/fcm/send/"; }

  // Encrypts the payload for the token's subscription and queues it on the sessions of its device.
  // "Delivered" means queued on at least one session, not that the client has read it. Without a
  // persistent id the message is not kept and so never sent again.
  SendOutcome send(const std::string& fcm_token, std::string_view payload, PushEncoding encoding,
                   std::optional<std::string> persistent_id, bool tamper) {
    Subscription to;
    {
      // Copied out so that the lock is free again during encryption and the wait for the service's
      // thread, which needs the same mutex.
      std::lock_guard lock(mutex);
      auto found = subscriptions.find(fcm_token);
      if (found == subscriptions.end()) return SendOutcome::unknown_token;
      to = found->second;
    }
    push::mcs::DataMessageStanza stanza;
    stanza.set_from("12345678901");
    stanza.set_category("org.chromium.linux");
    if (persistent_id) stanza.set_persistent_id(*persistent_id);
    auto add = [&](const std::string& key, const std::string& value) {
      auto* entry = stanza.add_app_data();
      entry->set_key(key);
      entry->set_value(value);
    };
    // The aes128gcm body carries its own salt and sender key; the older aesgcm form needs them
    // beside it, hence the two extra entries.
    if (encoding == PushEncoding::aes128gcm) {
      add("content-encoding", "aes128gcm");
      stanza.set_raw_data(encrypt_aes128gcm(to.keys, payload));
    } else {
      auto m = encrypt_aesgcm(to.keys, payload);
      add("crypto-key", m.crypto_key);
      add("encryption", m.encryption);
      stanza.set_raw_data(m.body);
    }
    // Flips one bit at the end of the encrypted data, so that authentication fails when the client
    // decrypts it.
    if (tamper) stanza.mutable_raw_data()->back() ^= 1;
    const std::string bytes = frame_of(push::Tag::data_message_stanza, stanza);
    // Due before it is written, so that an acknowledgement arriving at once finds it.
    auto forget = [&] {
      std::lock_guard lock(mutex);
      auto& due = unacknowledged[to.android_id];
      auto last = std::find_if(due.rbegin(), due.rend(), [&](const auto& m) { return m.second == bytes; });
      // A reverse iterator's base lies one past its element, hence the step first. For the last of
      // three entries base() is index 3, and after std::next it is index 2, the entry itself.
      if (last != due.rend()) due.erase(std::next(last).base());
    };
    if (persistent_id) {
      std::lock_guard lock(mutex);
      unacknowledged[to.android_id].emplace_back(*persistent_id, bytes);
    }
    const bool sent = for_sessions(to.android_id, [&](Session& s) { s.enqueue(bytes); });
    if (!sent && persistent_id) forget();
    return sent ? SendOutcome::delivered : SendOutcome::not_connected;
  }

  // POST /send (see PushServiceOptions::send_route). Waits briefly for the service's thread, which
  // never waits for the gateway's.
  https::Response send_route(const https::Request& request) {
    boost::system::error_code ec;
    auto body = boost::json::parse(request.body, ec);
    if (ec || !body.is_object()) return send_error(400, "the body must be a JSON object");
    const auto& fields = body.as_object();
    const auto* token = fields.if_contains("token");
    if (!token || !token->is_string() || token->as_string().empty())
      return send_error(400, "\"token\" must be a registration's messaging token");
    const auto* payload = fields.if_contains("payload");
    if (!payload) return send_error(400, "\"payload\" is missing");
    // A JSON string is sent as its bare text and any other value as JSON: "hi" gives the two bytes
    // hi, an object its serialised form. The limit below applies to these bytes, so 4096 pass and
    // 4097 do not.
    const std::string text =
        payload->is_string() ? std::string(payload->as_string()) : boost::json::serialize(*payload);
    if (text.size() > MAX_SEND_PAYLOAD)
      return send_error(400, "the payload is larger than " + std::to_string(MAX_SEND_PAYLOAD) + " bytes");
    auto encoding = PushEncoding::aes128gcm;
    if (const auto* named = fields.if_contains("encoding")) {
      if (*named == "aesgcm") {
        encoding = PushEncoding::aesgcm;
      } else if (*named != "aes128gcm") {
        return send_error(400, "\"encoding\" must be \"aes128gcm\" or \"aesgcm\"");
      }
    }
    std::string persistent_id;
    {
      // This block ends before send(), which locks the same mutex; holding it across the call
      // would deadlock.
      std::lock_guard lock(mutex);
      const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::system_clock::now().time_since_epoch());
      // Unique across restarts of the service, as a client's stored ids outlive it.
      persistent_id = "0:" + std::to_string(now.count()) + "%" + std::to_string(++sent_count);
    }
    switch (send(std::string(token->as_string()), text, encoding, persistent_id, false)) {
      case SendOutcome::delivered:
        return https::Response::json(
            200, boost::json::serialize(boost::json::object{{"persistent_id", persistent_id}}));
      case SendOutcome::unknown_token:
        return send_error(404, "no registration has this token");
      case SendOutcome::not_connected:
        return send_error(409, "the registration's device is not connected");
    }
    // Each outcome returns above; this gives the function a value on every path for the compiler.
    return send_error(500, "unreachable");
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(use_tuple);
      // Closing the acceptor in stop() makes the pending accept fail, which ends the loop here.
      if (ec) co_return;
      auto session = std::make_shared<Session>(ssl::stream<tcp::socket>(std::move(socket), tls));
      // Listed before the handshake starts, so that stop() can also close a connection that has
      // not finished it.
      sessions.push_back(session);
      asio::co_spawn(io, serve(shared_from_this(), session), asio::detached);
    }
  }

  // Owns one connection from handshake to removal. A failed handshake skips the loop and goes
  // straight to the clean-up, so the list never keeps a dead session.
  static asio::awaitable<void> serve(std::shared_ptr<Impl> self, std::shared_ptr<Session> session) {
    auto [hec] = co_await session->stream.async_handshake(ssl::stream_base::server, use_tuple);
    push::FrameReader reader(MAX_CLIENT_FRAME);
    std::string buffer(16 * 1024, '\0');
    while (!hec) {
      auto [ec, n] = co_await session->stream.async_read_some(asio::buffer(buffer), use_tuple);
      // One read may bring part of a frame or several frames. The reader keeps the remainder
      // between reads, and the inner loop empties it before the next read.
      if (ec || !reader.feed(std::string_view(buffer.data(), n))) break;
      bool stop = false;
      while (reader.has_frame() && !stop) stop = !self->on_frame(*session, reader.take_frame());
      if (stop) break;
    }
    session->shut();
    std::lock_guard lock(self->mutex);
    // Undoes the count made at login; connections that never logged in were not counted.
    if (session->logged_in) --self->connected_count;
    session->logged_in = false;
    self->sessions.remove(session);
    self->changed.notify_all();
  }

  // False ends the connection.
  bool on_frame(Session& session, const push::Frame& frame) {
    if (frame.tag == static_cast<std::uint8_t>(push::Tag::login_request)) {
      push::mcs::LoginRequest login;
      if (!login.ParseFromString(frame.payload)) return false;
      PushLogin record{login.user(), login.auth_token(), {}};
      for (const auto& id : login.received_persistent_id()) record.received_persistent_ids.push_back(id);
      push::mcs::LoginResponse answer;
      answer.set_id("login");
      std::lock_guard lock(mutex);
      auto device = devices.find(std::atoll(login.user().c_str()));
      // Refused logins are still recorded below, so a test can see the attempts.
      const bool known = !logins_refused && device != devices.end() &&
                         std::to_string(device->second.security_token) == login.auth_token();
      if (!known) {
        answer.mutable_error()->set_code(401);
        answer.mutable_error()->set_message("unknown device");
      }
      if (options.record_logins) login_records.push_back(std::move(record));
      // The protocol's version byte goes out once, ahead of the login answer; frames queued later
      // do not repeat it.
      std::string reply(1, static_cast<char>(push::MCS_VERSION));
      reply += frame_of(push::Tag::login_response, answer);
      std::vector<std::string> resent;
      if (known) {
        session.android_id = device->second.android_id;
        session.logged_in = true;
        ++connected_count;
        // What the device names as received needs no acknowledgement any more.
        auto& pending = unacknowledged[session.android_id];
        std::erase_if(pending, [&](const auto& m) {
          return std::find(login.received_persistent_id().begin(), login.received_persistent_id().end(), m.first) !=
                 login.received_persistent_id().end();
        });
        // The stored bytes are sent again as they were, with the same persistent id, so a client
        // can recognise a message it already has.
        for (const auto& m : pending) resent.push_back(m.second);
      } else {
        // Set before the refusal is queued, and the method still returns true: returning false
        // would close the socket before the client could read the 401.
        session.close_after_writes = true;
      }
      // The answer is queued ahead of the resent messages, which keep their first order.
      session.enqueue(std::move(reply));
      for (auto& bytes : resent) session.enqueue(std::move(bytes));
      changed.notify_all();
      return true;
    }
    if (frame.tag == static_cast<std::uint8_t>(push::Tag::heartbeat_ping)) {
      std::lock_guard lock(mutex);
      ++client_ping_count;
      if (answer_pings) session.enqueue(frame_of(push::Tag::heartbeat_ack, push::mcs::HeartbeatAck()));
      changed.notify_all();
    }
    if (frame.tag == static_cast<std::uint8_t>(push::Tag::iq_stanza)) {
      push::mcs::IqStanza stanza;
      push::mcs::SelectiveAck ack;
      if (!stanza.ParseFromString(frame.payload)) return false;
      if (stanza.type() != push::mcs::IqStanza::SET || stanza.extension().id() != SELECTIVE_ACK_EXTENSION ||
          !ack.ParseFromString(stanza.extension().data())) {
        return true;  // a stanza this service has no use for
      }
      std::lock_guard lock(mutex);
      for (const auto& id : ack.id()) {
        // Recorded even when acknowledgements are being lost. The message then stays due and comes
        // again at the next login, as if the acknowledgement had not arrived.
        acknowledged_ids.push_back(id);
        if (acknowledgements_lost || !session.logged_in) continue;
        // Searches only this session's device, so one device cannot confirm another's message.
        std::erase_if(unacknowledged[session.android_id], [&](const auto& m) { return m.first == id; });
      }
      changed.notify_all();
    }
    if (frame.tag == static_cast<std::uint8_t>(push::Tag::heartbeat_ack)) {
      std::lock_guard lock(mutex);
      ++ack_count;
      changed.notify_all();
    }
    return true;
  }

  // Runs `act` on the service's thread for every logged-in session `filter` picks; true when any did.
  template <class F>
  bool for_sessions(std::optional<std::int64_t> android_id, F act) {
    std::promise<bool> done;
    auto result = done.get_future();
    asio::post(io, [&] {
      bool any = false;
      for (auto& s : sessions) {
        if (!s->logged_in || (android_id && s->android_id != *android_id)) continue;
        act(*s);
        any = true;
      }
      done.set_value(any);
    });
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return false;
    return result.get();
  }

  // The condition runs with the mutex held, so it may read the shared state but must not lock
  // again. It is checked once at the start and again at notifications, so code that changes a
  // value waited for has to notify.
  bool wait(std::chrono::milliseconds timeout, const std::function<bool()>& ready) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, ready);
  }
};

PushService::PushService(PushServiceOptions options) : impl_(std::make_shared<Impl>()) {
  Impl& s = *impl_;
  s.options = std::move(options);
  std::string identity = s.options.certificate_chain_pem;
  std::string key = s.options.private_key_pem;
  // Without a certificate chain in the options the service makes its own, valid for both loopback
  // names; the options' private key is then not used.
  if (identity.empty()) {
    auto chain = pki::make_chain("kovraplus-push", {"localhost", "127.0.0.1"});
    if (!chain) throw std::runtime_error("push service PKI: " + chain.error().message);
    s.chain = std::move(*chain);
    identity = s.chain.server_chain_pem();
    key = s.chain.leaf_key_pem;
  }
  // An empty key in the options is replaced by a freshly made public point. register_device and
  // token_registration later compare against this stored value, so clients should take it from
  // configuration().
  s.applications.push_back(
      {s.options.app_id, s.options.project_id, s.options.api_key,
       s.options.vapid_key.empty() ? base64url_encode(make_subscription_keys().point) : s.options.vapid_key});
  s.applications.insert(s.applications.end(), s.options.other_applications.begin(),
                        s.options.other_applications.end());

  // The final false turns off request recording, so memory does not grow with each request.
  https::ServerSettings settings{identity, key, s.options.https_port, false};
  s.gateway = std::make_unique<https::Server>(settings);
  // Handlers hold a plain pointer: Impl owns the gateway, so a shared pointer inside a handler
  // would form a cycle and keep Impl alive for good.
  Impl* self = &s;
  s.gateway->on_handler("POST", "/checkin", [self](const https::Request& r) { return self->checkin(r); });
  s.gateway->on_handler("POST", "/c2dm/register3",
                        [self](const https::Request& r) { return self->register_device(r); });
  for (const auto& application : s.applications) {
    const std::string project = "/v1/projects/" + application.project_id;
    const auto* a = &application;  // the list is fixed from here on
    s.gateway->on_handler("POST", project + "/installations",
                          [self, a](const https::Request& r) { return self->installation(r, *a); });
    s.gateway->on_handler("POST", project + "/registrations",
                          [self, a](const https::Request& r) { return self->token_registration(r, *a); });
  }
  if (s.options.send_route) {
    s.gateway->on_handler("POST", "/send", [self](const https::Request& r) { return self->send_route(r); });
  }

  // The push connection presents the same certificate as the gateway, so one set of roots serves a
  // client for both.
  s.tls.use_certificate_chain(asio::buffer(identity));
  s.tls.use_private_key(asio::buffer(key), ssl::context::pem);
  tcp::endpoint at(asio::ip::address_v4::loopback(), s.options.connection_port);
  s.acceptor.open(at.protocol());
  s.acceptor.set_option(tcp::acceptor::reuse_address(true));
  s.acceptor.bind(at);
  s.acceptor.listen();
  // Spawned before the thread starts, so that run() finds work; with none it would return at once.
  asio::co_spawn(s.io, s.accept_loop(), asio::detached);
  s.thread = std::thread([self] { self->io.run(); });
}

PushService::~PushService() {
  stop();
}

// Must not run on the service's own thread, which it joins. A second call finds the thread no
// longer joinable and returns.
void PushService::stop() {
  Impl& s = *impl_;
  if (!s.thread.joinable()) return;
  // Posted, because the acceptor and the session list belong to the service's thread.
  asio::post(s.io, [&s] {
    boost::system::error_code ignored;
    s.acceptor.close(ignored);
    for (auto& session : s.sessions) session->shut();
  });
  // Sessions end once their reads fail; the loop then runs out of work.
  s.thread.join();
  s.gateway->stop();
}

push::PushEndpoints PushService::endpoints() const {
  const Impl& s = *impl_;
  push::PushEndpoints e;
  const std::string base = s.gateway->base();
  e.checkin_url = base + "/checkin";
  e.register_url = base + "/c2dm/register3";
  e.installations_base = base;
  e.registrations_base = base;
  e.send_base = s.send_base();
  e.connection_host = "127.0.0.1";
  // Read from the bound socket, so the port is right even when the system chose it.
  e.connection_port = s.acceptor.local_endpoint().port();
  // Filled only when the service made its own certificates; with a chain from the options it stays
  // empty.
  e.roots_pem = s.chain.old_root_pem;
  return e;
}

push::PushConfiguration PushService::configuration() const {
  return impl_->applications.front();
}

std::size_t PushService::checkins() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->checkin_count;
}

std::size_t PushService::registrations() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->registration_count;
}

std::vector<PushLogin> PushService::logins() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->login_records;
}

// Counts refused logins as well, and depends on record_logins: when that is off the list stays
// empty and the wait runs to its time-out for any n above zero.
bool PushService::wait_for_logins(std::size_t n, std::chrono::milliseconds timeout) const {
  return impl_->wait(timeout, [&] { return impl_->login_records.size() >= n; });
}

std::size_t PushService::connected() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connected_count;
}

// Waits for exactly n, unlike the other waits, so that 0 can be used to wait until the clients
// have gone.
bool PushService::wait_connected(std::size_t n, std::chrono::milliseconds timeout) const {
  return impl_->wait(timeout, [&] { return impl_->connected_count == n; });
}

std::size_t PushService::heartbeat_acks() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ack_count;
}

bool PushService::wait_for_heartbeat_acks(std::size_t n, std::chrono::milliseconds timeout) const {
  return impl_->wait(timeout, [&] { return impl_->ack_count >= n; });
}

std::size_t PushService::client_pings() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->client_ping_count;
}

bool PushService::wait_for_client_pings(std::size_t n, std::chrono::milliseconds timeout) const {
  return impl_->wait(timeout, [&] { return impl_->client_ping_count >= n; });
}

// When off, client pings are still counted but get no answer.
void PushService::answer_client_pings(bool answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->answer_pings = answer;
}

std::vector<std::string> PushService::acknowledged() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->acknowledged_ids;
}

bool PushService::wait_for_acknowledged(std::size_t n, std::chrono::milliseconds timeout) const {
  return impl_->wait(timeout, [&] { return impl_->acknowledged_ids.size() >= n; });
}

void PushService::lose_acknowledgements(bool lost) {
  std::lock_guard lock(impl_->mutex);
  impl_->acknowledgements_lost = lost;
}

// Affects logins from now on; sessions already logged in stay connected.
void PushService::refuse_logins() {
  std::lock_guard lock(impl_->mutex);
  impl_->logins_refused = true;
}

bool PushService::send_message(const std::string& fcm_token, std::string_view payload, PushEncoding encoding,
                               std::optional<std::string> persistent_id, bool tamper) {
  return impl_->send(fcm_token, payload, encoding, std::move(persistent_id), tamper) ==
         SendOutcome::delivered;
}

// Announces an encoding but carries no data. It goes to every logged-in session and is not kept
// for a later login, even with a persistent id.
bool PushService::send_empty_message(std::optional<std::string> persistent_id) {
  push::mcs::DataMessageStanza stanza;
  stanza.set_from("12345678901");
  stanza.set_category("org.chromium.linux");
  if (persistent_id) stanza.set_persistent_id(*persistent_id);
  auto* entry = stanza.add_app_data();
  entry->set_key("content-encoding");
  entry->set_value("aes128gcm");
  const std::string bytes = frame_of(push::Tag::data_message_stanza, stanza);
  return impl_->for_sessions(std::nullopt, [&](Session& s) { s.enqueue(bytes); });
}

bool PushService::send_frame(std::uint8_t tag, std::string payload) {
  const std::string bytes = push::write_frame(static_cast<push::Tag>(tag), payload);
  return impl_->for_sessions(std::nullopt, [&](Session& s) { s.enqueue(bytes); });
}

// Sends a tag and a length but no payload, which leaves the client waiting for bytes or refusing
// the size.
bool PushService::send_frame_head(std::uint8_t tag, std::size_t length) {
  std::string head = push::write_frame(static_cast<push::Tag>(tag), "");
  head.pop_back();  // the zero length
  // Writes the length as a varint, seven bits at a time from the lowest, with the high bit set
  // while more follow. For 300 the first byte is 0x2C | 0x80 = 0xAC, then 300 >> 7 = 2 ends it as
  // 0x02.
  for (std::size_t v = length;; v >>= 7) {
    if (v < 0x80) {
      head += static_cast<char>(v);
      break;
    }
    head += static_cast<char>((v & 0x7F) | 0x80);
  }
  return impl_->for_sessions(std::nullopt, [&](Session& s) { s.enqueue(head); });
}

void PushService::hold_checkins() {
  // A barrier opens by itself once it is full; 1000 is meant to be out of reach, so check-ins wait
  // for release_checkins().
  impl_->gateway->hold("POST", "/checkin", 1000);
}

bool PushService::wait_checkins_held(std::size_t n, std::chrono::milliseconds timeout) {
  return impl_->gateway->wait_held(n, timeout);
}

void PushService::release_checkins() {
  impl_->gateway->release();
}

// The client's answer comes back as a heartbeat_ack frame, which on_frame counts for
// wait_for_heartbeat_acks().
bool PushService::send_ping() {
  const std::string bytes = frame_of(push::Tag::heartbeat_ping, push::mcs::HeartbeatPing());
  return impl_->for_sessions(std::nullopt, [&](Session& s) { s.enqueue(bytes); });
}

bool PushService::close_connections() {
  const std::string bytes = frame_of(push::Tag::close, push::mcs::Close());
  return impl_->for_sessions(std::nullopt, [&](Session& s) {
    // Set before the close frame is queued, so the write loop sees it once the queue is empty.
    // Messages queued earlier still go out ahead of the close.
    s.close_after_writes = true;
    s.enqueue(bytes);
  });
}

}  // namespace kovraplus::push_service
