/*
 * Covers colour packing, power-of-two rounding, and pixel buffers that own their memory or lie
 * over someone else's. A buffer has a visible size and an allocated size, and the allocated width
 * is the stride between rows; most mistakes here come from mixing up the two. Test pixels
 * therefore encode their own position, so a wrong stride shows as a wrong value. The last test
 * passes a borrowed view to a bitmap and checks that the pixels were copied.
 */
#include "core/render/bitmap_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/render/bitmap.h"

namespace tesselo {
namespace {

// The packed order is alpha, red, green, blue from the top byte down. Each channel is clamped to
// 0..1, scaled by 255 and cut off, not rounded: 0.999 gives 254.7 and so FE.
TEST(BitmapBuffer, PackColorTruncatesAndClamps) {
  struct Case {
    float r, g, b, a;
    uint32_t expected;
  };
  const Case cases[] = {
      {1.0f, 0.5f, 0.0f, 1.0f, 0xFFFF7F00u},  // 127.5 truncates to 127.
      {2.0f, -1.0f, 0.999f, 0.5f, 0x7FFF00FEu}, {0.0f, 0.0f, 0.0f, 0.0f, 0x00000000u},
      {1.5f, 1.0f, 1.0f, 7.0f, 0xFFFFFFFFu},    {-0.001f, 0.2f, 0.4f, -3.0f, 0x00003366u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b << " " << c.a);
    EXPECT_EQ(PackColor(c.r, c.g, c.b, c.a), c.expected);
  }
}

// Zero stays zero and exact powers are kept. Above 2^31 the next power does not fit in 32 bits,
// and the result is 0.
TEST(BitmapBuffer, NextPowerOfTwo) {
  const uint32_t cases[][2] = {{0, 0},
                               {1, 1},
                               {2, 2},
                               {3, 4},
                               {60, 64},
                               {64, 64},
                               {100, 128},
                               {1025, 2048},
                               {1u << 31, 1u << 31},
                               {(1u << 31) + 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]);
  }
}

// Each side is rounded on its own: with the setting on, 0 x 5 is allocated as 0 x 8, which holds
// no pixels, so the pointer must be null.
TEST(BitmapBuffer, CreateBitmapBufferFollowsThePowerOfTwoSetting) {
  struct Case {
    int setting;
    uint32_t w, h, allocatedW, allocatedH;
  };
  const Case cases[] = {
      {1, 100, 60, 128, 64}, {1, 64, 1, 64, 1}, {0, 100, 60, 100, 60},
      {1, 0, 5, 0, 8},       {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setting << ": " << c.w << " x " << c.h);
    SetBitmapPowerOfTwo(c.setting);
    BitmapBufferPtr buffer = CreateBitmapBuffer(c.w, c.h);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->width(), c.w);
    EXPECT_EQ(buffer->height(), c.h);
    EXPECT_EQ(buffer->allocated_width(), c.allocatedW);
    EXPECT_EQ(buffer->allocated_height(), c.allocatedH);
    EXPECT_TRUE(buffer->owns());
    // The whole allocation is writable (ASan checks the last pixel).
    if (c.allocatedW * c.allocatedH > 0) {
      buffer->row(c.allocatedH - 1)[c.allocatedW - 1] = 1;
    } else {
      EXPECT_EQ(buffer->pixels(), nullptr);
    }
  }
  // The setting is shared state that outlasts this test, so rounding is switched off again for the
  // tests that follow.
  SetBitmapPowerOfTwo(0);
}

TEST(BitmapBuffer, CopyPixelsBlockAndRowByRow) {
  // Source 3 x 2 with a padded stride of 5.
  BitmapBufferBase<int> source(3, 2, 5, 3);
  for (uint32_t y = 0; y < 3; ++y) {
    // The padding columns are filled as well. A copy that ignored the strides would put 4, from
    // the end of row 0, where row 1 should start with 10.
    for (uint32_t x = 0; x < 5; ++x) source.row(y)[x] = static_cast<int>(10 * y + x);
  }
  BitmapPower2Buffer padded(3, 2);  // Stride 4.
  CopyPixels(&padded, source);
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(padded.row(y)[x], static_cast<int>(10 * y + x));
  }

  // Equal unpadded widths: one block.
  BitmapBufferBase<int> a(4, 2);
  for (int i = 0; i < 8; ++i) a.pixels()[i] = i;
  BitmapBufferBase<int> b(4, 2);
  CopyPixels(&b, a);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b.pixels()[i], i);

  // A smaller destination takes the top-left part.
  BitmapBufferBase<int> small(2, 1);
  CopyPixels(&small, source);
  EXPECT_EQ(small.row(0)[0], 0);
  EXPECT_EQ(small.row(0)[1], 1);
}

