// The message field: its two areas growing with text and attachments up to
// their limits, scrolling to a new attachment, and the hint.
#include "core/ui/message_compose_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/render/ft_font.h"
#include "core/render/glyph_font.h"
#include "render/image_server_fixture.h"
#include "render/test_fonts.h"
#include "ui/account_panels_fixture.h"
#include "ui/fake_toolkit_owner.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace {

// Gives the tests one message field in a window, with images served by the image fixture. The
// expected heights build on line_, the rounded line height of the field's own font, so they hold
// whatever font is installed.
class MessageComposeFieldTest : public ImageServerTest,
                                protected testing_support::PixelWindowDriver {
 protected:
  // Strings, fonts and the text renderer come before the field, because the hint and the line
  // height depend on them.
  void SetUp() override {
    ImageServerTest::SetUp();
    ASSERT_TRUE(testing_support::LoadEngineStrings());
    test_fonts::InstallWidgetFonts();
    InitTextRenderer();
    // Made once the fonts are there.
    field_ = std::make_unique<MessageComposeField>(&owner_);
    // Three columns of 67 + 10 in 300 units, with or without the scroll bar.
    field_->SetFrame(TSRect{{20, 20}, {300, 30}});
    root_.AddChild(field_.get());
    Settle();
    FtFont* font = field_->text()->font();
    ASSERT_NE(font, nullptr);
    line_ = std::round(font->GetLineHeight());
    ASSERT_GT(line_, 0.0f);
  }
  // Detaches the field while the root layer is still alive; field_ itself is destroyed only after
  // this.
  void TearDown() override {
    field_->RemoveFromParent();
    ImageServerTest::TearDown();
  }

  // A few frames: the grid, the field and the scroll areas settle.
  void Settle() {
    // Zero-length frames run update and layout without moving time on, so a glide started
    // meanwhile does not advance.
    for (int i = 0; i < 4; ++i) Advance(0.0);
  }
  // The item belongs to no feed, as its weak pointer is empty. Its one thumbnail is what makes the
  // field accept it.
  ContentItemPtr Item() {
    auto item = std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>());
    item->thumbnails_.push_back(MediaResource{Url("/jpeg/32"), u"", u"", -1, -1});
    return item;
  }

  testing_support::FakeAtlas atlas_;
  // Declared before field_, so it is destroyed after the field that holds its address.
  testing_support::FakeToolkitOwner owner_;
  std::unique_ptr<MessageComposeField> field_;
  float line_ = 0.0f;
};

TEST_F(MessageComposeFieldTest, StartsOneLineAndOneCellHighWithTheHint) {
  EXPECT_EQ(field_->text_area_height(), line_);
  EXPECT_EQ(field_->attach_area_height(), 55.0f);
  // The 15 is 5 above the text, 5 between the areas and 5 below: the attachments start at 10 +
  // line_ and end at 65 + line_, of line_ + 70.
  EXPECT_EQ(field_->GetBounds().size.h, line_ + 15 + 55);
  EXPECT_EQ(field_->text_scroll()->GetFrame(), (TSRect{{10, 5}, {290, line_}}));
  EXPECT_EQ(field_->attach_scroll()->GetFrame(), (TSRect{{0, 10 + line_}, {300, 55}}));
  ASSERT_NE(field_->hint_bitmap(), nullptr);
}

TEST_F(MessageComposeFieldTest, TextAreaStopsAtFiveLinesAndScrolls) {
  field_->text()->SetFocused(true);
  field_->text()->InsertText(u"one\ntwo\nthree\nfour\nfive");
  Settle();
  EXPECT_EQ(field_->text_area_height(), 5 * line_);
  field_->text()->InsertText(u"\nsix");
  Settle();
  EXPECT_EQ(field_->text_area_height(), 5 * line_);
  EXPECT_EQ(field_->GetBounds().size.h, 5 * line_ + 15 + 55);
  // The text layer keeps its full six-line height while the area around it stays at five; the 1
  // allows for rounding.
  EXPECT_GE(field_->text()->GetBounds().size.h, 6 * line_ - 1);
  EXPECT_FALSE(field_->text_scroll()->scroll_bar()->IsHidden());
}

TEST_F(MessageComposeFieldTest, AttachmentAreaStopsAtThreeRowsAndShowsTheNewest) {
  // Nine items in three columns fill three rows of 65, which is 195 and exactly the limit, so
  // nothing scrolls yet.
  for (int i = 0; i < 9; ++i) field_->AddAttachment(Item());
  Settle();
  EXPECT_EQ(field_->grid()->GetSize().h, 195.0f);
  EXPECT_EQ(field_->attach_area_height(), 195.0f);
  EXPECT_EQ(field_->attach_scroll()->target_offset(), 0.0f);

  // The tenth item opens a fourth row: 4 * 65 = 260, which is 65 more than the area shows, hence
  // the target offset below.
  field_->AddAttachment(Item());
  Settle();
  EXPECT_EQ(field_->grid()->GetSize().h, 260.0f);
  EXPECT_EQ(field_->attach_area_height(), 195.0f);
  EXPECT_EQ(field_->GetBounds().size.h, line_ + 15 + 195);
  // Scrolled (gliding) to its end.
  EXPECT_EQ(field_->attach_scroll()->target_offset(), 65.0f);

  // Back to one row: the area follows.
  while (field_->grid()->cells().size() > 1) {
    // The cell list is read afresh on each pass, since removing a cell changes it.
    field_->grid()->RemoveCell(field_->grid()->cells().back().get(), false);
  }
  Settle();
  EXPECT_EQ(field_->attach_area_height(), 65.0f);
  field_->grid()->RemoveCell(field_->grid()->cells().back().get(), false);
  Settle();
  // An empty grid falls back to the minimum of 55, which is less than the 65 of a single row.
  EXPECT_EQ(field_->attach_area_height(), 55.0f);
  EXPECT_EQ(field_->GetBounds().size.h, line_ + 15 + 55);
}

TEST_F(MessageComposeFieldTest, ItemsWithoutThumbnailsAreNotAttached) {
  field_->AddAttachment(std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>()));
  Settle();
  EXPECT_TRUE(field_->grid()->cells().empty());
  EXPECT_EQ(field_->attach_area_height(), 55.0f);
}

}  // namespace
}  // namespace tesselo
