// What a drag carries and how its picture is drawn and hit.
#include "core/ui/drag_destination.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace {

using testing_support::QuadRect;
using testing_support::ToolkitTest;

TEST(DragInfoTest, PayloadsAreReadByKeyAndType) {
  auto feed = std::make_shared<ContentFeed>(kContentSourceRss, u"http://drag.example.test/f");
  auto item = std::make_shared<ContentItem>(feed);
  BitmapPtr image = Bitmap::CreateBlank({4, 4}, 0);
  const DragInfo info = DragInfo::OfItem(item, image);
  EXPECT_EQ(info.GetContentItem(), item);
  EXPECT_EQ(info.GetImage(), image);
  EXPECT_EQ(info.payloads.count("com.tesselo.contentitem"), 1u);
  EXPECT_EQ(info.payloads.count("com.tesselo.image"), 1u);

  // A missing key or a payload of another type reads as nothing.
  DragInfo other;
  EXPECT_EQ(other.GetContentItem(), nullptr);
  other.payloads[kDragTypeContentItem] = std::string("not an item");
  other.payloads[kDragTypeImage] = 7;
  EXPECT_EQ(other.GetContentItem(), nullptr);
  EXPECT_EQ(other.GetImage(), nullptr);
  EXPECT_EQ(*other.Find<int>(kDragTypeImage), 7);
}

// The picture fitted into its 120 by 120 bounds, centred on the mouse.
class DragImageLayerTest : public ToolkitTest {
 protected:
  void SetUp() override {
    root_.AddChild(layer_.get());
    layer_->SetPosition(TSPoint{200, 150});
  }
  void TearDown() override { layer_->RemoveFromParent(); }

  // Before the shadow is first drawn.
  UIPart shadow_ = atlas_.Add("cell.shadow", {40, 40});
  std::unique_ptr<DragImageLayer> layer_ = DragImageLayer::Create(Bitmap::CreateBlank({60, 30}, 0));
};

TEST_F(DragImageLayerTest, DrawsTheFittedPictureOverItsShadow) {
  EXPECT_EQ(layer_->GetAnchorPoint(), (TSPoint{0.5f, 0.5f}));
  EXPECT_EQ(layer_->GetBounds(), (TSRect{{0, 0}, {120, 120}}));
  const std::vector<RecordingWindow::DrawCall> calls = Draw();
  ASSERT_GE(calls.size(), 2u);
  // In the layer's own units: 60 x 30 scaled up to 120 x 60 and centred.
  EXPECT_EQ(QuadRect(calls.back().quad), (TSRect{{0, 30}, {120, 60}}));
  EXPECT_EQ(calls.back().op, "bitmap");
  // The shadow's nine parts first, over (x - 5, y - 4, w + 10, h + 10).
  TSRect shadow = QuadRect(calls.front().quad);
  for (size_t i = 0; i + 1 < calls.size(); ++i)
    shadow = UnionRects(shadow, QuadRect(calls[i].quad));
  EXPECT_EQ(shadow, (TSRect{{-5, 26}, {130, 70}}));
  for (const auto& call : calls) EXPECT_EQ(call.color.a, 1.0f);
}

TEST_F(DragImageLayerTest, NothingIsDrawnBeforeThePictureLoadsAndNothingIsHit) {
  struct Case {
    const char* name;
    BitmapPtr image;
  };
  const Case cases[] = {{"none", nullptr}, {"failed", Bitmap::Load(u"", 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = DragImageLayer::Create(c.image);
    layer->SetPosition(TSPoint{100, 100});
    root_.AddChild(layer.get());
    layer_->SetHidden(true);
    EXPECT_TRUE(Draw().empty());
    layer_->SetHidden(false);
  }
  // The picture under the mouse leaves the layer below as the hit.
  Layer2D below;
  below.SetFrame(TSRect{{150, 100}, {100, 100}});
  root_.AddChild(&below);
  layer_->BringToFront();
  MoveTo(200, 150);
  EXPECT_EQ(window_.GetState().hit, &below);
  below.RemoveFromParent();
}

}  // namespace
}  // namespace tesselo
