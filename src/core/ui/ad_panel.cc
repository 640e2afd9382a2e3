/*
 * Runs a full-window sheet that takes the keyboard focus while it is up and hands it back when it
 * closes. The constructor builds the images, texts and click functions once; Layout then places
 * them from the current bounds, and Draw paints just the background. SetShown is the one switch
 * between the two states: the release of the mouse and of Esc both end there. A click on a link
 * goes through its handler to OpenPage, which leaves that state alone.
 */
#include "core/ui/ad_panel.h"

#include <cmath>
#include <string>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/build_version.h"
#include "core/foundation/decimal_text.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/thread_check.h"
#include "core/render/bitmap.h"
#include "core/render/stats_log.h"
#include "core/render/window.h"
#include "core/ui/panel_text.h"
#include "core/ui/toolkit_owner.h"
#include "core/ui/vendor_sites.h"

namespace tesselo {

namespace {

constexpr TSColor kLabelColor{0.839f, 0.839f, 0.839f, 1.0f};
constexpr TSColor kNoticeColor{0.5f, 0.5f, 0.5f, 1.0f};
constexpr TSColor kSheetColor{0.05f, 0.05f, 0.05f, 1.0f};
constexpr int kExitFontSize = 13;
constexpr int kVersionFontSize = 15;
constexpr int kNoticeFontSize = 10;
// Below the centre: the notice lines, the version and the row of links.
constexpr float kNoticeOffsets[AdPanel::kNoticeCount] = {248.0f, 260.0f, 272.0f, 284.0f};
constexpr float kVersionOffset = 110.0f;
constexpr float kButtonRowOffset = 180.0f;
// The logo's centre lies this far above the sheet's.
constexpr float kLogoLift = 55.0f;
constexpr float kCloseMargin = 20.0f;
// Four units lower than the top of the close icon, which sits at kCloseMargin.
constexpr float kExitLabelTop = 24.0f;

// The outside code this build links, one line each.
constexpr const char16* kNotices[AdPanel::kNoticeCount] = {
    (u"Portions of this software are copyright The FreeType Project "
     u"(www.freetype.org), used under the FreeType License."),
    u"This software uses Protocol Buffers, copyright Google Inc., under the New BSD License.",
    u"This software uses libxml2 and libxslt, copyright Daniel Veillard, under the MIT License.",
    u"This software uses SQLite, which is in the public domain.",
};

// Without a bitmap the logo is an empty part, so the panel can still be built.
UIPart LoadLogo() {
  const BitmapPtr bitmap = Bitmap::LoadResource(u"adpanel.logo.png");
  return bitmap ? UIPart::FromBitmap(bitmap) : UIPart();
}

// The element's rectangle centred in `bounds`, each number rounded.
TSPoint RoundedCentre(const TSRect& bounds, const TSSize& size) {
  return TSPoint{std::round(bounds.origin.x + (bounds.size.w - size.w) / 2.0f),
                 std::round(bounds.origin.y + (bounds.size.h - size.h) / 2.0f)};
}

// Compared by address only: `target` may be gone.
bool IsInTree(const Layer* root, const Layer* target) {
  if (root == nullptr) return false;
  if (root == target) return true;
  for (const Layer* child : root->GetChildren()) {
    if (IsInTree(child, target)) return true;
  }
  return false;
}

}  // namespace

// For example, 1, 2, 3 and revision 456 give "1.2.3 (456)".
string16 AdPanel::GetVersionText() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return IntToString16(kBuildVersionMajor) + u"." + IntToString16(kBuildVersionMinor) + u"." +
         IntToString16(kBuildVersionPatch) + u" (" + IntToString16(kBuildRevision) + u")";
}

