#include "push/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "push/mcs.pb.h"
#include "push/messages.h"

namespace kovraplus::push {
namespace {

std::vector<Frame> read_all(FrameReader& reader) {
  std::vector<Frame> frames;
  while (reader.has_frame()) frames.push_back(reader.take_frame());
  return frames;
}

TEST(PushFrames, FramesReadBackWhateverTheChunking) {
  const std::string big(300, 'b');  // a two-byte length
  const std::string stream = std::string(1, static_cast<char>(MCS_VERSION)) +
                             write_frame(Tag::login_response, "abc") + write_frame(Tag::heartbeat_ping, "") +
                             write_frame(Tag::data_message_stanza, big);
  for (std::size_t chunk : {stream.size(), std::size_t{1}, std::size_t{7}}) {
    FrameReader reader;
    for (std::size_t at = 0; at < stream.size(); at += chunk)
      ASSERT_TRUE(reader.feed(stream.substr(at, chunk)));
    auto frames = read_all(reader);
    ASSERT_EQ(frames.size(), 3u) << chunk;
    EXPECT_EQ(frames[0].tag, static_cast<int>(Tag::login_response));
    EXPECT_EQ(frames[0].payload, "abc");
    EXPECT_EQ(frames[1].tag, static_cast<int>(Tag::heartbeat_ping));
    EXPECT_EQ(frames[1].payload, "");
    EXPECT_EQ(frames[2].payload, big);
  }
}

TEST(PushFrames, BrokenStreamsAreRefusedAndStayRefused) {
  const std::string v(1, static_cast<char>(MCS_VERSION));
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"old version", std::string(1, '\x25') + write_frame(Tag::close, ""), "version"},
      // Refused from the length alone, before any of the payload arrives.
      {"frame above the bound", v + "\x08\x81\x80\x04", "larger than"},
      {"length of six varint bytes", v + std::string("\x08\x80\x80\x80\x80\x80\x00", 7), "malformed"},
  };
  for (const auto& c : cases) {
    FrameReader reader(1024);
    auto r = reader.feed(c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().message.find(c.reason), std::string::npos) << c.name << ": " << r.error().message;
    EXPECT_FALSE(reader.has_frame()) << c.name;
    EXPECT_FALSE(reader.feed(write_frame(Tag::close, ""))) << c.name;
  }
  // A length at the bound is still taken.
  FrameReader reader(1024);
  ASSERT_TRUE(reader.feed(v + write_frame(Tag::data_message_stanza, std::string(1024, 'x'))));
  EXPECT_EQ(read_all(reader).size(), 1u);
}

TEST(PushMessages, LoginCarriesCredentialsAndReceivedIds) {
  mcs::LoginRequest login;
  ASSERT_TRUE(login.ParseFromString(encode_login_request({-7, 18446744073709551615ull}, {"0:1", "0:2"})));
  EXPECT_EQ(login.user(), "-7");
  EXPECT_EQ(login.auth_token(), "18446744073709551615");
  ASSERT_EQ(login.received_persistent_id_size(), 2);
  EXPECT_EQ(login.received_persistent_id(0), "0:1");
  EXPECT_EQ(login.received_persistent_id(1), "0:2");
}

TEST(PushMessages, DataMessageFields) {
  mcs::DataMessageStanza stanza;
  stanza.set_persistent_id("0:99");
  auto* entry = stanza.add_app_data();
  entry->set_key("content-encoding");
  entry->set_value("aes128gcm");
  stanza.set_raw_data(std::string("\x00\x01", 2));
  auto m = decode_data_message(stanza.SerializeAsString());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->persistent_id, "0:99");
  EXPECT_EQ(m->app_value("content-encoding"), "aes128gcm");
  EXPECT_FALSE(m->app_value("crypto-key"));
  EXPECT_EQ(m->raw_data, std::string("\x00\x01", 2));

  auto bare = decode_data_message("");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->persistent_id);
  EXPECT_FALSE(decode_data_message("\x0a\x05x"));  // a field longer than the message
}

}  // namespace
}  // namespace kovraplus::push
