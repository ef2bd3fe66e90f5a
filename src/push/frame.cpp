/*
 * Cuts an incoming byte stream into frames with a state machine, and builds outgoing frames. Input
 * may be split anywhere, because the state, partial length and partial payload stay in the reader
 * between feed calls. Complete frames queue up until take_frame removes them in order of arrival.
 */
#include "push/frame.h"

#include <utility>

namespace kovraplus::push {

namespace {

// A 32-bit length takes at most five varint bytes.
constexpr int MAX_LENGTH_SHIFT = 28;

// Seven bits per byte, lowest first, with the high bit set on all but the last: 300 becomes AC 02,
// and 0 a single 00.
void append_varint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

}  // namespace

FrameReader::FrameReader(std::size_t max_frame_size, bool expect_version)
    : max_frame_size_(max_frame_size), state_(expect_version ? State::version : State::tag) {}

Result<> FrameReader::feed(std::string_view bytes) {
  if (state_ == State::failed) return fail("the connection's stream is already broken");
  // Frames completed before the error stay queued and can still be taken.
  auto broken = [&](std::string message) {
    state_ = State::failed;
    payload_.clear();
    return fail(std::move(message));
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    switch (state_) {
      case State::version:
        if (byte < MCS_MIN_VERSION) return broken("the push service speaks version " + std::to_string(byte));
        state_ = State::tag;
        ++i;
        break;
      case State::tag:
        tag_ = byte;
        length_ = 0;
        length_shift_ = 0;
        state_ = State::length;
        ++i;
        break;
      case State::length:
        length_ |= static_cast<std::uint64_t>(byte & 0x7F) << length_shift_;
        ++i;
        // Checked after every length byte, so the reserve below never exceeds the limit.
        if (length_ > max_frame_size_)
          return broken("a frame is larger than " + std::to_string(max_frame_size_) + " bytes");
        if (byte & 0x80) {
          length_shift_ += 7;
          // The fifth byte is read at shift 28; if it asks for a sixth, the shift reaches 35 and
          // the length is refused.
          if (length_shift_ > MAX_LENGTH_SHIFT) return broken("a frame length is malformed");
          break;
        }
        // An empty frame is queued at once, since no payload byte will follow to complete it.
        if (length_ == 0) {
          frames_.push_back({tag_, {}});
          state_ = State::tag;
        } else {
          payload_.clear();
          payload_.reserve(static_cast<std::size_t>(length_));
          state_ = State::payload;
        }
        break;
      case State::payload: {
        const std::size_t want = static_cast<std::size_t>(length_) - payload_.size();
        const std::size_t take = bytes.size() - i < want ? bytes.size() - i : want;
        payload_.append(bytes.substr(i, take));
        i += take;
        if (payload_.size() == length_) {
          frames_.push_back({tag_, std::move(payload_)});
          // A moved-from string has unspecified content, so it is emptied explicitly.
          payload_.clear();
          state_ = State::tag;
        }
        break;
      }
      case State::failed:
        return fail("the connection's stream is already broken");
    }
  }
  return {};
}

// Call only when has_frame() is true; front() on an empty queue is undefined.
Frame FrameReader::take_frame() {
  Frame frame = std::move(frames_.front());
  frames_.pop_front();
  return frame;
}

std::string write_frame(Tag tag, std::string_view payload) {
  std::string out;
  out += static_cast<char>(tag);
  append_varint(out, payload.size());
  out += payload;
  return out;
}

}  // namespace kovraplus::push
