// The element layer of a layout's text field: hosts a toolkit TextField,
// takes the mouse, and keeps what the user typed across render passes.
#ifndef VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_TEXT_FIELD_H_
#define VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_TEXT_FIELD_H_

#include <memory>
#include <string>
#include <vector>

#include "core/layout/layer/vs_layout_element.h"
#include "core/layout/layout_action.h"
#include "core/render/font_spec.h"
#include "core/ui/text_field.h"

namespace tesselo {

// Main thread only. The field is the element's only child, framed over the
// element's bounds.
class VsLayoutTextField : public VsLayoutElement {
 public:
  VsLayoutTextField();
  ~VsLayoutTextField() override;

  // The first call sets the field's text (UTF-8, converted); later calls do
  // nothing, so a new render pass keeps what the user typed.
  void SetInitialText(const std::string& utf8);
  // The field's font; it lays out again.
  void SetFont(const FontSpec& font);

  Type GetKind() override;
  std::string GetClassName() override;
  bool IgnoresMouse() override;
  void Layout() override;

  TextField* field() const { return field_.get(); }

  // Written by the owner and kept; the element does not act on them (the
  // field takes Return as a line feed).
  bool actionOnEnter_ = false;
  const std::vector<vistrama_layout::LayoutAction>* actions_ = nullptr;
  bool textSet_ = false;

 private:
  std::unique_ptr<TextField> field_;
};

// What the owner's render pass does with a text field once it has found or
// made the element: the initial text, the font and the kept actions.
// `actions` must outlive the element's use of them (the group's layout
// keeps them).
void RenderTextFieldInto(VsLayoutTextField* element, const std::string& text, const FontSpec& font,
                         bool action_on_enter,
                         const std::vector<vistrama_layout::LayoutAction>& actions);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_TEXT_FIELD_H_
