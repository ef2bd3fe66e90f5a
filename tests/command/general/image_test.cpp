// resize_image through the dispatcher, and the PNG and resampling pieces behind it.
#include <zlib.h>

#include <gtest/gtest.h>

#include "command/general/base64.h"
#include "command/general/image.h"
#include "general_fixture.h"

namespace kovraplus::command::general::test {
namespace {

// Fills the samples with a pattern that repeats after 251 bytes, not with one colour, so that
// shifted or swapped samples show up. Size comes from row_bytes, which makes the same code serve
// 8-bit and 16-bit depths.
Image solid(std::uint32_t w, std::uint32_t h, std::uint8_t channels = 4, std::uint8_t depth = 8) {
  Image img{.width = w, .height = h, .channels = channels, .bit_depth = depth, .samples = {}};
  img.samples.resize(img.row_bytes() * h);
  for (std::size_t i = 0; i < img.samples.size(); ++i)
    img.samples[i] = static_cast<std::uint8_t>((i * 31) % 251);
  return img;
}

// A failed encoding is recorded as a test failure and gives an empty string, so the caller carries
// on instead of reading a missing value.
std::string png_of(const Image& img) {
  auto png = encode_png(img, Compression::fast);
  EXPECT_TRUE(png) << png.error().message;
  return png.value_or("");
}

// The cast to unsigned char matters: where char is signed, the PNG's first byte 0x89 would be
// written as -119 instead of 137.
std::string byte_list(std::string_view bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return out + "]";
}

// The answer's bytes back from their JSON list.
std::string bytes_of(const std::string& json_list) {
  // An answer that is not a list gives an empty string, which the decoding that follows then
  // reports as an error.
  auto v = json::parse(json_list);
  std::string out;
  if (!v || !v->is_array()) return out;
  for (const auto& n : v->as_array()) out += static_cast<char>(n.as_int64());
  return out;
}

using ResizeImage = GeneralTest;

// The box takes the target width and the height scaled to it, rounded down; the picture is then
// fitted into that box. For 1920x1080 and 360 the height is 202.5, so 202, and fitting to 202
// makes the width 1920 * 202 / 1080 = 359.1, so 359. For 401x300 the width comes to 359.6 and is
// rounded to 360. A side does not fall below 1: 640x480 at width 1 gives 1x1.
TEST_F(ResizeImage, SizesFollowTheWidthRatio) {
  struct Case {
    std::uint32_t w, h, target, out_w, out_h;
  };
  for (const auto& c : std::vector<Case>{
           {1920, 1080, 360, 359, 202},
           {1000, 333, 360, 357, 119},
           {1366, 768, 360, 359, 202},
           {100, 50, 360, 360, 180},
           {360, 200, 360, 360, 200},
           {640, 480, 1, 1, 1},
       }) {
    EXPECT_EQ(fit_into(c.w, c.h, target_box(c.w, c.h, c.target)), (Size{c.out_w, c.out_h}))
        << c.w << "x" << c.h;
  }
  // Through the command for two of them (the large ones are slow to send as JSON lists).
  for (const auto& c :
       std::vector<Case>{{100, 50, 360, 360, 180}, {400, 300, 360, 360, 270}, {401, 300, 360, 360, 269}}) {
    Image src = solid(c.w, c.h, 3);
    auto a = invoke("resize_image", R"({"imageBytes":)" + byte_list(png_of(src)) + R"(,"targetWidth":)" +
                                        std::to_string(c.target) + "}");
    ASSERT_TRUE(a.ok) << a.json;
    auto out = decode_image(bytes_of(a.json));
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(out->width, c.out_w);
    EXPECT_EQ(out->height, c.out_h);
    EXPECT_EQ(out->channels, 3);
  }
}

// The box equals the picture here, so the samples must come back identical; PNG itself loses
// nothing on the way in or out.
TEST_F(ResizeImage, TheSameSizeKeepsThePixels) {
  Image src = solid(36, 20);
  auto a = invoke("resize_image", R"({"imageBytes":)" + byte_list(png_of(src)) + R"(,"targetWidth":36})");
  ASSERT_TRUE(a.ok) << a.json;
  auto out = decode_image(bytes_of(a.json));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->samples, src.samples);
}

TEST_F(ResizeImage, DecoderErrorsAndArgumentErrors) {
  EXPECT_EQ(shown(invoke("resize_image", R"({"imageBytes":[],"targetWidth":360})")),
            R"(error "The image format could not be determined")");
  EXPECT_EQ(shown(invoke("resize_image", R"({"imageBytes":[1,2,3,4,5,6,7,8,9],"targetWidth":360})")),
            R"(error "The image format could not be determined")");
  std::string png = png_of(solid(8, 8));
  // Half the file still has the PNG signature, so the format is recognised and the error comes
  // from the decoder.
  auto cut = invoke("resize_image",
                    R"({"imageBytes":)" + byte_list(png.substr(0, png.size() / 2)) + R"(,"targetWidth":4})");
  EXPECT_FALSE(cut.ok);
  // rfind with position 0 is a test for a prefix; the rest of the text is left open.
  EXPECT_EQ(cut.json.rfind("\"Format error decoding Png: ", 0), 0u) << cut.json;

  // A negative number, a fraction and a string are refused while the arguments are read, before
  // the bytes, which are no image either, are looked at.
  for (const char* width : {"-1", "360.5", "\"360\""}) {
    auto a = invoke("resize_image", std::string(R"({"imageBytes":[1],"targetWidth":)") + width + "}");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json.rfind("\"invalid args `targetWidth` for command `resize_image`: invalid ", 0), 0u)
        << a.json;
  }
  // 256 is the first value that does not fit a byte, and it is refused rather than wrapped to 0.
  EXPECT_EQ(shown(invoke("resize_image", R"({"imageBytes":[256],"targetWidth":1})"))
                .rfind("error \"invalid args `imageBytes` for command `resize_image`: invalid value", 0),
            0u);
}

