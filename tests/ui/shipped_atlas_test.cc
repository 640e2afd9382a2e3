// The art the build draws: every part the engine asks for by name is in the
// list and lies inside the image; the other generated images decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/render/ui_part.h"
#include "core/ui/uiparts/uiparts.h"
#include "platform/linux/png_file.h"
#include "ui/atlas_fixture.h"

namespace tesselo {
namespace {

// The names the engine passes to UIPart, the working indicator's frames and
// the photo library's row icons.
const char* const kEngineNames[] = {
    "ab.enable", "ab.enable.dn", "ab.feedback", "ab.feedback.dn", "ab.share", "ab.share.dn",
    "ab.website", "ab.website.dn", "button.down", "button.up", "cell.glow", "cell.shadow",
    "checkbox", "checkbox.checked", "field.innershadow", "focus.border", "icon.close",
    "icon.close.dn", "icon.loading", "icon.loggedin", "icon.notfound", "icon.search",
    "icon.sentmail", "icon.servererr", "listview.sel.bg", "ln.bg", "ln.detail.bg", "ln.detail.fs",
    "ln.detail.fs.dn", "ln.detail.tab", "ln.detail.tab.dn", "ln.help", "ln.help.dn", "ln.login",
    "ln.login.dn", "ln.logo", "ln.logo.dn", "ln.logout", "ln.logout.dn", "ln.mode.wall",
    "ln.mode.wall.dn", "ln.next", "ln.next.dn", "ln.pageskip", "ln.pageskip.dn", "ln.pause",
    "ln.pause.dn", "ln.play", "ln.play.dn", "ln.prefs", "ln.prefs.dn", "ln.prev", "ln.prev.dn",
    "ln.scroll.left", "ln.scroll.left.dn", "ln.scroll.nub", "ln.sep", "ln.shadow", "ln.slideshow",
    "ln.slideshow.dn", "ln.wall.fs", "ln.wall.fs.dn", "ln.wall.tab", "ln.wall.tab.dn",
    "login.vistramalogo", "login.logo", "login.textfield.bg", "mail.thread.preview.border",
    "media.remove.x", "msg.recipient.bg", "msg.recipient.bg.hover", "msg.recipient.x",
    "panel.bg.popup", "panel.bg.window", "panel.divider", "panel.resize", "panel.scroll.bar",
    "panel.scroll.up", "panel.scroll.up.dn", "pb.mini.l", "pb.mini.l.on", "pb.mini.m",
    "pb.mini.m.on", "pb.mini.r", "pb.mini.r.on", "progress.glow", "progress.left", "progress.mid",
    "search.bg", "search.lcap", "search.lcap.dn", "search.rcap", "search.x", "search.x.dn",
    "sidebar.arrow.down", "sidebar.arrow.r", "sidebar.bg", "sidebar.capsule.bg",
    "sidebar.icon.expand", "sidebar.item.drive.mac", "sidebar.item.folder",
    "sidebar.item.iphotoalbum", "sidebar.item.iphotoalbums", "sidebar.item.iphotoevent",
    "sidebar.item.iphotoevents", "sidebar.local.back", "sidebar.pin", "sidebar.pin.hover",
    "sidebar.unpin", "sidebar.sel.bottom", "sidebar.sel.mid", "sidebar.sel.top",
    "sidebar.subheader.desktop.mac", "sidebar.subheader.desktop.mac.dn",
    "sidebar.subheader.home.mac", "sidebar.subheader.home.mac.dn", "sidebar.subheader.iphoto",
    "sidebar.subheader.iphoto.dn", "sidebar.subheader.mycomp.mac",
    "sidebar.subheader.mycomp.mac.dn", "sidebar.submenu.sel", "sidebar.top", "status.panel.bg",
    "tt.back", "un.back", "un.back.dn", "un.bg", "un.filter.bg", "un.filter.bg.dn", "un.search.sel",
    // Working indicator.
    "spin0", "spin1", "spin2", "spin3", "spin4", "spin5", "spin6", "spin7", "spin8", "spin9",
    "spin10", "spin11",
    // Photo library rows.
    "sidebar.item.iphotoallphotos", "sidebar.item.iphotolastimport", "sidebar.item.iphotolastyear",
    "sidebar.item.iphotoflagged"};

// Points the engine's resource lookup at the folder with the built art, so its own loaders read
// the real files. Resource gives the path of the same files for reading them directly, which lets
// a test check the loader's view against the raw pixels.
class ShippedAtlasTest : public testing_support::AtlasTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AtlasTest::SetUp());
    // Set after the base set-up, so a folder chosen there cannot replace this one.
    UseResourceFolder(VISTRAMA_RESOURCE_DIR);
  }
  static std::string Resource(const std::string& name) {
    return std::string(VISTRAMA_RESOURCE_DIR) + "/" + name;
  }
};

