/*
 * Checks that glyph records turn into quads with the right bounds, vertices and indices, that the
 * result can be found per window and buffer, and that it draws the expected texels. The records
 * stay in a vector, and two strided arrays describe its memory, one for rectangles and one for
 * texture corners. A VertexBuffer carries those arrays and an id assigned on demand; a
 * VertexBufferInstanceGL is what one window makes of them. The geometry and registry tests read
 * plain arrays, while the drawing tests use a GL context and read pixels back.
 */
#include "core/render/vertex_buffer.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "core/render/render_buffer_gl.h"
#include "core/render/window.h"
#include "render/fake_window.h"
#include "support/gl_test_context.h"

namespace tesselo {
namespace {

// A glyph record as the text renderer lays them out: the quad rectangle
// (x, y, w, h), then its texture corners, made here from (left, top, right,
// bottom).
struct Glyph {
  Glyph(std::array<float, 4> r, std::array<float, 4> ltrb) {
    std::copy(r.begin(), r.end(), rect);
    tex.Set(ltrb[0], ltrb[1], ltrb[2], ltrb[3]);
  }
  float rect[4];
  TexQuad tex;
};
// Both arrays use this size as their stride: 16 bytes of rectangle and 32 of texture corners.
// Padding would move later records away from where a reader expects them.
static_assert(sizeof(Glyph) == 48, "the size of a glyph record");

// Points into the vector, which must stay alive and must not reallocate while the array is in use.
// It needs at least one record because data() is dereferenced, so the empty case below passes a
// filled vector with a count of 0.
VertexAttributeArray RectArray(const std::vector<Glyph>& glyphs) {
  return {1, sizeof(Glyph), glyphs.data()->rect};
}
VertexAttributeArray TexArray(const std::vector<Glyph>& glyphs) {
  return {2, sizeof(Glyph), &glyphs.data()->tex};
}

TEST(VertexBuffer, IdAssignedOnFirstUseWithItsKind) {
  std::vector<Glyph> glyphs = {{{0, 0, 1, 1}, {0, 0, 1, 1}}};
  VertexBuffer buffer(RectArray(glyphs), TexArray(glyphs), 1, TSSize{64, 64});
  EXPECT_EQ(buffer.id(), 0u);
  // An id of 0 means none has been assigned. The first call makes one with the resource kind
  // encoded in it, and later calls return the same id.
  const uint32_t id = buffer.EnsureId();
  EXPECT_EQ(RenderResourceKindOf(id), static_cast<uint32_t>(kRenderResourceVertexBuffer));
  EXPECT_EQ(buffer.EnsureId(), id);
}

TEST(VertexBufferInstance, BoundsAndTextureQuadFromTheRecords) {
  RecordingWindow window;
  std::vector<Glyph> glyphs = {{{10, 20, 5, 10}, {0.25f, 0, 0.5f, 0.5f}},
                               {{30, 15, 5, 10}, {0.5f, 0, 0.75f, 0.5f}}};
  VertexBufferInstanceGL instance(&window, 0, RectArray(glyphs), TexArray(glyphs), 2,
                                  TSSize{64, 64});
  EXPECT_EQ(instance.kind(), static_cast<uint32_t>(kRenderResourceVertexBuffer));
  // The bounds are the union of both records: x runs from 10 to 30 + 5 = 35, and y from 15 to 20 +
  // 10 = 30, which gives 25 by 15.
  EXPECT_FLOAT_EQ(instance.bounds().origin.x, 10);
  EXPECT_FLOAT_EQ(instance.bounds().origin.y, 15);
  EXPECT_FLOAT_EQ(instance.bounds().size.w, 25);
  EXPECT_FLOAT_EQ(instance.bounds().size.h, 15);
  EXPECT_EQ(instance.bounds_quad(),
            (std::array<float, 12>{10, 30, 0, 35, 30, 0, 35, 15, 0, 10, 15, 0}));
  // k = (0.5 - 0.25) / 5 = 0.05 texture units per unit of width.
  const std::array<float, 8> expected = {0, 0.75f, 1.25f, 0.75f, 1.25f, 0, 0, 0};
  // The bounds are scaled by k in both directions: 25 x 0.05 = 1.25 across and 15 x 0.05 = 0.75
  // down. The corners run in the same order as in bounds_quad, starting with (x1, y2).
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(instance.tex_quad()[i], expected[i]) << i;
  // No GL fixture is set up here, so the upload is expected to report false and to leave the
  // arrays readable for the checks that follow.
  EXPECT_FALSE(instance.UploadAll());

  // Vertex 0 of quad 1 is its corner (x1, y2) with (left, bottom), and the
  // level k pair is scaled by 0.5^k.
  const float* v = &instance.vertices()[4 * VertexBufferInstanceGL::kFloatsPerVertex];
  EXPECT_EQ((std::array<float, 13>{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                                   v[10], v[11], v[12]}),
            (std::array<float, 13>{30, 25, 0, 0.5f, 0.5f, 0.25f, 0.25f, 0.125f, 0.125f, 0.0625f,
                                   0.0625f, 0, 0}));
  // Vertex 2 is the corner (x2, y1) with (right, top): glyphs keep their
  // height in the texture.
  const float* top_right = &instance.vertices()[6 * VertexBufferInstanceGL::kFloatsPerVertex];
  EXPECT_EQ(
      (std::array<float, 5>{top_right[0], top_right[1], top_right[2], top_right[3], top_right[4]}),
      (std::array<float, 5>{35, 15, 0, 0.75f, 0}));
  // Each quad has four vertices and six indices in the pattern 0 1 2, 3 0 2. For quad 1 the
  // pattern is shifted by 4.
  EXPECT_EQ(std::vector<uint16_t>(instance.indices().begin() + 6, instance.indices().end()),
            (std::vector<uint16_t>{4, 5, 6, 7, 4, 6}));
}

TEST(VertexBufferInstance, DegenerateRecordsGiveFiniteResults) {
  RecordingWindow window;
  // The texture scale is a division by the record's width, so a width of 0 needs its own result: a
  // texture quad of zeros instead of infinities or NaN.
  std::vector<Glyph> zero_width = {{{5, 5, 0, 10}, {0, 0, 1, 1}}};
  VertexBufferInstanceGL first(&window, 0, RectArray(zero_width), TexArray(zero_width), 1,
                               TSSize{8, 8});
  for (float value : first.tex_quad()) EXPECT_EQ(value, 0.0f);

  VertexBufferInstanceGL empty(&window, 0, RectArray(zero_width), TexArray(zero_width), 0,
                               TSSize{8, 8});
  EXPECT_EQ(empty.quad_count(), 0u);
  EXPECT_FLOAT_EQ(empty.bounds().size.w, 0);

  // More quads than 16-bit indices can address are cut at the limit.
  std::vector<Glyph> many(VertexBufferInstanceGL::kMaxQuads + 1, Glyph{{0, 0, 1, 1}, {0, 0, 1, 1}});
  VertexBufferInstanceGL capped(&window, 0, RectArray(many), TexArray(many),
                                static_cast<uint32_t>(many.size()), TSSize{8, 8});
  EXPECT_EQ(capped.quad_count(), VertexBufferInstanceGL::kMaxQuads);
  // The last index of quad q is 4q + 2, so 65534 belongs to quad 16383, the last one whose four
  // vertices fit in 16 bits. The extra record is dropped, not wrapped round to vertex 0.
  EXPECT_EQ(capped.indices().back(), 65535 - 1);
}

TEST(VertexBufferInstance, LivesInTheRegistryUntilItsBufferOrWindowGoes) {
  RenderResourceRegistry* registry = RenderResourceRegistry::Instance();
  RecordingWindow window_a;
  RecordingWindow window_b;
  std::vector<Glyph> glyphs = {{{0, 0, 1, 1}, {0, 0, 1, 1}}};
  auto buffer =
      std::make_unique<VertexBuffer>(RectArray(glyphs), TexArray(glyphs), 1, TSSize{8, 8});
  const uint32_t id = buffer->EnsureId();
  // Nothing in this test deletes the two instances. Constructing them is enough for the registry
  // to find them by window and buffer, so the id must be assigned first. The pointer kept here is
  // compared before window A is released and not used afterwards.
  auto* in_a = new VertexBufferInstanceGL(&window_a, id, buffer->rects(), buffer->tex_rects(),
                                          buffer->count(), buffer->size());
  new VertexBufferInstanceGL(&window_b, id, buffer->rects(), buffer->tex_rects(), buffer->count(),
                             buffer->size());
  EXPECT_EQ(registry->FindInstance(&window_a, *buffer), in_a);
  registry->ReleaseWindow(&window_a);
  EXPECT_EQ(registry->FindInstance(&window_a, *buffer), nullptr);
  EXPECT_NE(registry->FindInstance(&window_b, *buffer), nullptr);
  buffer.reset();  // takes window B's instance with it
  // The id was copied earlier, so the registry can still be asked about it once the buffer is
  // gone.
  EXPECT_EQ(registry->InstanceCount(id), 0u);
}

class VertexBufferDrawTest : public testing_support::GlContextTest {
 protected:
  void SetUp() override {
    GlContextTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // checked here before any GL call is made.
    if (IsSkipped() || HasFatalFailure()) return;
    target_ = RenderBufferGL::Create(8, 8, false);
    ASSERT_NE(target_, nullptr);
    // 2x2 texture: bottom row red, green; top row blue, white.
    const uint32_t texels[4] = {Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 255), Rgba(0, 0, 255, 255),
                                Rgba(255, 255, 255, 255)};
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Nearest filtering keeps each texel's colour exact. It also matters for completeness: the
    // default minifying filter expects mipmaps, and this texture has just level 0.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  }