TEST_F(ResizeImage, SizesAreBounded) {
  // Asked to grow beyond the bound: refused, not attempted.
  auto a = invoke("resize_image",
                  R"({"imageBytes":)" + byte_list(png_of(solid(10, 10))) + R"(,"targetWidth":100000})");
  EXPECT_EQ(shown(a), R"(error "The image size 100000x100000 is too large")");
  // A file that claims a huge size is refused from its header, before any pixel buffer exists.
  for (std::uint32_t side : {16000u, 40000u}) {
    std::string png = png_of(solid(1, 1, 1));
    // Offsets count from the chunk's type: 4 bytes of type, then width at 4 and height at 8, then
    // the rest of the 13 data bytes, with the CRC at 17.
    auto at = png.find("IHDR");
    for (int i = 0; i < 2; ++i) {
      // PNG stores numbers with the highest byte first: 16000 is written as 00 00 3e 80.
      for (int b = 0; b < 4; ++b) png[at + 4 + i * 4 + b] = static_cast<char>((side >> (24 - 8 * b)) & 0xFF);
    }
    // The chunk's CRC covers its type and data.
    auto crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at), 17);
    // Without the matching CRC the file could be rejected as damaged, and the size check would not
    // be what is tested.
    for (int b = 0; b < 4; ++b) png[at + 17 + b] = static_cast<char>((crc >> (24 - 8 * b)) & 0xFF);
    auto huge = decode_image(png);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().message, side == 16000u ? "Format error decoding Png: the image is too large"
                                                   : "Format error decoding Png: Invalid IHDR data");
  }
}

// Runs all eight combinations of one to four channels and two depths through encoding, decoding,
// halving and encoding again, so resizing must neither add a channel nor reduce 16 bits to 8.
TEST(Image, LayoutsSurviveResizing) {
  for (std::uint8_t channels : {1, 2, 3, 4}) {
    for (std::uint8_t depth : {8, 16}) {
      Image src = solid(40, 30, channels, depth);
      auto decoded = decode_image(png_of(src));
      ASSERT_TRUE(decoded);
      EXPECT_EQ(decoded->samples, src.samples);
      auto small = resize_lanczos3(*decoded, 20, 15);
      ASSERT_TRUE(small) << small.error().message;
      EXPECT_EQ(small->channels, channels);
      EXPECT_EQ(small->bit_depth, depth);
      auto again = decode_image(png_of(*small));
      ASSERT_TRUE(again);
      EXPECT_EQ(again->width, 20u);
      EXPECT_EQ(again->channels, channels);
      EXPECT_EQ(again->bit_depth, depth);
    }
  }
}

