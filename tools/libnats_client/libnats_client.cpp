/*
 * Wraps one libnats connection: publishing goes straight to the C library, and each subscription
 * hands its messages to a C++ handler through a C callback. Checked libnats calls that fail become
 * std::runtime_error. Handlers live on the heap, owned by the client, because libnats is given
 * only their raw address. On destruction the client unsubscribes, waits for the count of open
 * subscriptions to fall to zero, and then destroys the subscriptions and the connection; the
 * handlers go last, with the members.
 */
#include "libnats_client/libnats_client.h"

#include <nats/nats.h>

#include <stdexcept>


namespace kovraplus::libnats {
namespace {

void check(natsStatus s, const char* what) {
  if (s != NATS_OK) {
    throw std::runtime_error(std::string("libnats ") + what + ": " + natsStatus_GetText(s));
  }
}

// The closure is the address subscribe() passed. Both views point into msg and end with
// natsMsg_Destroy, so a handler that keeps them must copy.
void on_message(natsConnection*, natsSubscription*, natsMsg* msg, void* closure) {
  auto& handler = *static_cast<Client::Handler*>(closure);
  handler(natsMsg_GetSubject(msg),
          std::string_view(natsMsg_GetData(msg), static_cast<std::size_t>(natsMsg_GetDataLength(msg))));
  natsMsg_Destroy(msg);
}

// Notifies with the lock held: the destructor's wait needs the mutex to return, so it cannot free
// the condition variable before notify_all is done.
void on_complete(void* closure) {
  auto& closing = *static_cast<Client::Closing*>(closure);
  std::lock_guard lock(closing.mutex);
  --closing.open;
  closing.closed.notify_all();
}

}  // namespace

Client::Client(const std::string& url, bool send_asap) {
  natsOptions* options = nullptr;
  check(natsOptions_Create(&options), "options");
  natsStatus s = natsOptions_SetURL(options, url.c_str());
  if (s == NATS_OK) s = natsOptions_SetSendAsap(options, send_asap);
  if (s == NATS_OK) s = natsConnection_Connect(&connection_, options);
  // Nothing since the creation throws, so the options are freed on success and on failure alike.
  natsOptions_Destroy(options);
  check(s, "connect");
}

Client::~Client() {
  for (auto* s : subscriptions_) natsSubscription_Unsubscribe(s);
  // A handler may be running on the delivery thread as the subscription closes: wait (bounded)
  // until each one has returned, so nothing it writes to is freed under it.
  {
    std::unique_lock lock(closing_->mutex);
    closing_->closed.wait_for(lock, std::chrono::seconds(5), [&] { return closing_->open == 0; });
  }
  for (auto* s : subscriptions_) natsSubscription_Destroy(s);
  natsConnection_Destroy(connection_);
}

void Client::publish(const std::string& subject, std::string_view payload) {
  check(natsConnection_Publish(connection_, subject.c_str(), payload.data(),
                               static_cast<int>(payload.size())),
        "publish");
}

void Client::publish(const std::string& subject, std::string_view payload,
                            const std::vector<std::pair<std::string, std::string>>& headers,
                            const std::string& reply) {
  natsMsg* msg = nullptr;
  // An empty reply becomes a null pointer, which means no reply subject.
  check(natsMsg_Create(&msg, subject.c_str(), reply.empty() ? nullptr : reply.c_str(),
                       payload.data(), static_cast<int>(payload.size())),
        "message");
  for (const auto& [k, v] : headers) natsMsgHeader_Add(msg, k.c_str(), v.c_str());
  natsStatus s = natsConnection_PublishMsg(connection_, msg);
  // Publishing leaves the message with the caller; destroy it before check can throw.
  natsMsg_Destroy(msg);
  check(s, "publish");
}

void Client::flush(std::chrono::milliseconds bound) {
  check(natsConnection_FlushTimeout(connection_, bound.count()), "flush");
}

void Client::subscribe(const std::string& subject, Handler handler) {
  handlers_.push_back(std::make_unique<Handler>(std::move(handler)));
  natsSubscription* sub = nullptr;
  // The unique_ptr keeps the handler's address fixed while the vector grows.
  check(natsConnection_Subscribe(&sub, connection_, subject.c_str(), on_message,
                                 handlers_.back().get()),
        "subscribe");
  // No drops in measurements: let the pending queue grow as needed.
  natsSubscription_SetPendingLimits(sub, -1, -1);
  subscriptions_.push_back(sub);
  // Counted only when the callback was accepted: without it nothing would count the subscription
  // down, and the destructor would wait its full five seconds.
  if (natsSubscription_SetOnCompleteCB(sub, on_complete, closing_.get()) == NATS_OK) {
    std::lock_guard lock(closing_->mutex);
    ++closing_->open;
  }
}

}  // namespace kovraplus::libnats
