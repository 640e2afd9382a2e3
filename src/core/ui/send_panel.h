// The panel in which a message to contacts is written and sent. Until the
// real panel is built it is a stand-in: a popup of the panel's size whose
// message text takes the keyboard focus, nothing more.
#ifndef VISTRAMA_CORE_UI_SEND_PANEL_H_
#define VISTRAMA_CORE_UI_SEND_PANEL_H_

#include "core/ui/panel_layer.h"
#include "core/ui/text_layer.h"

namespace tesselo {

class ToolkitOwner;

// Geometry in the panel container's units. Main thread only.
class SendPanel : public PanelLayer {
 public:
  static constexpr float kWidth = 375.0f;
  static constexpr float kHeight = 240.0f;

  // The owner (not owned, may be null) outlives the panel.
  explicit SendPanel(ToolkitOwner* owner);
  ~SendPanel() override;

  // The text of the message field.
  TextLayer* message_text() { return &messageText_; }
  ToolkitOwner* owner() const { return owner_; }

 private:
  ToolkitOwner* owner_;
  TextLayer messageText_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SEND_PANEL_H_
