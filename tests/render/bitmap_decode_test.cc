/*
 * Tests the step from encoded image bytes or a thumbnail URL to a decoded buffer, using the Linux
 * decoder installed for each test. Stereo detection looks at the URL and the content type, and the
 * decoding tests check that the result carries that flag. Sizes go through two limits: the request
 * is fitted to the screen, then the picture is fitted to the request with its proportions kept.
 * Failing inputs must return false and leave no buffer behind.
 */
#include "core/render/bitmap_decode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/foundation/utf.h"
#include "core/render/screen.h"
#include "platform/linux/image_decoder_linux.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

namespace tesselo {
namespace {

using namespace test_images;  // NOLINT

// Decodes through the Linux decoder.
class BitmapDecode : public ::testing::Test {
 protected:
  // Declared before the installation that points to it, so the decoder is constructed first and
  // destroyed last.
  ImageDecoderLinux decoder_;
  ImageDecoder::ScopedInstall decoderInstalled_{&decoder_};
};

// Either sign is enough: a stereo content type, or a .jps or .pns extension. The extension is
// matched in any case and without the query, and only the last one counts, so pic.jps.jpg is not
// stereo.
TEST_F(BitmapDecode, StereoFromFileNameOrContentType) {
  const string16 jps_type = u"image/x-jps";
  const string16 pns_type = u"image/x-pns";
  const string16 jpeg_type = u"image/jpeg";
  const string16 upper_type = u"image/X-JPS";
  struct Case {
    const char16_t* url;
    const string16* contentType;
    bool stereo;
  };
  const Case cases[] = {
      {u"http://h/p/pic.jpg", &jps_type, true},
      {u"http://h/p/pic.jpg", &pns_type, true},
      {u"http://h/p/pic.jpg", &jpeg_type, false},
      {u"http://h/p/pic.jpg", &upper_type, false},  // Exact match only.
      {u"http://h/p/pic.jpg", nullptr, false},
      {u"http://h/p/pic.pns", &jpeg_type, true},
      {u"http://h/p/pic.PNS?x=1", nullptr, true},
      {u"file:///photos/left%20right.jps", nullptr, true},
      {u"http://h/p/pic.jps.jpg", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.url));
    EXPECT_EQ(IsStereoImage(c.url, c.contentType), c.stereo);
  }
}

TEST_F(BitmapDecode, FetchedBodyDecodedAtTheRequestedSizeWithinTheScreen) {
  // The screen size limits the decoding below, so it is fixed here. The screens object must
  // outlive its installation, hence this order.
  FixedScreens screens({FixedScreen(TSRect{{0, 0}, {1280, 800}}, 24)});
  Screens::ScopedInstall installed(&screens);
  const Bytes png = EncodePngArgb(
      Quadrants(2000, 1000, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu), 2000, 1000);
  struct Case {
    TSSize requested;
    uint32_t w, h;
  };
  // The picture is twice as wide as high. In a box of 800 x 800 it becomes 800 x 400; a request of
  // 2000 x 1000 shrinks by 0.64 to the screen width, 1280 x 640.
  const Case cases[] = {
      {{256, 256}, 256, 128},  // Reduced to the request.
      // The request itself is first fitted to the screen: 800 x 800.
      {{4000, 4000}, 800, 400},
      {{2000, 1000}, 1280, 640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.requested.w << " x " << c.requested.h);
    DecodedImage result;
    ASSERT_TRUE(DecodeFetchedImage(png.data(), png.size(), u"http://h/a.png", nullptr, c.requested,
                                   &result));
    ASSERT_TRUE(result.buffer);
    EXPECT_EQ(result.buffer->width(), c.w);
    EXPECT_EQ(result.buffer->height(), c.h);
    // The source size reports the picture as encoded, whatever size it was decoded at.
    EXPECT_TRUE(result.sourceSize == (TSSize{2000, 1000}));
    EXPECT_FALSE(result.stereo);
  }
  // Stereo by content type even though the name says jpg.
  const string16 jps = u"image/x-jps";
  DecodedImage stereo;
  ASSERT_TRUE(
      DecodeFetchedImage(png.data(), png.size(), u"http://h/a.jpg", &jps, {64, 64}, &stereo));
  EXPECT_TRUE(stereo.stereo);
}

TEST_F(BitmapDecode, EmptyOrUndecodableBodiesFail) {
  DecodedImage result;
  const uint8_t text[] = "<html>not found</html>";
  EXPECT_FALSE(DecodeFetchedImage(nullptr, 0, u"http://h/a.png", nullptr, {64, 64}, &result));
  // A valid pointer with length zero must fail just as a null one does; the length decides.
  EXPECT_FALSE(DecodeFetchedImage(text, 0, u"http://h/a.png", nullptr, {64, 64}, &result));
  EXPECT_FALSE(
      DecodeFetchedImage(text, sizeof(text), u"http://h/a.png", nullptr, {64, 64}, &result));
  EXPECT_FALSE(result.buffer);
}

TEST_F(BitmapDecode, ThumbnailUrls) {
  testing_support::ScopedTempDir temp("vistrama-decode");
  ASSERT_TRUE(temp.ok());
  // The space in the name forces escaping in the URL, and the .pns extension makes the result
  // stereo.
  const std::string path = temp.File("vistrama decode pair.pns");
  {
    // The inner block closes the stream, so the whole file is written before it is decoded.
    const Bytes png = EncodePngArgb(std::vector<uint32_t>(600 * 200, 0xFF00FF00u), 600, 200);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  DecodedImage result;
  // The URL carries the space as %20, which has to be decoded again to find the file.
  const string16 escaped = Utf8ToUtf16(path).replace(Utf8ToUtf16(path).find(u' '), 1, u"%20");
  // The prefix and the file scheme are matched in any case.
  for (const string16& prefix : {string16(u"thumbnail:file://"), string16(u"THUMBNAIL:FILE://"),
                                 string16(u"Thumbnail:File://localhost")}) {
    SCOPED_TRACE(Utf16ToUtf8(prefix));
    ASSERT_TRUE(DecodeThumbnailUrl(prefix + escaped, &result));
    ASSERT_TRUE(result.buffer);
    EXPECT_EQ(result.buffer->width(), 256u);
    // 600 x 200 fitted to a width of 256 gives 200 * 256 / 600 = 85.3, cut to 85.
    EXPECT_EQ(result.buffer->height(), 85u);
    EXPECT_TRUE(result.stereo);
  }
  // Only a file URL names a local file: another scheme's path is not read.
  for (const string16& prefix : {string16(u"thumbnail:http://h"), string16(u"thumbnail:HTTP://h"),
                                 string16(u"thumbnail:resource:/x")}) {
    SCOPED_TRACE(Utf16ToUtf8(prefix));
    EXPECT_FALSE(DecodeThumbnailUrl(prefix + escaped, &result));
  }

  // A missing file fails (no network is involved: the URL is only a path).
  EXPECT_FALSE(DecodeThumbnailUrl(u"thumbnail:file:///nonexistent/vistrama/x.jpg", &result));
  // The first loop left a decoded thumbnail in this result, so failing calls must also drop the
  // old buffer.
  EXPECT_FALSE(result.buffer);
  // A prefix with nothing after it fails, and so does a file URL without the prefix.
  EXPECT_FALSE(DecodeThumbnailUrl(u"thumbnail:", &result));
  EXPECT_FALSE(DecodeThumbnailUrl(u"file:///tmp/x.jpg", &result));
}

}  // namespace
}  // namespace tesselo
