/*
 * Tests the arithmetic that picks image sizes: scaling into a box, the largest decode size, and
 * the thumbnail size with its preference and its automatic rule. The inputs of the last two are
 * process-wide: installed screens, a texture limit, memory figures and a preference reader. The
 * fixture sets them for a test and puts them back afterwards. The integer parser is tested on its
 * own at the end.
 */
#include "core/render/image_size.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/proto/FargroveInterface.pb.h"
#include "core/render/screen.h"
#include "core/render/system_info.h"

namespace tesselo {
namespace {

TEST(ImageSize, ScaleToFit) {
  struct Case {
    TSSize size, box;
    bool fill;
    float maxScale;
    TSSize expected;
  };
  // For 400 x 200 in 100 x 100 the ratios are 0.25 and 0.5. Fitting takes the smaller and gives
  // 100 x 50; filling takes the larger and gives 200 x 100. maxScale then caps the factor: 50 x 50
  // could double, but stays as it is at 1 and reaches 100 x 100 at 4.
  const Case cases[] = {
      {{400, 200}, {100, 100}, false, 1.0f, {100, 50}},
      {{400, 200}, {100, 100}, true, 1.0f, {200, 100}},
      {{50, 50}, {100, 100}, false, 1.0f, {50, 50}},
      {{50, 50}, {100, 100}, false, 4.0f, {100, 100}},
      {{1000, 1000}, {256, 256}, false, 1.0f, {256, 256}},
      {{256, 256}, {2048, 1600}, false, 1.0f, {256, 256}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.w << "x" << c.size.h << " in " << c.box.w << "x"
                                    << c.box.h << (c.fill ? " fill" : ""));
    const TSSize result = ScaleToFit(c.size, c.box, c.fill, c.maxScale);
    EXPECT_FLOAT_EQ(result.w, c.expected.w);
    EXPECT_FLOAT_EQ(result.h, c.expected.h);
  }
}

class ImageSizeWithScreen : public testing::Test {
 protected:
  void SetScreen(float w, float h) { screens_.Set({FixedScreen(TSRect{{0, 0}, {w, h}}, 24)}, 0); }
  // A negative amount clears the field, which stands for unknown and is not the same as a stored
  // zero.
  void SetMemory(int ram_kb, int vram_kb) {
    auto* arch = SystemInfo::Instance()->mutable_system_arch_info();
    auto* renderer = SystemInfo::Instance()->mutable_renderer_info();
    if (ram_kb < 0)
      arch->clear_system_physical_ram_kb();
    else
      arch->set_system_physical_ram_kb(ram_kb);
    if (vram_kb < 0)
      renderer->clear_graphics_memory_kb();
    else
      renderer->set_graphics_memory_kb(vram_kb);
  }
  void TearDown() override {
    // The decode size test relies on this value, as its first check expects a width of 2048
    // without setting a limit.
    SetMaxTextureSize(2048);
    SetImagePreferenceReader(nullptr);
    SetMemory(-1, -1);
  }

