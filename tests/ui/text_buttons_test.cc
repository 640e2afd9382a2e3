// Text buttons, link buttons and the entry box: sizes from the rendered
// label, where the label and the hint are drawn, presses and the mask.
#include "core/ui/text_buttons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render/window_event.h"
#include "core/ui/text_entry_box.h"
#include "core/ui/text_layer.h"
#include "render/test_fonts.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace {

using testing_support::QuadRect;
using testing_support::ToolkitTest;

// Draws real rendered labels into a recording window, so the tests compare the rectangles and
// colours of draw calls instead of pixels. Expected places are worked out from the size of the
// label or hint bitmap, which keeps them independent of the font's exact metrics. The constructor
// installs the fonts and gives the frame art fixed sizes before a test makes its first widget,
// since widgets take sizes from both. Presses and focus changes go in through the window, and the
// next Draw shows the state they left.
class TextButtonsTest : public ToolkitTest {
 protected:
  TextButtonsTest() {
    test_fonts::InstallWidgetFonts();
    atlas_.Add("button.up", {20, 24});
    atlas_.Add("button.down", {20, 24});
    atlas_.Add("login.textfield.bg", {20, 28});
    atlas_.Add("focus.border", {30, 30});
  }

  // The rectangles of the recorded bitmap draws (window pixels = units).
  std::vector<TSRect> Bitmaps(const std::vector<RecordingWindow::DrawCall>& calls) {
    std::vector<TSRect> rects;
    for (const auto& call : calls) {
      if (call.op == "bitmap") rects.push_back(QuadRect(call.quad));
    }
    return rects;
  }
};

TEST_F(TextButtonsTest, TextButtonSizesToItsLabelAndCaps) {
  TextButton button;
  button.SetText(u"Retry");
  ASSERT_NE(button.label_bitmap(), nullptr);
  const TSSize label = button.label_bitmap()->size();
  // The width is the label plus a cap at each end; the height of 24 is that of the button art,
  // whatever the label's height.
  EXPECT_EQ(button.GetBounds(), (TSRect{{0, 0}, {label.w + 2 * TextButton::kCap, 24}}));
  // An empty label keeps the picture of the last one.
  button.SetText(u"");
  EXPECT_NE(button.label_bitmap(), nullptr);
}

TEST_F(TextButtonsTest, TextButtonDrawsUpPressedAndDisabled) {
  TextButton button;
  button.SetText(u"Cancel");
  button.SetPosition({20, 30});
  root_.AddChild(&button);
  const TSRect b = button.GetBounds();
  const TSSize label = button.label_bitmap()->size();
  // The button's own units: its bounds start at 0, 0.
  const TSPoint centred{std::round((b.size.w - label.w) * 0.5f),
                        std::round((b.size.h - label.h) * 0.5f)};
  // The label is centred on whole units: a label 61 wide in a button 100 wide starts at 19.5,
  // rounded to 20. A press moves it by 1 right and down; disabling leaves it in place but changes
  // its colour and fades the frame.
  struct Case {
    const char* name;
    bool pressed;
    bool enabled;
    TSPoint label_at;
    TSColor label_color;
    float frame_alpha;
  };
  const std::vector<Case> cases = {
      {"up", false, true, centred, button.label_color(), 1.0f},
      {"pressed", true, true, {centred.x + 1, centred.y + 1}, button.label_color(), 1.0f},
      {"disabled", false, false, centred, button.disabled_label_color(), Button::kDisabledAlpha},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    button.set_enabled(c.enabled);
    button.SetPressed(c.pressed);
    const auto calls = Draw();
    ASSERT_FALSE(calls.empty());
    // The frame is drawn first and the label last, on top of it, so the two ends of the list are
    // enough to tell them apart.
    EXPECT_FLOAT_EQ(calls.front().color.a, c.frame_alpha);
    const auto& last = calls.back();
    EXPECT_EQ(QuadRect(last.quad).origin, c.label_at);
    EXPECT_EQ(last.color.r, c.label_color.r);
    button.SetPressed(false);
  }
}

