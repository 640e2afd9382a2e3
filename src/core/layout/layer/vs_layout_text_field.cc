/*
 * Hosts an editable text field as a child element and feeds it from the owner's render passes.
 * RenderTextFieldInto may run again for the same element: font and actions are applied on each
 * pass, the text on the first alone. Layout gives the field the element's width but lets it keep a
 * height of its own.
 */
#include "core/layout/layer/vs_layout_text_field.h"

#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"

namespace tesselo {

VsLayoutTextField::VsLayoutTextField() : field_(std::make_unique<TextField>()) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  AddChild(field_.get());
}

VsLayoutTextField::~VsLayoutTextField() = default;

void VsLayoutTextField::SetInitialText(const std::string& utf8) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (textSet_) return;
  // Set for an empty text too, so a later pass cannot fill a field that began empty.
  textSet_ = true;
  field_->SetText(Utf8ToUtf16(utf8));
}

void VsLayoutTextField::SetFont(const FontSpec& font) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  field_->SetFontSpec(font);
}

VsLayoutElement::Type VsLayoutTextField::GetKind() { return kElementTextField; }

std::string VsLayoutTextField::GetClassName() { return "VsLayoutTextField"; }

bool VsLayoutTextField::IgnoresMouse() { return false; }

void VsLayoutTextField::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The field sets its own height from its lines; giving it the element's
  // again would only have it lay its text out anew on every pass.
  const float height =
      field_->GetBounds().size.h > 0.0f ? field_->GetBounds().size.h : GetBounds().size.h;
  // In an element of 200 x 30, a field already 48 high is framed 200 x 48; one with no height yet
  // gets 200 x 30.
  field_->SetFrame(TSRect{{0.0f, 0.0f}, {GetBounds().size.w, height}});
}

void RenderTextFieldInto(VsLayoutTextField* element, const std::string& text, const FontSpec& font,
                         bool action_on_enter,
                         const std::vector<vistrama_layout::LayoutAction>& actions) {
  element->SetInitialText(text);
  element->SetFont(font);
  element->actionOnEnter_ = action_on_enter;
  // Replaced on each pass, so the pointer follows the actions of the latest one.
  element->actions_ = &actions;
}

}  // namespace tesselo
