// The text field element: the layout's text and font reach the field once,
// what the user typed survives the next render pass, and the field fills
// the element and takes the mouse.
#include "core/layout/layer/vs_layout_text_field.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/text_break_locator.h"
#include "core/render/font_files.h"
#include "core/render/glyph_font.h"
#include "core/render/window_event.h"
#include "layout/layer/element_test_support.h"
#include "platform/linux/font_files_fontconfig.h"
#include "platform/linux/text_break_locator_icu.h"

namespace tesselo {
namespace {

using testing_support::ElementTest;

class TextFieldElementTest : public ElementTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp only returns from that function; the wrapper makes this
    // one stop too instead of going on half set up.
    ASSERT_NO_FATAL_FAILURE(ElementTest::SetUp());
    InitTextRenderer();
    font_.hasFamily = font_.hasSize = font_.hasColor = true;
    font_.family = "DejaVu Sans";
    font_.size = 14;
    font_.color = TSColor{1, 1, 0, 1};
  }

  FontFilesFontconfig fontFiles_;
  // Each installer is declared after the object it installs, so it is undone before that object is
  // destroyed.
  FontFiles::ScopedInstall installedFonts_{&fontFiles_};
  TextBreakLocatorIcu icu_;
  TextBreakLocator::ScopedInstall installedBreaks_{&icu_};
  FontSpec font_;
  // A member rather than a local, because the element keeps a pointer to this very list, so the
  // list must outlive it.
  const std::vector<vistrama_layout::LayoutAction> actions_{vistrama_layout::LayoutAction()};
};

TEST_F(TextFieldElementTest, ShowsTheInitialTextInTheLayoutsFont) {
  auto element = Make<VsLayoutTextField>(TSRect{{20, 30}, {200, 40}});
  // The two bytes C3 A9 are one character in UTF-8, so the ten bytes become nine UTF-16 units and
  // nine glyphs.
  RenderTextFieldInto(element.get(), "Caf\xC3\xA9 name", font_, true, actions_);
  Advance(0.0);  // the element frames its field
  TextField* field = element->field();
  ASSERT_EQ(element->GetChildren(), (std::vector<Layer*>{field}));
  EXPECT_EQ(field->text(), u"Caf\u00E9 name");
  EXPECT_EQ(field->font_spec(), font_);
  EXPECT_EQ(field->glyph_count(), 9u);
  EXPECT_TRUE(element->actionOnEnter_);
  EXPECT_EQ(element->actions_, &actions_);
  // The field is placed in the element's coordinates, so its origin is zero although the element
  // sits at 20, 30.
  EXPECT_EQ(field->GetFrame().origin, (TSPoint{0, 0}));
  EXPECT_EQ(field->GetBounds().size.w, 200.0f);
  EXPECT_FALSE(element->IgnoresMouse());
}

TEST_F(TextFieldElementTest, ARenderAgainKeepsWhatWasTyped) {
  auto element = Make<VsLayoutTextField>(TSRect{{20, 30}, {200, 40}});
  RenderTextFieldInto(element.get(), "start", font_, false, actions_);
  Advance(0.0);
  TextField* field = element->field();
  // The End key puts the caret behind the text first; without it the typing would land in front of
  // "start".
  WindowEvent end;
  end.type = WindowEvent::kKey;
  end.down = true;
  end.character = kKeyEnd;
  field->OnKeyDown(end);
  TypeText(field, u" typed");
  // Return is a line feed in the field; the actions are kept, not run.
  end.character = kKeyReturn;
  EXPECT_TRUE(field->OnKeyDown(end));
  // Gives a posted click the chance to arrive, so that the empty list afterwards means that none
  // was sent.
  RunPosted();
  EXPECT_TRUE(layer_.clicks.empty());

  FontSpec bigger = font_;
  bigger.size = 20;
  // A second pass hands over the same text with another font: the font must get through and the
  // typed text must stay.
  RenderTextFieldInto(element.get(), "start", bigger, false, actions_);
  EXPECT_EQ(field->text(), u"start typed\n");
  EXPECT_EQ(field->font_spec(), bigger);
  // Even an empty text from the layout leaves it alone.
  RenderTextFieldInto(element.get(), "", bigger, false, actions_);
  EXPECT_EQ(field->text(), u"start typed\n");
}

}  // namespace
}  // namespace tesselo

namespace tesselo {
namespace {

TEST_F(TextFieldElementTest, TheRenderBridgeMakesTheFieldOnceAndKeepsItsText) {
  layer_.RenderTextField("name", TSRect{{10, 10}, {200, 40}}, "first", font_, true, actions_);
  // The cast gives null both for a missing element and for one of another type, and the next check
  // stops on either.
  auto* element = dynamic_cast<VsLayoutTextField*>(layer_.FindElement("name"));
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetParent(), &layer_);
  Advance(0.0);
  // No End key this time, so the caret is at the start and the mark lands before "first".
  TypeText(element->field(), u"!");
  EXPECT_EQ(element->field()->text(), u"!first");

  // The same id finds the element made before, so the new text is ignored, while the flag for the
  // Enter key is still taken over.
  layer_.RenderTextField("name", TSRect{{10, 20}, {200, 40}}, "second", font_, false, actions_);
  EXPECT_EQ(layer_.FindElement("name"), element);
  EXPECT_EQ(element->field()->text(), u"!first");
  EXPECT_FALSE(element->actionOnEnter_);
}

}  // namespace
}  // namespace tesselo