  FixedScreens screens_;
  Screens::ScopedInstall screensInstalled_{&screens_};
};

TEST_F(ImageSizeWithScreen, MaxDecodeSizeIsTheScreenWithinTheTextureLimit) {
  SetScreen(2560, 1600);
  // Each side is capped by itself: 2560 is cut to 2048 while 1600 stays. Proportions are not kept,
  // as the 1024 limit below turns the same screen into a square.
  EXPECT_TRUE(GetMaxDecodeSize() == (TSSize{2048, 1600}));
  SetMaxTextureSize(4096);
  EXPECT_TRUE(GetMaxDecodeSize() == (TSSize{2560, 1600}));
  SetMaxTextureSize(1024);
  EXPECT_TRUE(GetMaxDecodeSize() == (TSSize{1024, 1024}));
}

// ReadTestPreference is a free function and reaches the running test's map through this pointer,
// which must be set before the reader is called.
std::map<std::u16string, std::u16string>* g_preferences = nullptr;

bool ReadTestPreference(const string16& key, string16* value) {
  auto it = g_preferences->find(std::u16string(key.begin(), key.end()));
  if (it == g_preferences->end()) return false;
  value->assign(it->second.begin(), it->second.end());
  return true;
}

TEST_F(ImageSizeWithScreen, ThumbnailSizeFromPreferenceOrTheAutoRule) {
  std::map<std::u16string, std::u16string> preferences;
  g_preferences = &preferences;
  SetImagePreferenceReader(&ReadTestPreference);
  const std::u16string key = u"com.vistrama.gfx.maxthumbnailsize";
  SetScreen(1280, 800);
  // With this screen and memory the automatic rule gives 256, so in the table 256 means that the
  // preference was not used.
  SetMemory(2 * 1048576, 256 * 1024);
  struct Case {
    const char16_t* value;  // Null: no preference stored.
    float expected;
  };
  // 2 is the smallest number accepted here; 0, 1 and -50 fall back to the rule. The whole text has
  // to be a number, so 300px is refused and not read as 300.
  const Case cases[] = {
      {u"300", 300}, {u"2", 2},     {u"auto", 256},  {u"0", 256}, {u"1", 256},
      {u"-50", 256}, {u"big", 256}, {u"300px", 256}, {u"", 256},  {nullptr, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value
                     ? std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value))
                     : std::string("(none)"));
    preferences.clear();
    if (c.value) preferences[key] = c.value;
    EXPECT_TRUE(GetMaxThumbnailSize() == (TSSize{c.expected, c.expected}));
  }
  // The map is local to this test, so the pointer is dropped before the map goes; TearDown then
  // removes the reader.
  g_preferences = nullptr;
}

TEST_F(ImageSizeWithScreen, AutoThumbnailSizeRule) {
  struct Case {
    const char* name;
    float screenW, screenH;
    int ramKb, vramKb;  // -1: unknown.
    float expected;
  };
  // The rows sit on both sides of each limit: 1048575 KB of memory gives 128 and 1048576 gives
  // 256, and graphics memory turns between 65535 and 65536 KB. Unknown amounts do not lower the
  // size. No preference reader is installed here, so the rule alone decides.
  const Case cases[] = {
      {"1024 x 768 screen", 1024, 768, 2 * 1048576, 256 * 1024, 128},
      {"1280 x 800, 2 GB, 256 MB", 1280, 800, 2 * 1048576, 256 * 1024, 256},
      {"memory unknown", 1280, 800, -1, -1, 256},
      {"below 1 GB of memory", 1280, 800, 1048575, 256 * 1024, 128},
      {"exactly 1 GB", 1280, 800, 1048576, 65536, 256},
      {"below 64 MB of graphics memory", 1920, 1200, 4 * 1048576, 65535, 128},
      {"769 rows", 1366, 769, -1, -1, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetScreen(c.screenW, c.screenH);
    SetMemory(c.ramKb, c.vramKb);
    EXPECT_TRUE(GetMaxThumbnailSize() == (TSSize{c.expected, c.expected}));
  }
}

TEST(ImageSize, StringToInt) {
  struct Case {
    const char16_t* text;
    bool ok;
    int value;
  };
  // Leading spaces and trailing letters are refused. 2147483647 is the largest 32-bit int and is
  // accepted, while 99999999999 does not fit and fails.
  const Case cases[] = {
      {u"300", true, 300}, {u"-7", true, -7},          {u"0", true, 0},
      {u"", false, 0},     {u"12a", false, 0},         {u" 5", false, 0},
      {u"auto", false, 0}, {u"99999999999", false, 0}, {u"2147483647", true, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << (c.ok ? " ok" : " bad"));
    int out = 42;
    EXPECT_EQ(StringToInt(c.text, &out), c.ok);
    // 42 marks an untouched output: a failed parse must leave the caller's value alone.
    EXPECT_EQ(out, c.ok ? c.value : 42);
  }
}

}  // namespace
}  // namespace tesselo