// The texts are rendered here once, so a later change of the strings would not show. A further
// notice needs a higher kNoticeCount and an entry in kNoticeOffsets, in kNotices and in this list;
// a text left out of kNotices would be a null pointer.
AdPanel::AdPanel(ToolkitOwner* owner)
    : owner_(owner),
      logo_(LoadLogo()),
      closeIcon_(UIPart(std::string("icon.close"))),
      exitLabel_(
          RenderLineTextPart(Localize("ad-panel.click-to-exit"), kExitFontSize, 0, kLabelColor, 0)),
      versionLabel_(RenderLineTextPart(Localize("core.version") + u" " + GetVersionText(),
                                       kVersionFontSize, 0, kLabelColor, 0)),
      noticeLabels_{
          {ImageLayer(RenderLineTextPart(kNotices[0], kNoticeFontSize, 0, kNoticeColor, 0)),
           ImageLayer(RenderLineTextPart(kNotices[1], kNoticeFontSize, 0, kNoticeColor, 0)),
           ImageLayer(RenderLineTextPart(kNotices[2], kNoticeFontSize, 0, kNoticeColor, 0)),
           ImageLayer(RenderLineTextPart(kNotices[3], kNoticeFontSize, 0, kNoticeColor, 0))}},
      focusBehavior_(this) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  set_movable(false);
  const std::pair<Button*, const char*> buttons[] = {{&websiteButton_, "ab.website"},
                                                     {&feedbackButton_, "ab.feedback"},
                                                     {&shareButton_, "ab.share"},
                                                     {&enableButton_, "ab.enable"}};
  for (const auto& [button, name] : buttons) {
    // The pressed image has the released one's name plus ".dn", as in "ab.share" and
    // "ab.share.dn".
    button->SetImages(UIPart(std::string(name)), UIPart(std::string(name) + ".dn"));
  }
  websiteButton_.set_on_click([this] { OnWebsiteClicked(); });
  feedbackButton_.set_on_click([this] { OnFeedbackClicked(); });
  shareButton_.set_on_click([this] { OnShareClicked(); });
  enableButton_.set_on_click([this] { OnEnableClicked(); });
  AddChild(&logo_);
  AddChild(&exitLabel_);
  AddChild(&closeIcon_);
  AddChild(&websiteButton_);
  AddChild(&feedbackButton_);
  AddChild(&shareButton_);
  AddChild(&enableButton_);
  AddChild(&versionLabel_);
  for (ImageLayer& notice : noticeLabels_) AddChild(&notice);
}

AdPanel::~AdPanel() = default;

void AdPanel::SetShown(bool shown) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A second SetShown(true) must stop here: it would save the focus again while the sheet itself
  // has it, and the earlier layer would be lost.
  if (shown == shown_) return;
  shown_ = shown;
  Window* window = GetWindow();
  if (shown) {
    BringToFront();
    Show();
    // Read before SetFocused moves the focus to the sheet. Without a window there is nothing to
    // save.
    savedFocus_ = window != nullptr ? window->GetState().focus : nullptr;
    SetFocused(true);
  } else {
    Hide();
    // The layer focused before may have left the window meanwhile.
    Layer* saved = savedFocus_;
    savedFocus_ = nullptr;
    if (window != nullptr) {
      // The saved pointer is not followed until it has been found in the window's present tree. If
      // it is null or no longer there, the focus is cleared instead.
      window->SetFocus(IsInTree(window->GetRootLayer(), saved) ? saved : nullptr);
    }
  }
  RequestRedraw();
}

// Both log calls come before the checks, so a press is logged even when there is no owner or the
// address comes back empty and no page opens.
void AdPanel::OpenPage(int button, int close_mode, const char16* path) {
  LogButtonPress(owner_, button);
  LogLeavingForPage(owner_, close_mode);
  const string16 url = GetVendorSiteUrl(VendorSite::kWebsite, path);
  if (owner_ != nullptr && !url.empty()) owner_->OpenUrl(url, string16(), false, 0);
}

void AdPanel::OnWebsiteClicked() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  OpenPage(StatsLog::kButtonAdScreenShareFeedback,
           UserActivityLog_VistramaCloseEvent_CloseMode_kCloseShareFeedback, u"/website/");
}