TEST_F(TextButtonsTest, LinkClicksOnlyOnARelease) {
  TextLinkButton link;
  int clicks = 0;
  link.set_on_click([&] { ++clicks; });
  link.SetText(u"Already signed up?");
  ASSERT_NE(link.label_bitmap(), nullptr);
  // A link has no caps or frame: its size is exactly that of its label.
  EXPECT_EQ(link.GetSize(), link.label_bitmap()->size());
  link.SetPosition({50, 50});
  root_.AddChild(&link);
  SetTime(1000.5);

  // Pressed, dragged off and released outside: no click, back to the link
  // colour.
  Press(55, 55);
  EXPECT_TRUE(link.pressed());
  EXPECT_EQ(Draw().back().color.b, link.highlight_color().b);
  MoveTo(390, 290);
  // The release far outside must still reach the link, or it would stay pressed and keep its
  // highlight colour.
  Release(390, 290);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(link.pressed());
  EXPECT_FLOAT_EQ(Draw().back().color.b, link.color().b);
  // Released on the link: one click.
  Press(55, 55);
  Release(55, 55);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(link.pressed());
}

TEST_F(TextButtonsTest, LinkFontSizeRendersAgainAndResizes) {
  TextLinkButton link;
  link.SetText(u"Forgot password");
  const TSSize small = link.GetBounds().size;
  // No new SetText follows: the size change alone has to render the label again and give the link
  // the bounds of the new bitmap.
  link.SetFontSize(20);
  EXPECT_GT(link.GetBounds().size.w, small.w);
  EXPECT_GT(link.GetBounds().size.h, small.h);
  EXPECT_EQ(link.GetBounds().size, link.label_bitmap()->size());
}

TEST_F(TextButtonsTest, EntryBoxHintFollowsTheText) {
  TextEntryBox box(false, u"User name");
  ASSERT_NE(box.hint_bitmap(), nullptr);
  EXPECT_LE(box.hint_bitmap()->size().w, TextEntryBox::kDefaultHintWidth);
  // The height comes from the field art; the width stays 0 until a frame is set, so the hint is
  // rendered against a default width.
  EXPECT_EQ(box.GetSize(), (TSSize{0, 28}));
  box.SetFrame(TSRect{{10, 10}, {200, 28}});
  root_.AddChild(&box);
  // For this box that leaves 200 - 12 = 188 by 28 - 12 = 16 for the text.
  box.Layout();
  // The text inset by 6 on every side (in the box's units).
  EXPECT_EQ(box.text_layer()->GetFrame(), (TSRect{{6, 6}, {188, 16}}));

  // The hint is recognised by its size alone, so no other bitmap the box draws may have the same
  // size.
  auto hint_drawn = [&] {
    for (const TSRect& r : Bitmaps(Draw())) {
      if (r.size == box.hint_bitmap()->size()) return true;
    }
    return false;
  };
  EXPECT_TRUE(hint_drawn());
  box.text_layer()->InsertChar(u'a');
  EXPECT_FALSE(hint_drawn());
  // Removing the only character empties the text, and the hint has to come back.
  box.text_layer()->DeleteChar(true);
  EXPECT_TRUE(hint_drawn());

  // A zero-size box leaves its text frame alone.
  TextEntryBox empty(false, u"");
  const TSRect before = empty.text_layer()->GetFrame();
  // With a width of 0, an inset of 6 on both sides would give the text a width of -12.
  empty.Layout();
  EXPECT_EQ(empty.text_layer()->GetFrame(), before);
  EXPECT_EQ(empty.hint_bitmap(), nullptr);
}

TEST_F(TextButtonsTest, PasswordBoxMasksAndKeepsTheText) {
  TextEntryBox box(true, u"Password");
  // The box hands out the general text layer; the cast shows that the flag chose the masking kind.
  auto* layer = dynamic_cast<PasswordTextLayer*>(box.text_layer());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->mask(), PasswordTextLayer::kEntryMask);
  layer->InsertText(u"s3cret");
  EXPECT_EQ(layer->GetText(), u"s3cret");
  // GetText returns what was typed, while the raw text must not contain its letters; the first one
  // is looked for.
  EXPECT_EQ(layer->raw_text().find(u's'), string16::npos);
}

TEST_F(TextButtonsTest, EntryBoxFocusBorderWhileItsTextIsFocused) {
  TextEntryBox box(false, u"E-mail");
  box.SetFrame(TSRect{{10, 10}, {200, 28}});
  root_.AddChild(&box);
  // Counted before the focus moves, so the extra bitmaps afterwards can only be the border's.
  const size_t unfocused = Bitmaps(Draw()).size();
  window_.SetFocusLayer(box.text_layer());
  const auto focused = Bitmaps(Draw());
  ASSERT_GT(focused.size(), unfocused);
  // The border's first piece starts 5 outside the box.
  EXPECT_EQ(focused.front().origin, (TSPoint{-5, -5}));
}

}  // namespace
}  // namespace tesselo
