// Channels between tasks: thin names over Asio's thread-safe channel.
//
// Channel<T> ch(executor, capacity): `co_await ch.async_send(ec, value, use_awaitable)` waits
// while the buffer is full; `co_await ch.async_receive(use_awaitable)` waits for a value.
// ch.close() wakes waiting receivers with an error and, in this Asio version, DISCARDS values
// still buffered: to end a stream without losing its tail, send an end marker (e.g. a
// std::optional<T> left empty) and close afterwards. A capacity of 1 with a single send is the
// one-shot form. Threads: any thread, any executor.
#pragma once

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/system/error_code.hpp>

namespace kovraplus::runtime {

template <class T>
using Channel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, T)>;

// Carries no value: a stop or wake-up signal.
using SignalChannel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

}  // namespace kovraplus::runtime
