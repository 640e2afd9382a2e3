#include "core/ui/uiparts/uiparts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/foundation/config_settings.h"
#include "core/foundation/utf.h"
#include "core/render/quad.h"
#include "core/render/ui_part.h"
#include "core/ui/image_layer.h"
#include "render/fake_window.h"
#include "support/scoped_atlas_lookup.h"
#include "support/test_images.h"
#include "support/test_preferences.h"
#include "ui/atlas_fixture.h"

namespace tesselo {
namespace {

// A 40 by 24 image in four colours, enough for any coordinates below.
std::string AtlasImage() {
  const test_images::Bytes png = test_images::EncodePngArgb(
      test_images::Quadrants(40, 24, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF), 40, 24);
  return std::string(png.begin(), png.end());
}

std::string Record(const std::string& name, const std::string& rest = "") {
  return "uiparts_records { name: \"" + name + "\" " + rest + " }\n";
}

bool IsEmpty(const UIPart& part) { return part == UIPart(); }

class UIPartsTest : public testing_support::AtlasTest {
 protected:
  // The lookup the process atlas's Load installs goes when the test ends.
  testing_support::ScopedAtlasLookup lookup_{GetUIPartAtlasLookup()};

  // A fresh atlas over the list `text` in the fixture's resource folder.
  bool LoadList(const std::string& text, UIParts* parts) {
    WriteResource("uiparts.tpb", text);
    return parts->Load();
  }
};

TEST_F(UIPartsTest, FirstEqualNameWinsAndNamesMatchByteForByte) {
  WriteResource("uiparts.png", AtlasImage());
  UIParts parts;
  ASSERT_TRUE(LoadList(Record("ln.bg",
                              "tc { llx: 0 lly: 12 lrx: 20 lry: 12 urx: 20 ury: 0 ulx: 0 uly: 0 }"
                              " size { w: 20 h: 12 }") +
                           Record("ln.bg", "size { w: 99 h: 99 }") + Record("ln.bg.dn extra"),
                       &parts));
  const UIPart first = parts.Lookup("ln.bg");
  ASSERT_TRUE(first.bitmap);
  EXPECT_EQ(first.size, (TSSize{20, 12}));
  TexQuad expected;
  expected.Set(0, 0, 20, 12);
  EXPECT_TRUE(TexQuad::Equals(first.tex, expected));
  EXPECT_FALSE(first.transpose);

  for (const char* miss : {"LN.BG", "Ln.bg", "ln.bg ", " ln.bg", "ln.b", "ln.bg.dn", ""}) {
    SCOPED_TRACE(miss);
    EXPECT_TRUE(IsEmpty(parts.Lookup(miss)));
  }
  EXPECT_TRUE(IsEmpty(parts.Lookup(nullptr)));
}

TEST_F(UIPartsTest, RecordWithoutCornersOrSizeGivesZerosAndStillTheImage) {
  WriteResource("uiparts.png", AtlasImage());
  UIParts parts;
  ASSERT_TRUE(
      LoadList(Record("bare") + Record("sized", "size { w: 5 h: 6 } transpose: true"), &parts));
  const UIPart bare = parts.Lookup("bare");
  EXPECT_TRUE(bare.bitmap);
  EXPECT_TRUE(TexQuad::Equals(bare.tex, TexQuad()));
  EXPECT_EQ(bare.size, (TSSize{0, 0}));
  const UIPart sized = parts.Lookup("sized");
  EXPECT_EQ(sized.bitmap, bare.bitmap);
  EXPECT_TRUE(TexQuad::Equals(sized.tex, TexQuad()));
  EXPECT_EQ(sized.size, (TSSize{5, 6}));
  EXPECT_TRUE(sized.transpose);
}

TEST_F(UIPartsTest, PathIsTheSettingWhollyElseTheResourceFolder) {
  EXPECT_EQ(UIParts().path(), Utf8ToUtf16(temp_.path()) + u"/uiparts.tpb");

  WriteResource("elsewhere.list", Record("from.setting", "size { w: 3 h: 4 }"));
  WriteResource("uiparts.tpb", Record("from.default"));
  const string16 setting = Utf8ToUtf16(temp_.File("elsewhere.list"));
  ConfigSettings::Instance()->Set(u"UIParts", u"File", setting);
  UIParts parts;
  EXPECT_EQ(parts.path(), setting);
  ASSERT_TRUE(parts.Load());
  EXPECT_EQ(parts.Lookup("from.setting").size, (TSSize{3, 4}));
  EXPECT_TRUE(IsEmpty(parts.Lookup("from.default")));

  // A relative setting is not put under the resource folder.
  ConfigSettings::Instance()->Set(u"UIParts", u"File", u"uiparts.tpb");
  EXPECT_EQ(UIParts().path(), u"uiparts.tpb");
}

TEST_F(UIPartsTest, MissingOrEmptyListGivesEmptyPartsAndZeroSizedLayers) {
  testing_support::TestPreferenceGroup();
  WriteResource("uiparts.png", AtlasImage());
  UIParts never_loaded;
  EXPECT_TRUE(IsEmpty(never_loaded.Lookup("ln.bg")));

  UIParts missing;
  EXPECT_FALSE(missing.Load());
  EXPECT_TRUE(IsEmpty(missing.Lookup("ln.bg")));

  UIParts empty;
  EXPECT_FALSE(LoadList("", &empty));
  const UIPart part = empty.Lookup("ln.bg");
  EXPECT_TRUE(IsEmpty(part));
  ImageLayer layer(part);
  EXPECT_EQ(layer.GetBounds(), (TSRect{{0, 0}, {0, 0}}));
}

// Hostile lists: Load answers, what was read before a fault stays, nothing
// crashes, and a layer of any part found draws without trouble.
TEST_F(UIPartsTest, IllFormedListsDegrade) {
  testing_support::TestPreferenceGroup();
  WriteResource("uiparts.png", AtlasImage());
  const std::string good = Record("a", "size { w: 4 h: 4 }");
  struct Case {
    const char* name;
    std::string text;
    bool loads;
    const char* found;  // a name that must be found afterwards, or null
  };
  const Case cases[] = {
      {"truncated in a record", good + "uiparts_records { name: \"b\" size { w:", false, "a"},
      {"broken half way", good + "uiparts_records { name: \"b\" } }}} " + Record("c"), false, "b"},
      {"unknown field", good + "uiparts_records { colour: 3 }", false, "a"},
      {"binary bytes", std::string("\x0a\x05\x0a\x03\xff\x00\x01", 7), false, nullptr},
      {"only blanks", "   \n\t", true, nullptr},
      {"name not UTF-8", Record("\\377\\376bad") + good, true,
       "\xff\xfe"
       "bad"},
      {"absurd corners and sizes",
       Record("huge",
              "tc { llx: 1e30 lly: -1e30 lrx: inf lry: -inf urx: nan ury: 3e38 ulx: -0 "
              "uly: 1e-45 } size { w: 1e30 h: -7 }"),
       true, "huge"},
      {"name of a million bytes", Record(std::string(1 << 20, 'n')) + good, true, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UIParts parts;
    EXPECT_EQ(LoadList(c.text, &parts), c.loads);
    if (c.found) {
      const UIPart part = parts.Lookup(c.found);
      EXPECT_TRUE(part.bitmap);
      ImageLayer layer(part);
      RecordingWindow window;
      window.SetRootLayer(&layer);
      window.Render();
      window.SetRootLayer(nullptr);
    }
    EXPECT_TRUE(IsEmpty(parts.Lookup("not.there")));
  }
}

TEST_F(UIPartsTest, ImageDecodedOnceAndAFailureRemembered) {
  WriteResource("uiparts.png", AtlasImage());
  UIParts parts;
  ASSERT_TRUE(LoadList(Record("a", "size { w: 2 h: 2 }") + Record("b"), &parts));
  const UIPart a = parts.Lookup("a");
  ASSERT_TRUE(a.bitmap);
  EXPECT_EQ(a.bitmap->size(), (TSSize{40, 24}));
  ASSERT_EQ(std::remove(temp_.File("uiparts.png").c_str()), 0);
  EXPECT_EQ(parts.Lookup("b").bitmap, a.bitmap);  // decoded once, kept

  for (const char* image : {"", "\x89PNG\r\n\x1a\n garbage"}) {
    SCOPED_TRACE(*image ? "undecodable" : "missing");
    BitmapManager::ForgetResourcesForTesting();
    if (*image) WriteResource("uiparts.png", image);
    const UIPart without = parts.Lookup("a");
    EXPECT_FALSE(without.bitmap);
    EXPECT_EQ(without.size, (TSSize{2, 2}));
    // The failure is remembered: a good image arriving later is not read.
    WriteResource("uiparts.png", AtlasImage());
    EXPECT_FALSE(parts.Lookup("a").bitmap);
    ASSERT_EQ(std::remove(temp_.File("uiparts.png").c_str()), 0);
  }
}

// Stored transposed at texels x 10..22, y 2..10: on screen 8 wide, 12 high.
TEST_F(UIPartsTest, TransposedPartIsUprightWholeAndSlicedAlongScreenAxes) {
  testing_support::TestPreferenceGroup();
  WriteResource("uiparts.png", AtlasImage());
  UIParts parts;
  ASSERT_TRUE(LoadList(Record("t",
                              "tc { llx: 22 lly: 2 lrx: 22 lry: 10 urx: 10 ury: 10 ulx: 10 "
                              "uly: 2 } size { w: 8 h: 12 } transpose: true"),
                       &parts));
  const UIPart part = parts.Lookup("t");
  ASSERT_TRUE(part.transpose);

  // Whole: the record's corners go onto the layer's corners as they are.
  ImageLayer layer(part);
  EXPECT_EQ(layer.GetBounds(), (TSRect{{0, 0}, {8, 12}}));
  RecordingWindow window;
  window.SetRootLayer(&layer);
  window.Render();
  window.SetRootLayer(nullptr);
  ASSERT_EQ(window.calls.size(), 1u);
  EXPECT_TRUE(TexQuad::Equals(window.calls[0].coords, part.tex));

  // Sliced with insets left 1, top 2, right 3, bottom 4 on screen: the
  // top-left corner piece is 1 texel along the screen's x (the image's y)
  // and 2 along the screen's y (the image's x).
  const NinePartImage nine(part, 1, 2, 3, 4);
  const TexQuad& top_left = nine.pieces[NinePartImage::kTopLeft];
  EXPECT_EQ(top_left.c[3].u, 10);  // upper-left corner at the part's origin
  EXPECT_EQ(top_left.c[3].v, 2);
  EXPECT_EQ(top_left.c[2].v - top_left.c[3].v, 1);  // screen x: image y
  EXPECT_EQ(top_left.c[0].u - top_left.c[3].u, 2);  // screen y: image x
  const TexQuad& bottom_right = nine.pieces[NinePartImage::kBottomRight];
  EXPECT_EQ(bottom_right.c[1].u, 22);
  EXPECT_EQ(bottom_right.c[1].v, 10);
  EXPECT_EQ(bottom_right.c[1].v - bottom_right.c[0].v, 3);
  EXPECT_EQ(bottom_right.c[1].u - bottom_right.c[2].u, 4);
}

// The process atlas behind UIPart's name constructor and "uiparts:" URLs,
// over the atlas the build drew. Other tests of the program may have made and
// loaded it already (over the same folder), so the state before the load is
// that of an atlas of the test's own.
TEST_F(UIPartsTest, ProcessAtlasServesNamesAndUrls) {
  UseResourceFolder(VISTRAMA_RESOURCE_DIR);
  const UIParts unloaded;
  EXPECT_TRUE(IsEmpty(unloaded.Lookup("ln.play")));
  UIParts* atlas = UIParts::Instance();
  EXPECT_EQ(atlas, UIParts::Instance());
  EXPECT_EQ(atlas->path(), Utf8ToUtf16(VISTRAMA_RESOURCE_DIR) + u"/uiparts.tpb");
  ASSERT_TRUE(atlas->Load());
  const UIPart play = atlas->Lookup("ln.play");
  ASSERT_TRUE(play.bitmap);
  EXPECT_EQ(UIPart(std::string("ln.play")), play);
  EXPECT_EQ(UIPart::FromUrl(u"uiparts:ln.play"), play);
  EXPECT_EQ(UIPart::Load(u"UIPARTS:ln.play", TSSize{1, 1}), play);
  EXPECT_TRUE(IsEmpty(UIPart(std::string("ln.Play"))));
  // Sliced images of a part of the atlas carry its image.
  EXPECT_EQ(NinePartImage(UIPart(std::string("panel.bg.popup")), 8, 8, -1, -1).bitmap, play.bitmap);
  EXPECT_EQ(ThreePartImage(UIPart(std::string("un.bg")), false, 4).bitmap, play.bitmap);
  // Loading another atlas takes nothing over; loading the process atlas
  // takes the name constructor back from a lookup installed since.
  UIParts own;
  ASSERT_TRUE(own.Load());
  EXPECT_EQ(UIPart(std::string("ln.play")), play);
  SetUIPartAtlasLookup([](const std::string&, UIPart*) { return false; });
  EXPECT_TRUE(IsEmpty(UIPart(std::string("ln.play"))));
  ASSERT_TRUE(atlas->Load());
  EXPECT_EQ(UIPart(std::string("ln.play")), play);
}

}  // namespace
}  // namespace tesselo
