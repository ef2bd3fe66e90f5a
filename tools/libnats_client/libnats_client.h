// libnats over TCP: an independent NATS publisher and subscriber, for the simulated market's
// publishing, the stream tests and the benchmarks.
// One connection per object; its members may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct __natsConnection;
struct __natsSubscription;

namespace kovraplus::libnats {

class Client {
 public:
  // Connects to nats://...; throws std::runtime_error on failure. With `send_asap` every publish
  // is written at once instead of by libnats's flusher (for latency measurements).
  explicit Client(const std::string& url, bool send_asap = false);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void publish(const std::string& subject, std::string_view payload);
  void publish(const std::string& subject, std::string_view payload,
               const std::vector<std::pair<std::string, std::string>>& headers,
               const std::string& reply = {});
  // Throws when the server does not answer within the bound.
  void flush(std::chrono::milliseconds bound = std::chrono::seconds(5));

  // Messages go to `handler` on libnats's delivery thread until the object is destroyed.
  using Handler = std::function<void(std::string_view subject, std::string_view payload)>;
  void subscribe(const std::string& subject, Handler handler);

  // The subscriptions whose handler may still run; the destructor waits until none is left.
  struct Closing {
    std::mutex mutex;
    std::condition_variable closed;
    std::size_t open = 0;
  };

 private:
  __natsConnection* connection_ = nullptr;
  std::vector<__natsSubscription*> subscriptions_;
  std::vector<std::unique_ptr<Handler>> handlers_;
  std::unique_ptr<Closing> closing_ = std::make_unique<Closing>();
};

}  // namespace kovraplus::libnats