  // gtest calls this even when SetUp stopped early, hence the check for 0. The GL objects have to
  // go before the base class takes the context down.
  void TearDown() override {
    if (texture_) glDeleteTextures(1, &texture_);
    target_.reset();
    GlContextTest::TearDown();
  }

  // Draws the instance at level into the 8x8 target, one unit a pixel.
  std::vector<uint32_t> Draw(const VertexBufferInstanceGL& instance, int level) {
    // The pixels must be read before End, while the target is still the one being drawn to.
    // Blending is off and the texture replaces the vertex colour, so texels arrive unchanged and
    // can be compared exactly.
    target_->Begin();
    glViewport(0, 0, 8, 8);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 8, 0, 8, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    instance.Draw(level);
    glDisable(GL_TEXTURE_2D);
    std::vector<uint32_t> pixels = ReadPixels(8, 8);
    target_->End();
    return pixels;
  }

  std::unique_ptr<RenderBufferGL> target_;
  GLuint texture_ = 0;
  RecordingWindow window_;
};

TEST_F(VertexBufferDrawTest, QuadsDrawTheirTextureRectangles) {
  // Two glyphs side by side, each showing one column of the texture.
  std::vector<Glyph> glyphs = {{{0, 0, 4, 8}, {0, 0, 0.5f, 1}}, {{4, 0, 4, 8}, {0.5f, 0, 1, 1}}};
  VertexBufferInstanceGL instance(&window_, 0, RectArray(glyphs), TexArray(glyphs), 2,
                                  TSSize{2, 2});
  const std::vector<uint32_t> pixels = Draw(instance, 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      uint32_t expected;
      // The rectangle's y = 0 edge carries v = 0, so pixel rows 0 to 3 show the first texture row,
      // red and green.
      if (y < 4) {
        expected = x < 4 ? Rgba(255, 0, 0, 255) : Rgba(0, 255, 0, 255);
      } else {
        expected = x < 4 ? Rgba(0, 0, 255, 255) : Rgba(255, 255, 255, 255);
      }
      EXPECT_EQ(pixels[y * 8 + x], expected) << std::hex << pixels[y * 8 + x];
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VertexBufferDrawTest, HigherLevelsUseScaledCoordinates) {
  std::vector<Glyph> glyphs = {{{0, 0, 8, 8}, {0, 0, 1, 1}}};
  // At level 1 the outermost pixel centre, 7.5 / 8, is halved to about 0.47. That stays under 0.5,
  // where the second texel begins.
  VertexBufferInstanceGL instance(&window_, 0, RectArray(glyphs), TexArray(glyphs), 1,
                                  TSSize{2, 2});
  // Level 1 halves the coordinates: the whole quad samples the first texel.
  for (uint32_t pixel : Draw(instance, 1)) ASSERT_EQ(pixel, Rgba(255, 0, 0, 255));
  // After a release the arrays can be rebuilt and drawn again.
  instance.ReleaseGpu(false);
  instance.Restore();
  const std::vector<uint32_t> pixels = Draw(instance, 0);
  EXPECT_EQ(pixels[0], Rgba(255, 0, 0, 255));
  // Pixel 63 is the corner at (7, 7). White there shows that level 0 spans the whole texture again
  // after the rebuild.
  EXPECT_EQ(pixels[63], Rgba(255, 255, 255, 255));
}

}  // namespace
}  // namespace tesselo