TEST(Image, LanczosKeepsFlatColourAndEdges) {
  // A flat colour stays that colour; a sharp left/right split keeps its halves far from the edge.
  Image img{.width = 200, .height = 100, .channels = 3, .bit_depth = 8, .samples = {}};
  img.samples.resize(img.row_bytes() * img.height);
  for (std::uint32_t y = 0; y < 100; ++y) {
    for (std::uint32_t x = 0; x < 200; ++x) {
      // Red and blue swap at the middle column while green is constant, so one picture serves for
      // both the edge and the flat colour.
      auto* p = &img.samples[(y * 200 + x) * 3];
      p[0] = x < 100 ? 200 : 10;
      p[1] = 50;
      p[2] = x < 100 ? 10 : 200;
    }
  }
  // One size shrinks the picture and the other enlarges it.
  for (auto [w, h] : {std::pair{57u, 29u}, std::pair{400u, 200u}}) {
    auto out = resize_lanczos3(img, w, h);
    ASSERT_TRUE(out);
    auto at = [&](std::uint32_t x, std::uint32_t y, int c) { return int(out->samples[(y * w + x) * 3 + c]); };
    // Lanczos can overshoot beside a sharp edge, so the halves are checked near the outer borders,
    // where the values must be exact.
    EXPECT_EQ(at(2, h / 2, 0), 200);
    EXPECT_EQ(at(w - 3, h / 2, 2), 200);
    // The flat channel must stay 50 in all columns, which requires the filter weights to add up to
    // one even at the borders, where part of the filter falls outside the picture.
    for (std::uint32_t x = 0; x < w; ++x) EXPECT_EQ(at(x, h / 2, 1), 50) << x;
  }
}

TEST(Image, PalettePicturesBecomeColourWithAlpha) {
  // A 2x1 palette PNG with a transparency chunk, written by hand.
  const unsigned char file[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x03, 0x00, 0x00, 0x00, 0xc3, 0xfc, 0x8f, 0xb8, 0x00,
      0x00, 0x00, 0x06, 0x50, 0x4c, 0x54, 0x45, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x6c, 0xa1, 0xfd, 0x8e,
      0x00, 0x00, 0x00, 0x01, 0x74, 0x52, 0x4e, 0x53, 0x80, 0xad, 0x5e, 0x5b, 0x46, 0x00, 0x00, 0x00, 0x0b,
      0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x60, 0x04, 0x00, 0x00, 0x04, 0x00, 0x02, 0xbf, 0x7a,
      0x3f, 0x4a, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  // The length is passed explicitly because the data contains zero bytes, which would end a C
  // string.
  auto img = decode_image(std::string_view(reinterpret_cast<const char*>(file), sizeof file));
  ASSERT_TRUE(img) << img.error().message;
  EXPECT_EQ(img->channels, 4);
  // Palette indices are expanded to four samples a pixel: the first pixel is half transparent with
  // alpha 128, the second opaque with 255.
  EXPECT_EQ(img->samples, (std::vector<std::uint8_t>{255, 0, 0, 128, 0, 0, 255, 255}));
}

// Encoding uses the standard alphabet with padding; decoding accepts more. "Zm9vYg" ends in two
// characters, 12 bits, which give one byte and so "foob", while the single character left in
// "Zm9vY" has too few bits and is refused. Line breaks and surplus padding pass, but a space or
// data after padding does not. Failure is nullopt, distinct from the empty string that empty input
// gives.
TEST(Base64, StandardAndLenient) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("\xfb\xff\xbf"), "+/+/");
  EXPECT_EQ(base64_decode_lenient("Zm9vYmFy"), "foobar");
  EXPECT_EQ(base64_decode_lenient("Zm9vYg"), "foob");
  EXPECT_EQ(base64_decode_lenient("Zm9vYg==\r\n="), "foob");
  EXPECT_EQ(base64_decode_lenient(""), "");
  EXPECT_EQ(base64_decode_lenient("Zm9vY"), std::nullopt);
  EXPECT_EQ(base64_decode_lenient("Zm 9v"), std::nullopt);
  EXPECT_EQ(base64_decode_lenient("Zm8=Zm8="), std::nullopt);
}

}  // namespace
}  // namespace kovraplus::command::general::test
