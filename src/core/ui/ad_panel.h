// The about sheet of the wall: a dark sheet over the whole window with the
// product logo, the version, four links to the vendor's client web site, a
// hint that a click closes it, and notices crediting the outside code of
// this build. A click outside the links, or Esc, closes it.
#ifndef VISTRAMA_CORE_UI_AD_PANEL_H_
#define VISTRAMA_CORE_UI_AD_PANEL_H_

#include <array>

#include "core/foundation/string16.h"
#include "core/render/focus_behavior.h"
#include "core/ui/button.h"
#include "core/ui/image_layer.h"
#include "core/ui/panel_layer.h"

namespace tesselo {

class ToolkitOwner;

// Hidden until SetShown(true), which fades it in and takes the keyboard
// focus; SetShown(false) fades it out and gives the focus back. The owner
// gives it the whole window as its frame. The owner (not owned, may be
// null) outlives the panel. Main thread only.
class AdPanel : public PanelLayer {
 public:
  static constexpr int kNoticeCount = 4;

  explicit AdPanel(ToolkitOwner* owner);
  ~AdPanel() override;

  // Nothing when already so.
  void SetShown(bool shown);
  bool shown() const { return shown_; }

  // The links: each logs, then opens its page; the sheet stays.
  void OnWebsiteClicked();
  void OnFeedbackClicked();
  void OnShareClicked();
  void OnEnableClicked();

  FocusBehavior* GetFocusBehavior() override { return &focusBehavior_; }
  void Layout() override;
  void Draw(Window* window) override;
  // The press is taken so that the release comes here and closes the sheet.
  bool OnMouseDown(const WindowEvent& event) override;
  void OnMouseUp(const WindowEvent& event) override;
  // Every key is taken; Esc closes the sheet when released.
  bool OnKeyDown(const WindowEvent& event) override;
  bool OnKeyUp(const WindowEvent& event) override;

  ImageLayer* logo() { return &logo_; }
  ImageLayer* close_icon() { return &closeIcon_; }
  ImageLayer* exit_label() { return &exitLabel_; }
  ImageLayer* version_label() { return &versionLabel_; }
  ImageLayer* notice_label(int i) { return &noticeLabels_[static_cast<size_t>(i)]; }
  Button* website_button() { return &websiteButton_; }
  Button* feedback_button() { return &feedbackButton_; }
  Button* share_button() { return &shareButton_; }
  Button* enable_button() { return &enableButton_; }
  Layer* saved_focus() const { return savedFocus_; }
  // "major.minor.patch (build)" of this build.
  static string16 GetVersionText();

 private:
  // Logs the press and the close mode, then opens the page at `path` of the
  // client web site.
  void OpenPage(int button, int close_mode, const char16* path);

  ToolkitOwner* owner_;
  ImageLayer logo_;
  ImageLayer closeIcon_;
  ImageLayer exitLabel_;
  ImageLayer versionLabel_;
  std::array<ImageLayer, kNoticeCount> noticeLabels_;
  Button websiteButton_;
  Button feedbackButton_;
  Button shareButton_;
  Button enableButton_;
  bool shown_ = false;
  Layer* savedFocus_ = nullptr;
  ControlFocusBehavior focusBehavior_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_AD_PANEL_H_
