// The layout layer makes a page's cell through the installed HTML cell
// factory; without one (the current build) the node goes on to its next
// source.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/utf.h"
#include "core/layout/layer/vs_layout_media_cell.h"
#include "core/layout/layout_parser.h"
#include "core/ui/html_media_cell.h"
#include "layout/layer/layout_layer_sheet_fixture.h"

namespace tesselo {
namespace {

using testing_support::LayoutLayerSheetTest;

// Records what it is asked and answers base cells (loaded at once), or
// nothing when told to.
class HtmlLayoutRecordingFactory : public HtmlMediaCellFactory {
 public:
  // Logs before refusing, so a refused request still shows up in `asked`.
  std::shared_ptr<MediaCell> Create(const string16& url, int width, int height) override {
    asked.push_back({Utf16ToUtf8(url), width, height});
    if (refuse) return nullptr;
    return std::make_shared<HTMLMediaCell>(url, width, height);
  }
  struct Ask {
    std::string url;
    int width;
    int height;
  };
  std::vector<Ask> asked;
  bool refuse = false;
};

// A box holding a media group: the page first, the loopback picture after.
const char kPageThenPicture[] =
    "<xul:window><xul:vbox id='cell'>"
    "<vs:embedGroup id='page' style='width:64px;height:48px'>"
    "<vs:source src='http://pages.test/a.html' type='application/x-vistrama-html'/>"
    "<vs:source src='{/*/pic}' type='image/png'/>"
    "</vs:embedGroup></xul:vbox></xul:window>";

// Runs with HTML media switched on. The switch is a free function's setting that outlives the
// fixture, so it is put back after each test.
class LayoutHtmlMediaTest : public LayoutLayerSheetTest {
 protected:
  // Switched on before the base SetUp, which already makes the first layer.
  void SetUp() override {
    vistrama_layout::SetHtmlMediaEnabled(true);
    LayoutLayerSheetTest::SetUp();
  }
  // Switched off only after the base TearDown has destroyed the layer and waited for its images,
  // so the setting does not change under a live layer.
  void TearDown() override {
    LayoutLayerSheetTest::TearDown();
    vistrama_layout::SetHtmlMediaEnabled(false);
  }

  // Null while the element is missing, is of another kind or has no cell yet, which lets the tests
  // poll it. The pointer is not owning and lasts only as long as the element holds the cell.
  MediaCell* ShownCell() {
    auto* element = dynamic_cast<VsLayoutMediaCell*>(layer_->FindElement("page"));
    return element != nullptr ? element->cell().get() : nullptr;
  }
};

TEST_F(LayoutHtmlMediaTest, APageSourceBecomesTheFactorysCell) {
  HtmlLayoutRecordingFactory factory;
  HtmlMediaCellFactory::ScopedInstall installed(&factory);
  ASSERT_TRUE(Show(SheetItem("page.xslt", kPageThenPicture)));
  // Show waits for the idle phase; this waits for the cell itself, so that the dereferences below
  // cannot meet null.
  ASSERT_TRUE(loop_.RunUntil([&] { return ShownCell() != nullptr; },
                             tesselo::testing_support::kPatienceSeconds));
  // Stops the test here, since asked[0] must not be read from an empty vector.
  ASSERT_EQ(factory.asked.size(), 1u);
  EXPECT_EQ(factory.asked[0].url, "http://pages.test/a.html");
  MediaCell* cell = ShownCell();
  EXPECT_EQ(cell->GetMediaType(), MediaCell::kMediaHtml);
  EXPECT_EQ(cell->GetUrl(), u"http://pages.test/a.html");
  EXPECT_EQ(ImageRequests("/img/pic"), 0) << "the picture is not tried";
}

TEST_F(LayoutHtmlMediaTest, WithoutACellTheNextSourceIsShown) {
  struct Case {
    const char* name;
    bool installed;
  };
  // Both rows end at the second source, the picture: the first without reaching the recorder, the
  // second after one refused request.
  for (const Case& c : {Case{"the fallback factory", false}, Case{"a refusing factory", true}}) {
    SCOPED_TRACE(c.name);
    HtmlLayoutRecordingFactory factory;
    factory.refuse = true;
    std::unique_ptr<HtmlMediaCellFactory::ScopedInstall> installed;
    if (c.installed) installed = std::make_unique<HtmlMediaCellFactory::ScopedInstall>(&factory);
    // Each row gets its own layer; otherwise the cell left by the previous row could satisfy the
    // wait below.
    MakeLayer();
    ASSERT_TRUE(Show(SheetItem("page.xslt", kPageThenPicture)));
    ASSERT_TRUE(loop_.RunUntil([&] { return ShownCell() != nullptr; },
                               tesselo::testing_support::kPatienceSeconds));
    EXPECT_EQ(ShownCell()->GetMediaType(), MediaCell::kMediaPicture);
    EXPECT_EQ(factory.asked.size(), c.installed ? 1u : 0u);
  }
}

// A cell whose page never finishes.
class HtmlLayoutEndlessCell : public HTMLMediaCell {
 public:
  // StartLoading puts the cell into loading, and nothing here ever reports an end.
  explicit HtmlLayoutEndlessCell(const string16& url) : HTMLMediaCell(url, 0, 0) { StartLoading(); }
};

// Counts the cells it makes and ignores the requested size.
class HtmlLayoutEndlessFactory : public HtmlMediaCellFactory {
 public:
  std::shared_ptr<MediaCell> Create(const string16& url, int, int) override {
    ++made;
    return std::make_shared<HtmlLayoutEndlessCell>(url);
  }
  int made = 0;
};

TEST_F(LayoutHtmlMediaTest, APageThatNeverFinishesHoldsNoLayoutBack) {
  HtmlLayoutEndlessFactory factory;
  HtmlMediaCellFactory::ScopedInstall installed(&factory);
  // Show succeeds only if the idle phase is reached in time, so a layout that waited for the page
  // would fail here.
  ASSERT_TRUE(Show(SheetItem("page.xslt", kPageThenPicture)));
  // Shows that the endless cell really was in play, and that the layout did not get to idle by
  // skipping the page.
  EXPECT_EQ(factory.made, 1);
  EXPECT_EQ(layer_->phase(), VsLayoutLayer::kPhaseIdle);
}

TEST_F(LayoutHtmlMediaTest, WithTheSwitchOffAPageTypeIsAPicture) {
  // Undoes what SetUp did. The layer exists by now, but its creation starts only in Show, so the
  // whole layout runs with the switch off.
  vistrama_layout::SetHtmlMediaEnabled(false);
  HtmlLayoutRecordingFactory factory;
  HtmlMediaCellFactory::ScopedInstall installed(&factory);
  ASSERT_TRUE(Show(SheetItem("page.xslt", kPageThenPicture)));
  // The recorder is installed and would have logged a request, so an empty list means the page
  // type never got to the factory.
  EXPECT_TRUE(factory.asked.empty());
}

}  // namespace
}  // namespace tesselo
