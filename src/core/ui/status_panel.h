// The wide strip that says what the wall is doing while it has nothing to
// show: loading, searching, no results, no items, no connection, not found.
// An icon, one line of text, a busy bar that grows the strip while loading,
// and a close button that cancels the load and goes back.
#ifndef VISTRAMA_CORE_UI_STATUS_PANEL_H_
#define VISTRAMA_CORE_UI_STATUS_PANEL_H_

#include "core/feeds/content_feed.h"
#include "core/foundation/string16.h"
#include "core/render/animated_value.h"
#include "core/render/ui_part.h"
#include "core/ui/button.h"
#include "core/ui/image_layer.h"
#include "core/ui/panel_layer.h"
#include "core/ui/progress_bars.h"

namespace tesselo {

class ToolkitOwner;

// Window pixels; the position is the middle of the top edge. Hidden until a
// show operation; each one replaces the content and shows the panel. Main
// thread only.
class StatusPanel : public PanelLayer {
 public:
  static constexpr float kWidth = 686.0f;
  static constexpr float kQuietHeight = 58.0f;
  static constexpr float kBusyBarHeight = 18.0f;
  static constexpr float kBusyFadeSeconds = 0.5f;
  // Longer queries are cut to kQueryCut characters and "...".
  static constexpr size_t kMaxQueryLength = 24;
  static constexpr size_t kQueryCut = 21;

  // Which show operation ran last (kept once hidden again).
  enum Display {
    kDisplayNone,
    kDisplayNotFound,
    kDisplayNoItemsInFeed,
    kDisplayLoading,
    kDisplayNoConnection,
    kDisplaySearchLoading,
    kDisplayNoSearchResults,
    kDisplaySearching,
  };

  // The owner (not owned, may be null) outlives the panel.
  explicit StatusPanel(ToolkitOwner* owner);
  ~StatusPanel() override;

  void ShowNotFound(const string16& message);
  void ShowNoItemsInFeed();
  void ShowLoading();
  void ShowNoConnection();
  // A feed that has nothing to show, with its cause: no connection, the
  // server's error and its status, not a feed, or no items.
  void ShowEmptyFeed(const FeedLoadError& error);
  // `message`, or the general loading text when it is empty; busy.
  void ShowSearchLoading(const string16& message);
  void ShowNoSearchResults();
  // Searching `provider_name` for `query` (cut when long); busy.
  void ShowSearching(const string16& query, const string16& provider_name);

  // The query as the searching message shows it: whole up to
  // kMaxQueryLength characters, else its first kQueryCut and "...".
  static string16 ShortenQuery(const string16& query);

  // The cancel button's action: hides, then the window's feed goes back.
  void OnCancelClicked();

  bool ContainsPoint(const TSPoint& local) override { return false; }
  void Update(Window* window) override;
  void Layout() override;
  void Draw(Window* window) override;

  Display display() const { return display_; }
  const string16& message() const { return messageText_; }
  bool busy() const { return busyFade_.to == 1.0f; }
  ImageLayer* icon() { return &icon_; }
  ImageLayer* message_layer() { return &message_; }
  Button* cancel_button() { return &cancelButton_; }

 private:
  void Present(Display display, const char* icon, const string16& message, bool busy);
  void SetIcon(const UIPart& part);
  void SetMessage(const string16& text);
  void SetBusy(bool busy);

  ToolkitOwner* owner_;
  NinePartImage background_;
  ProgressBarParts busyBar_;
  double busyBarState_ = 0.0;
  ImageLayer icon_{UIPart()};
  ImageLayer message_{UIPart()};
  Button cancelButton_;
  float busyOpacity_ = 0.0f;
  AnimatedValue<float> busyFade_;
  Display display_ = kDisplayNone;
  string16 messageText_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_STATUS_PANEL_H_