// The view goes out of scope before the vector does, so a destructor that freed the memory would
// show up.
TEST(BitmapBuffer, UnmanagedBufferLeavesItsMemoryAlone) {
  std::vector<int> memory(16, 7);
  {
    UnmanagedBuffer buffer(memory.data(), 3, 3, 4, 4);
    EXPECT_FALSE(buffer.owns());
    EXPECT_EQ(buffer.row(1), memory.data() + 4);
    // With a stride of 4 this is element 2 * 4 + 2 = 10 of the vector.
    buffer.row(2)[2] = 9;
  }
  EXPECT_EQ(memory[10], 9);  // Still ours, not freed.
}

TEST(BitmapBuffer, UnmanagedBufferOverFramePixelsOrItsOwn) {
  struct Case {
    const char* name;
    bool borrowed;
    uint32_t width, height, allocated_width;
    uint32_t stride;  // allocated_width() as it comes out
  };
  // A null pointer makes the buffer allocate its own pixels. A requested stride of 2 for a width
  // of 4 is raised to 4, since a row must hold its visible pixels.
  const Case cases[] = {
      {"borrowed, packed rows", true, 4, 3, 4, 4},
      {"borrowed, wider rows", true, 3, 3, 5, 5},
      {"its own", false, 4, 3, 6, 6},
      {"its own, stride below the width", false, 4, 3, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sized by the resulting stride, so the borrowed rows have room for the write to the last
    // pixel below.
    std::vector<int> memory(c.stride * c.height, 5);
    UnmanagedBuffer buffer(c.width, c.height, c.allocated_width,
                           c.borrowed ? memory.data() : nullptr);
    EXPECT_EQ(buffer.width(), c.width);
    EXPECT_EQ(buffer.height(), c.height);
    EXPECT_EQ(buffer.allocated_width(), c.stride);
    EXPECT_EQ(buffer.allocated_height(), c.height);
    EXPECT_EQ(buffer.owns(), !c.borrowed);
    ASSERT_NE(buffer.pixels(), nullptr);
    EXPECT_EQ(buffer.pixels() == memory.data(), c.borrowed);
    // Every claimed pixel is there (the sanitizer checks the last).
    buffer.row(c.height - 1)[c.stride - 1] = 8;
  }
  // An empty one of its own holds nothing and owns nothing.
  UnmanagedBuffer empty(0, 0, 0, nullptr);
  EXPECT_EQ(empty.pixels(), nullptr);
  EXPECT_FALSE(empty.owns());
}

// The bitmap copies a frame straight out of the memory the view is over.
TEST(BitmapBuffer, BitmapUpdatesFromAnUnmanagedView) {
  BitmapManager::Create();
  std::vector<int> frame(6 * 4);
  // An opaque alpha plus the index gives each pixel a different value, so a shifted copy cannot
  // pass.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<int>(0xFF000000u | i);
  const BitmapBufferPtr view = std::make_shared<UnmanagedBuffer>(6, 4, 6, frame.data());
  BitmapPtr bitmap = Bitmap::CreateBlank(TSSize{6, 4}, Bitmap::kBitmapKeepPixels);
  ASSERT_NE(bitmap, nullptr);
  bitmap->UpdatePixels(view);
  const BitmapBufferPtr level = bitmap->GetLevelBuffer(0);
  ASSERT_NE(level, nullptr);
  // A different address shows that the level has pixels of its own and not the caller's memory.
  EXPECT_NE(level->pixels(), frame.data());
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(level->row(y)[x], frame[y * 6 + x]);
  }
}

}  // namespace
}  // namespace tesselo
