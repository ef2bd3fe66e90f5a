// The framing of the push service's persistent connection: one version byte at the start of each
// direction, then frames of a tag byte, a varint length and that many bytes of protobuf message.
// Pure (no Asio, no protobuf) so a fuzz target builds it alone. Not thread-safe; one reader per
// connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kovraplus::push {

inline constexpr std::uint8_t MCS_VERSION = 41;
// The oldest version byte a peer may answer with.
inline constexpr std::uint8_t MCS_MIN_VERSION = 38;
// The largest message taken; a larger length ends the connection before anything is allocated.
inline constexpr std::size_t MAX_FRAME_SIZE = 64 * 1024;

enum class Tag : std::uint8_t {
  heartbeat_ping = 0,
  heartbeat_ack = 1,
  login_request = 2,
  login_response = 3,
  close = 4,
  iq_stanza = 7,
  data_message_stanza = 8,
};

struct Frame {
  std::uint8_t tag = 0;
  std::string payload;
};

class FrameReader {
 public:
  // `expect_version`: the stream starts with the peer's version byte.
  explicit FrameReader(std::size_t max_frame_size = MAX_FRAME_SIZE, bool expect_version = true);

  // Takes the next bytes of the stream. After an error the reader stays failed and takes nothing.
  Result<> feed(std::string_view bytes);
  // The oldest complete frame not yet taken.
  bool has_frame() const { return !frames_.empty(); }
  Frame take_frame();

 private:
  enum class State { version, tag, length, payload, failed };
  std::size_t max_frame_size_;
  State state_;
  std::uint8_t tag_ = 0;
  std::uint64_t length_ = 0;
  int length_shift_ = 0;
  std::string payload_;
  std::deque<Frame> frames_;
};

// A frame as written on the wire (without the version byte).
std::string write_frame(Tag tag, std::string_view payload);

}  // namespace kovraplus::push
