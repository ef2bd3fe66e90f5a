#include "command/stream.h"

#include <boost/describe/class.hpp>
#include <string>

#include "command/answer_json.h"
#include "stream/connection.h"

namespace kovraplus::command::stream {

namespace {

struct NatsStateAnswer {
  bool is_connected = false;
  std::string label;
};
BOOST_DESCRIBE_STRUCT(NatsStateAnswer, (), (is_connected, label))

}  // namespace

asio::awaitable<Result<>> nats_connect(Ctx& ctx, NatsState&) {
  co_return co_await kovraplus::stream::connect_nats(ctx.app());
}

asio::awaitable<void> nats_disconnect(Ctx& ctx, NatsState&) {
  co_await kovraplus::stream::disconnect_nats(ctx.app());
}

asio::awaitable<Answer> check_nats_state(NatsState& state) {
  NatsStateAnswer answer{.is_connected = false, .label = "Disconnected"};
  {
    auto client = co_await state.client.lock();
    if (*client) {
      using kovraplus::stream::nats::ConnectionState;
      switch ((*client)->connection_state()) {
        case ConnectionState::Pending:
          answer.label = "Pending";
          break;
        case ConnectionState::Connected:
          answer = {.is_connected = true, .label = "Connected"};
          break;
        case ConnectionState::Disconnected:
          break;
      }
    }
  }
  co_return json_answer(answer);
}

}  // namespace kovraplus::command::stream
