// A paragraph drawn by both text renderers, compared with a reviewed picture.
//
// The right picture, on white: "AVATAR Wave" in black serif with A and V
// tucked under each other; "Bold To" in the serif bold face; "Oblique slant"
// leaning right and "Emboldened" thicker than plain sans (both made from the
// regular sans face); "Fallback: " followed by a Hebrew alef; then a blue
// monospaced line "Run AV with alef X" underlined and struck through, its
// lines paler than the letters, with the alef in the proportional sans.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/render/ft_font.h"
#include "core/render/glyph_font.h"
#include "render/test_fonts.h"

namespace tesselo {
namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 200;

// Premultiplied source over the pixel.
void Blend(uint32_t* pixel, float r, float g, float b, float a) {
  auto channel = [](uint32_t dst, float src, float a) {
    const float v = src * 255.0f + dst * (1.0f - a);
    return static_cast<uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
  };
  const uint32_t d = *pixel;
  *pixel = channel(d >> 24, a, a) << 24 | channel((d >> 16) & 255, r, a) << 16 |
           channel((d >> 8) & 255, g, a) << 8 | channel(d & 255, b, a);
}

// Draws glyph runs the way a window does, in software: two pixels per layout
// unit, glyphs sampled from level 0 of their page.
class SoftwareRunTarget : public GlyphRunTarget {
 public:
  SoftwareRunTarget(PixelBuffer* out, TSPoint offset) : out_(out), offset_(offset) {}

  void SetColor(const TSColor& c) override { colour_ = c; }

  void FillQuad(const Quad& q) override {
    const int x0 = Px(q.v[0].x + offset_.x), x1 = Px(q.v[1].x + offset_.x);
    const int y0 = Px(std::min(q.v[0].y, q.v[2].y) + offset_.y);
    const int y1 = Px(std::max(q.v[0].y, q.v[2].y) + offset_.y);
    for (int y = std::max(y0, 0); y < std::min(y1, out_->height); ++y) {
      for (int x = std::max(x0, 0); x < std::min(x1, out_->width); ++x) {
        const float a = colour_.a;
        Blend(out_->Row(y) + x, colour_.r * a, colour_.g * a, colour_.b * a, a);
      }
    }
  }

  void DrawResource(VertexBuffer* buffer, GlyphPageBitmap* page) override {
    const GlyphQuad* quads = static_cast<const GlyphQuad*>(buffer->rects().data);
    const PixelBuffer& level = page->level(0);
    for (uint32_t i = 0; i < buffer->count(); ++i) {
      const GlyphQuad& q = quads[i];
      const int left = static_cast<int>(q.tex.c[3].u), top = static_cast<int>(q.tex.c[3].v);
      const int dx = Px(q.x + offset_.x), dy = Px(q.y + offset_.y);
      const int w = static_cast<int>(q.tex.c[2].u - q.tex.c[3].u);
      const int h = static_cast<int>(q.tex.c[0].v - q.tex.c[3].v);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const int ox = dx + x, oy = dy + y;
          if (ox < 0 || oy < 0 || ox >= out_->width || oy >= out_->height) continue;
          const float a = (level.At(left + x, top + y) >> 24) / 255.0f * colour_.a;
          Blend(out_->Row(oy) + ox, colour_.r * a, colour_.g * a, colour_.b * a, a);
        }
      }
    }
  }

 private:
  static int Px(float units) { return static_cast<int>(std::lround(units * 2)); }

  PixelBuffer* out_;
  TSPoint offset_;  // layout units
  TSColor colour_;
};

PixelBuffer DrawScene() {
  PixelBuffer text(kWidth, kHeight);
  const float black[4] = {0, 0, 0, 1};
  const TSRect clip{{0, 0}, {kWidth, kHeight}};
  auto line = [&](FtFont* font, const std::u16string& s, float y) {
    TSPoint pen{8, y};
    for (size_t i = 0; i < s.size(); ++i) {
      font->RenderChar(s[i], i + 1 < s.size() ? s[i + 1] : 0, text, clip, &pen, black);
    }
  };
  line(FtFont::Get(0, 22, 0, kFtEncodingUnicode), u"AVATAR Wave", 26);
  line(FtFont::Get(0, 22, kFtStyleBold, kFtEncodingUnicode), u"Bold To", 54);
  line(FtFont::Get(1, 22, kFtStyleItalic, kFtEncodingUnicode), u"Oblique slant", 82);
  {
    FtFont* bold = FtFont::Get(1, 22, kFtStyleBold, kFtEncodingUnicode);
    line(bold, u"Emboldened", 110);
  }
  line(FtFont::Get(0, 22, 0, kFtEncodingUnicode), u"Fallback: \u05D0", 138);

  // Widget text replaces pixels; lay it over white, then the glyph run.
  PixelBuffer out(kWidth, kHeight);
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    out.pixels[i] = 0xFFFFFFFFu;
    const uint32_t p = text.pixels[i];
    Blend(&out.pixels[i], ((p >> 16) & 255) / 255.0f, ((p >> 8) & 255) / 255.0f, (p & 255) / 255.0f,
          (p >> 24) / 255.0f);
  }
  FontSpec spec;
  spec.family = "DejaVu Sans Mono";
  spec.size = 11;
  GlyphFont* font = GlyphFont::Acquire(spec);
  EXPECT_TRUE(font);
  if (font) {
    GlyphRun run;
    const std::string s = "Run AV with alef \xD7\x90";
    font->LayoutText(s, 0, s.size(), TSPoint{4, 72}, TSColor{0.1f, 0.2f, 0.9f, 1}, true, true,
                     nullptr, &run);
    SoftwareRunTarget target(&out, TSPoint{0, 0});
    run.Draw(&target);
    font->Release();
  }
  return out;
}

bool WritePng(const PixelBuffer& b, const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = b.width;
  image.height = b.height;
  image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB words, little-endian
  return png_image_write_to_file(&image, path.c_str(), 0, b.pixels.data(), b.pitch * 4, nullptr);
}

bool ReadPng(const std::string& path, PixelBuffer* b) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  if (image.width > 4096 || image.height > 4096) {
    png_image_free(&image);
    return false;
  }
  *b = PixelBuffer(image.width, image.height);
  return png_image_finish_read(&image, nullptr, b->pixels.data(), b->pitch * 4, nullptr);
}

TEST(TextPixelTest, ParagraphMatchesTheReviewedPicture) {
  ASSERT_FALSE(test_fonts::InstallWidgetFonts().empty());
  InitTextRenderer();
  const PixelBuffer actual = DrawScene();
  const std::string reference = std::string(VISTRAMA_TEST_DATA_DIR) + "/text_paragraph.png";
  const char* tmp = std::getenv("TMPDIR");
  const std::string written =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/text_paragraph.actual.png";
  PixelBuffer expected;
  if (!ReadPng(reference, &expected)) {
    WritePng(actual, written);
    FAIL() << "no reference picture; this run's picture is " << written;
  }
  ASSERT_EQ(expected.width, actual.width);
  ASSERT_EQ(expected.height, actual.height);
  // Anti-aliasing may differ slightly between FreeType builds: allow small
  // differences per channel, and a few pixels beyond that.
  int off = 0;
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      const uint32_t a = actual.At(x, y), e = expected.At(x, y);
      int worst = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        worst = std::max(worst, std::abs(int((a >> shift) & 255) - int((e >> shift) & 255)));
      }
      off += worst > 24;
    }
  }
  if (off > actual.width * actual.height / 200) {
    WritePng(actual, written);
    FAIL() << off << " pixels differ; this run's picture is " << written;
  }
}

}  // namespace
}  // namespace tesselo