// Looks each name up through UIParts and checks the answer against the image read separately from
// the file. The trace puts the part's name into a failure.
TEST_F(ShippedAtlasTest, EveryEngineNameIsThereInsideTheImage) {
  UIParts parts;
  ASSERT_TRUE(parts.Load());
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(ReadPngFile(Resource("uiparts.png"), &width, &height, &rgba));
  int transposed = 0;
  for (const char* name : kEngineNames) {
    SCOPED_TRACE(name);
    const UIPart part = parts.Lookup(name);
    // Fatal, because the next line reads through the bitmap; a missing name ends the test here.
    ASSERT_TRUE(part.bitmap);
    // A part's bitmap is the whole atlas image, not a piece cut out of it; the texture corners
    // pick the part.
    EXPECT_EQ(part.bitmap->size(), (TSSize{float(width), float(height)}));
    EXPECT_GT(part.size.w, 0);
    EXPECT_GT(part.size.h, 0);
    // The minimums start at the far edges and the maximums at 0, so corners inside the image
    // replace them. Taking the extremes makes the order of the corners irrelevant, which matters
    // for parts stored turned.
    float min_u = width, min_v = height, max_u = 0, max_v = 0;
    for (const TexQuad::Coord& corner : part.tex.c) {
      min_u = std::min(min_u, corner.u);
      max_u = std::max(max_u, corner.u);
      min_v = std::min(min_v, corner.v);
      max_v = std::max(max_v, corner.v);
    }
    EXPECT_GE(min_u, 0);
    EXPECT_GE(min_v, 0);
    // Equality is allowed because the maximum is an outer edge, not a texel index: a part touching
    // the last column ends at u = width.
    EXPECT_LE(max_u, width);
    EXPECT_LE(max_v, height);
    // The texel rectangle holds the part at its natural size, turned when
    // it is stored transposed.
    EXPECT_EQ(max_u - min_u, part.transpose ? part.size.h : part.size.w);
    // For example, a part 30 wide and 12 high stored transposed covers 12 texels in u and 30 in v.
    EXPECT_EQ(max_v - min_v, part.transpose ? part.size.w : part.size.h);
    // Not blank: some texel of the part is visible.
    bool visible = false;
    // The maximums are exclusive here, and both loops test the flag, so the search ends at the
    // first visible texel.
    for (int v = int(min_v); v < int(max_v) && !visible; ++v) {
      for (int u = int(min_u); u < int(max_u) && !visible; ++u) {
        // Four bytes a texel in rows of width texels, alpha last. In an image 256 wide, u = 2 and
        // v = 1 gives (256 + 2) * 4 + 3 = 1035.
        visible = rgba[(size_t(v) * width + u) * 4 + 3] > 0;
      }
    }
    EXPECT_TRUE(visible);
    transposed += part.transpose;
  }
  // Counts the parts stored turned. With none in the list, the swapped sizes above would never be
  // put to use.
  EXPECT_GE(transposed, 2);
}

TEST_F(ShippedAtlasTest, LogoAndTransparentPixelDecode) {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(ReadPngFile(Resource("adpanel.logo.png"), &width, &height, &rgba));
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
  ASSERT_TRUE(ReadPngFile(Resource("images/transparent-pixel.png"), &width, &height, &rgba));
  EXPECT_EQ(width, 1);
  EXPECT_EQ(height, 1);
  // The image is a single texel, so byte 3 is its alpha, and 0 means fully transparent.
  EXPECT_EQ(rgba[3], 0);
  // The logo once more, now by its bare name through the engine's own loader and the resource
  // folder set above.
  EXPECT_TRUE(Bitmap::LoadResource(u"adpanel.logo.png"));
  // The photo library's navigation-bar icon: 16 x 16 with something drawn.
  ASSERT_TRUE(ReadPngFile(Resource("images/site.iphoto.png"), &width, &height, &rgba));
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 16);
  bool drawn = false;
  // Starting at 3 in steps of 4 visits the alpha bytes alone; for 256 texels the last one is at
  // 1023. One that is not zero is enough.
  for (size_t i = 3; i < rgba.size(); i += 4) drawn = drawn || rgba[i] != 0;
  EXPECT_TRUE(drawn);
}

}  // namespace
}  // namespace tesselo
