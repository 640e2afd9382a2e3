// A transient notice: an icon and one line of text that fade in, stay a few
// seconds and fade out by themselves. Server and layout errors, a sent
// message and a successful login are reported with it.
#ifndef VISTRAMA_CORE_UI_NOTIFICATION_PANEL_H_
#define VISTRAMA_CORE_UI_NOTIFICATION_PANEL_H_

#include <memory>
#include <vector>

#include "core/foundation/async_timer.h"
#include "core/foundation/string16.h"
#include "core/render/ui_part.h"
#include "core/ui/image_layer.h"
#include "core/ui/panel_layer.h"

namespace tesselo {

class ToolkitOwner;

// States: hidden -> a show operation -> fading in and counting down -> the
// interval passes -> fading out -> hidden. A show operation while a notice
// is up replaces it and starts the count again.
//
// Geometry in the panel container's units (window pixels). Main thread
// only; release it with DeleteLater.
class NotificationPanel : public PanelLayer {
 public:
  static constexpr double kMessageSeconds = 5.0;
  static constexpr double kConfirmationSeconds = 3.0;
  // Distance of an unplaced notice from the window's top.
  static constexpr float kTop = 60.0f;

  // The owner (not owned, may be null) outlives the panel.
  explicit NotificationPanel(ToolkitOwner* owner);
  ~NotificationPanel() override;

  // An error or notice, centred near the top, for 5 s.
  void ShowMessage(const string16& message, const UIPart& icon);
  // The sent-message notice at `position` (its top-left corner), for 3 s.
  void ShowMessageSent(const TSPoint& position);
  // The logged-in notice where the login panel stands, for 3 s.
  void ShowLoggedIn();
  // Stops the timer at once and deletes the panel from the next turn of the
  // main queue.
  void DeleteLater();

  // The layer whose position a logged-in notice takes; not owned, may be
  // null (the notice then stays where it is).
  void set_login_panel(Layer2D* panel) { loginPanel_ = panel; }

  bool ContainsPoint(const TSPoint& local) override { return false; }
  void Layout() override;
  void Draw(Window* window) override;

  AsyncTimer* hide_timer() const { return hideTimer_.get(); }
  bool placed_by_caller() const { return placedByCaller_; }
  ImageLayer* icon() { return &icon_; }
  const std::vector<std::unique_ptr<ImageLayer>>& pieces() const { return pieces_; }
  const string16& message() const { return messageText_; }

 private:
  void ShowAndStartTimer();
  void OnAutoHide();
  void SetIcon(const UIPart& part);
  void SetMessageText(const string16& text);

  [[maybe_unused]] ToolkitOwner* owner_;
  NinePartImage background_;
  ImageLayer icon_{UIPart()};
  std::vector<std::unique_ptr<ImageLayer>> pieces_;
  std::unique_ptr<AsyncTimer> hideTimer_;
  bool placedByCaller_ = false;
  Layer2D* loginPanel_ = nullptr;
  string16 messageText_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_NOTIFICATION_PANEL_H_
