/*
 * Maps button ids to the names they are logged under, and supplies the process-wide log used while
 * none is installed. The two parts share no state.
 */
#include "core/render/stats_log.h"

namespace tesselo {

namespace {

// Indexed directly by ButtonId, so the order must match the enum exactly; a swapped pair would log
// presses under the wrong name. A new button needs an enumerator, a larger kButtonIdCount and an
// entry here. Too many entries fail to compile, but too few leave null pointers at the end, which
// GetButtonName would return.
constexpr const char* kButtonNames[StatsLog::kButtonIdCount] = {
    "kButtonUpperNavClose",
    "kButtonUpperNavMinimize",
    "kButtonUpperNavNavigateForward",
    "kButtonUpperNavNavigateBackward",
    "kButtonUpperNavHome",
    "kButtonUpperNavLogin",
    "kButtonUpperNavLogout",
    "kButtonLowerNavWallVistramaLogo",
    "kButtonLowerNavFullScreenVistramaLogo",
    "kButtonLowerNavSwitchViewMode",
    "kButtonMetadataAttribution",
    "kButtonMetadataShowRegistrationPopup",
    "kButtonMetadataStartMessage",
    "kButtonMetadataFitToScreen",
    "kButtonMetadataVideoSeek",
    "kButtonMetadataVideoVolumeChange",
    "kButtonMetadataVideoPause",
    "kButtonMetadataVideoPlay",
    "kButtonDetailArrowBack",
    "kButtonDetailArrowForward",
    "kButtonDetailPageBack",
    "kButtonDetailPageForward",
    "kButtonDetailSlideshowStart",
    "kButtonDetailSlideshowStop",
    "kButtonRegistrationPopupCancel",
    "kButtonRegistrationPopupRegister",
    "kButtonRegistrationPopupLogin",
    "kButtonLoginPopupForgotPassword",
    "kButtonLoginPopupRegister",
    "kButtonLoginPopupCancel",
    "kButtonLoginPopupLogin",
    "kButtonMessagePopupCancel",
    "kButtonMessagePopupSend",
    "kButtonMessagePopupRemoveMedia",
    "kButtonMessagePopupRemoveContact",
    "kButtonHudDiscovery",
    "kButtonHudAmazon",
    "kButtonAdScreenShareFeedback",
    "kButtonAdScreenShareVistrama",
    "kButtonAdScreenEnableMySite",
    "kButtonNotificationPanelPreviousFeed",
    "kButtonIEAutoUpgradeInstall",
    "kButtonIEAutoUpgradeRemindMeLater",
    "kButtonIEAutoUpgradeSkip",
    "kButtonIEAutoUpgradeFailed",
    "kButtonSafariAutoUpdateLater",
    "kButtonSafariAutoUpdateSkip",
    "kButtonSafariAutoUpdateInstall",
    "kButtonSafariAutoUpgradeFailed",
    "kButtonTutorialClose",
    "kButtonHudShopping",
    "kButtonHudPlaces",
    "kButtonMetadataStar",
    "kButtonMetadataBroadcast",
    "kButtonUpperNavPrefs",
    "kButtonRegistrationPopupTOS",
    "kButtonRegistrationPopupPrivacy",
    "kButtonMetadataShowRegistrationOrLoginPopup",
    "kButtonRegistrationOptInOutButton",
    "kButtonHudLocal",
    "kButtonReturnToVistrama",
    "kButtonReturnToVistramaClose",
    "kButtonUpperNavRestore",
    "kButtonLowerNavHelp",
    "kButtonMetadataFeedStar",
    "kButtonSidebarPin",
};

}  // namespace

// Takes a plain int, so values outside the enum are possible: 65 gives "kButtonSidebarPin", while
// 66 and -1 give the empty string rather than null. The results are string literals, which the
// caller must not free.
const char* StatsLog::GetButtonName(int button) {
  if (button < 0 || button >= kButtonIdCount) return "";
  return kButtonNames[button];
}

// An instance of the base class itself, whose virtual methods have do-nothing bodies, so callers
// need no null check. It is created on the first call and never deleted.
SharedStatsLog* SharedStatsLog::Fallback() {
  static SharedStatsLog* const none = new SharedStatsLog;
  return none;
}

}  // namespace tesselo