void AdPanel::OnFeedbackClicked() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  OpenPage(StatsLog::kButtonAdScreenShareFeedback,
           UserActivityLog_VistramaCloseEvent_CloseMode_kCloseShareFeedback, u"/feedback/");
}

void AdPanel::OnShareClicked() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  OpenPage(StatsLog::kButtonAdScreenShareVistrama,
           UserActivityLog_VistramaCloseEvent_CloseMode_kCloseShareVistrama, u"/share/");
}

void AdPanel::OnEnableClicked() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  OpenPage(StatsLog::kButtonAdScreenEnableMySite,
           UserActivityLog_VistramaCloseEvent_CloseMode_kCloseEnableMySite, u"/enable/");
}

// Works from the sizes the images have now. A button whose bitmap is still loading keeps its
// earlier bounds; when the bitmap arrives, Button::OnBitmapLoaded asks its parent for a layout and
// the row is placed again.
void AdPanel::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSRect bounds = GetBounds();
  for (int i = 0; i < kNoticeCount; ++i) {
    ImageLayer& notice = noticeLabels_[static_cast<size_t>(i)];
    const TSPoint at = RoundedCentre(bounds, notice.GetBounds().size);
    notice.SetPosition(TSPoint{at.x, at.y + kNoticeOffsets[i]});
  }
  const TSPoint version = RoundedCentre(bounds, versionLabel_.GetBounds().size);
  versionLabel_.SetPosition(TSPoint{version.x, version.y + kVersionOffset});
  // Left to right: website, feedback, enable, share.
  Button* row[] = {&websiteButton_, &feedbackButton_, &enableButton_, &shareButton_};
  float row_width = 0.0f;
  for (Button* button : row) row_width += button->GetBounds().size.w;
  // The row is centred as one block, with its height taken from the enable button. In bounds 1000
  // wide at 0, four buttons of 100 make a row of 400, so they start at 300, 400, 500 and 600.
  const TSPoint origin = RoundedCentre(bounds, TSSize{row_width, enableButton_.GetBounds().size.h});
  float x = origin.x;
  for (Button* button : row) {
    button->SetPosition(TSPoint{x, origin.y + kButtonRowOffset});
    x += button->GetBounds().size.w;
  }
  const TSSize logo = logo_.GetBounds().size;
  // With bounds 800 high at 0 and a logo 200 high, the top is at -55 + 300 = 245 and the centre at
  // 345, which is 55 above the middle.
  logo_.SetFrame(TSRect{{bounds.origin.x + (bounds.size.w - logo.w) / 2.0f,
                         bounds.origin.y - kLogoLift + (bounds.size.h - logo.h) / 2.0f},
                        logo});
  const TSSize close = closeIcon_.GetBounds().size;
  closeIcon_.SetPosition(TSPoint{bounds.size.w - close.w - kCloseMargin, kCloseMargin});
  const TSSize exit = exitLabel_.GetBounds().size;
  // The hint ends where the close icon begins. With a width of 1000, an icon of 24 and a hint of
  // 100, the icon starts at 956 and the hint runs from 856 to 956.
  exitLabel_.SetPosition(TSPoint{bounds.size.w - close.w - kCloseMargin - exit.w, kExitLabelTop});
}

void AdPanel::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The colour has to be set before the fill that uses it.
  window->SetColor(kSheetColor);
  window->FillQuad(Quad::FromRect(GetBounds()));
}

bool AdPanel::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return true;
}

// The event's position is not looked at: a release that arrives here closes the sheet. If Esc has
// closed it between press and release, SetShown does nothing.
void AdPanel::OnMouseUp(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetShown(false);
}

bool AdPanel::OnKeyDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return true;
}

bool AdPanel::OnKeyUp(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // SetShown(false) gives the focus back, so closing already on the press would let the release of
  // Esc go to the layer focused before.
  if (event.character == kKeyEscape) SetShown(false);
  return true;
}

}  // namespace tesselo
