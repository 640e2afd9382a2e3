// The floating panel in which the user writes a message to contacts and
// sends it with items of the wall attached: a title, the recipients field,
// the message field with its attachments and a send button. Items dropped on
// it are attached.
#ifndef VISTRAMA_CORE_UI_SEND_PANEL_H_
#define VISTRAMA_CORE_UI_SEND_PANEL_H_

#include <memory>

#include "core/foundation/weak_ptr.h"
#include "core/render/bitmap.h"
#include "core/render/focus_behavior.h"
#include "core/render/ui_part.h"
#include "core/ui/contact_list_field.h"
#include "core/ui/drag_destination.h"
#include "core/ui/message_compose_field.h"
#include "core/ui/panel_layer.h"
#include "core/ui/text_buttons.h"

namespace tesselo {

class PanelContainer;
class ToolkitOwner;

// States: open -> sent (Send) or cancelled (the close button, Esc) -> faded
// out -> deleted by the container from the main queue. Once sent or
// cancelled the send and close buttons do nothing. A send that the store
// cannot hand over keeps the panel open with what was typed.
//
// The height follows the content: only the width can be changed by the
// grip. Geometry in the panel container's units. The owner, the focus
// manager and the container (not owned, each may be null) outlive the
// panel. Main thread only.
class SendPanel : public PanelLayer, public DragDestination {
 public:
  static constexpr float kWidth = 375.0f;
  static constexpr float kHeight = 240.0f;

  SendPanel(ToolkitOwner* owner, FocusMgr* focus_mgr, PanelContainer* container);
  ~SendPanel() override;

  // The send button's action.
  void Send();
  // The close button's action: logged as a cancel, then hidden.
  void OnClose();

  // The text of the message field.
  TextLayer* message_text() { return compose_.text(); }
  ContactListField* recipients() { return &recipients_; }
  MessageComposeField* compose() { return &compose_; }
  TextButton* send_button() { return &sendButton_; }
  Button* close_button() { return buttons().empty() ? nullptr : buttons().front().get(); }
  Bitmap* title_bitmap() const { return titleBitmap_.get(); }
  ToolkitOwner* owner() const { return owner_; }
  bool closed() const { return closed_; }

  FocusBehavior* GetFocusBehavior() override { return &focus_; }
  void Layout() override;
  void Draw(Window* window) override;
  // Brings the panel in front of the other send panels, then moves or
  // resizes it.
  bool OnMouseDown(const WindowEvent& event) override;
  // Esc: logged as a cancel; nothing can be sent during the fade-out.
  void OnDismiss() override;
  // Asks the container to delete the panel once this hook has returned.
  void OnDidHide(float opacity) override;

  // Sendable items are accepted and attached.
  int OnDragOver(const DragInfo& info) override;
  void OnDragLeave(const DragInfo& info) override;
  int OnDrop(const DragInfo& info) override;

 private:
  void LogMessageEvent(int type);
  bool HasFocus(const Layer* layer) const;

  ToolkitOwner* owner_;
  PanelContainer* container_;
  BitmapPtr titleBitmap_;
  ContactListField recipients_;
  MessageComposeField compose_;
  TextButton sendButton_;
  NinePartImage focusBorder_;
  bool closed_ = false;
  ContainerFocusBehavior focus_;
  WeakPtrFactory<SendPanel> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SEND_PANEL_H_
