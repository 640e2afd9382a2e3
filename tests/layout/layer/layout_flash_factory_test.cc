// The layout layer asks the installed Flash cell factory for the movie of
// an item's detail view, through the engine's own sheet; without one (the
// fallback) the layout goes on with the picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/utf.h"
#include "core/layout/layer/vs_layout_media_cell.h"
#include "core/ui/flash_media_cell.h"
#include "core/ui/flash_media_cell_factory.h"
#include "layout/layer/layout_layer_sheet_fixture.h"

namespace tesselo {
namespace {

using testing_support::LayoutLayerSheetTest;

// A cell that drops every window event, so the tests see only what the layout does with it.
class FlashFactoryTestCell : public FlashMediaCell {
 public:
  FlashFactoryTestCell(const string16& url, int width, int height, bool transparent)
      : FlashMediaCell(url, width, height, transparent) {}
  void SendEvent(const WindowEvent&) override {}
};

// Records each request and answers a cell (or none).
class RecordingFlashFactory : public FlashMediaCellFactory {
 public:
  std::shared_ptr<FlashMediaCell> Create(ToolkitOwner* owner, const string16& url, int width,
                                         int height, bool transparent,
                                         bool open_links_in_new_tab) override {
    calls.push_back(Utf16ToUtf8(url) + " " + std::to_string(width) + "x" + std::to_string(height) +
                    (transparent ? " transparent" : "") +
                    (owner == expected_owner ? "" : " owner?"));
    if (!make) return nullptr;
    auto cell = std::make_shared<FlashFactoryTestCell>(url, width, height, transparent);
    // Loaded at once: a sized movie holds the layout until it loads.
    cell->SetLoadState(MediaCell::kLoaded);
    made = cell;
    return cell;
  }

  bool make = true;
  // Must be set before the layout runs: compared with null, a real owner would add " owner?" to
  // each entry.
  ToolkitOwner* expected_owner = nullptr;
  std::vector<std::string> calls;
  // Weak, so the factory does not keep the cell alive: lock() yields null once the layout has let
  // go of it.
  std::weak_ptr<FlashMediaCell> made;
};

class LayoutFlashFactoryTest : public LayoutLayerSheetTest {
 protected:
  // The still comes first and the movie second, with its size declared. ImageUrl needs the
  // loopback server, so call this only after SetUp.
  ContentItemPtr FlashItem() {
    const std::string xml =
        "<item xmlns:media='http://search.yahoo.com/mrss/'><title>Movie</title>"
        "<media:content url='" +
        ImageUrl("/img/still") +
        "' type='image/png'/>"
        "<media:content url='http://movies.test/m.swf' type='application/x-shockwave-flash'"
        " width='320' height='240'/></item>";
    return MakeItem(feed_, xml, "resource:/default.xslt");
  }

  // Returns a reference into the element, valid only while the layer keeps that element. The
  // static empty pointer gives the reference something to bind to when "picture" is missing or is
  // another kind of element.
  const std::shared_ptr<MediaCell>& PictureCell() {
    static const std::shared_ptr<MediaCell> none;
    auto* element = dynamic_cast<VsLayoutMediaCell*>(layer_->FindElement("picture"));
    return element != nullptr ? element->cell() : none;
  }
};

TEST_F(LayoutFlashFactoryTest, DetailViewAsksTheInstalledFactoryForTheMovie) {
  RecordingFlashFactory factory;
  factory.expected_owner = &owner_;
  // Declared after the factory, so it is destroyed first, while the factory it points to still
  // exists.
  FlashMediaCellFactory::ScopedInstall installed(&factory);
  ASSERT_TRUE(Show(FlashItem(), 6, TSSize{800, 600}));
  EXPECT_EQ(factory.calls, std::vector<std::string>{"http://movies.test/m.swf 320x240"});
  const std::shared_ptr<MediaCell>& cell = PictureCell();
  ASSERT_NE(cell, nullptr);
  // The cell is known not to be null here, so equality also shows that the layout itself keeps the
  // factory's cell alive.
  EXPECT_EQ(cell, factory.made.lock());
  EXPECT_EQ(cell->GetMediaType(), MediaCell::kMediaFlash);
  EXPECT_TRUE(layer_->HasInteractiveMedia());
  // The wall shows the picture; no movie is asked for there.
  layer_.reset();
  // A new layer holds no cell from the detail view, and with the log cleared any entry would come
  // from state 2.
  MakeLayer();
  factory.calls.clear();
  ASSERT_TRUE(Show(FlashItem(), 2));
  EXPECT_TRUE(factory.calls.empty());
}

TEST_F(LayoutFlashFactoryTest, WithoutACellThePictureIsShown) {
  struct Row {
    const char* what;
    bool install;
  };
  const Row rows[] = {{"the fallback", false}, {"a factory that makes none", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RecordingFlashFactory factory;
    factory.make = false;
    factory.expected_owner = &owner_;
    std::unique_ptr<FlashMediaCellFactory::ScopedInstall> installed;
    if (row.install) installed = std::make_unique<FlashMediaCellFactory::ScopedInstall>(&factory);
    // Asks the current factory directly, to establish that it yields no cell before the layout
    // relies on it. In the second row this call is logged, hence the clear below.
    EXPECT_EQ(FlashMediaCellFactory::Get()->Create(&owner_, u"http://movies.test/m.swf", 1, 1,
                                                   false, false) != nullptr,
              false);
    factory.calls.clear();
    layer_.reset();
    MakeLayer();
    ASSERT_TRUE(Show(FlashItem(), 6, TSSize{800, 600}));
    // The refusing factory is asked once and not again; in the fallback row the recorder is not
    // installed and stays empty.
    EXPECT_EQ(factory.calls.size(), row.install ? 1u : 0u);
    const std::shared_ptr<MediaCell>& cell = PictureCell();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetMediaType(), MediaCell::kMediaPicture);
    // The media type alone would also fit a picture cell made for the movie's address; the URL
    // shows it is the still.
    EXPECT_EQ(Utf16ToUtf8(cell->GetUrl()), ImageUrl("/img/still"));
  }
}

}  // namespace
}  // namespace tesselo
