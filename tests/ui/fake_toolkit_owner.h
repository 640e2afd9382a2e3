// The wall controller as the toolkit sees it: a recording usage log, an
// open flag the test sets (announced on the window signal), the
// interactive-mode switch, and the feed moves and links it is asked for.
#ifndef VISTRAMA_TESTS_UI_FAKE_TOOLKIT_OWNER_H_
#define VISTRAMA_TESTS_UI_FAKE_TOOLKIT_OWNER_H_

#include <memory>
#include <string>
#include <vector>

#include "core/render/recording_stats_log.h"
#include "core/ui/interactive_mode_mgr.h"
#include "core/ui/toolkit_owner.h"

namespace tesselo::testing_support {

class FakeToolkitOwner : public ToolkitOwner {
 public:
  StatsLog* GetStatsLog() const override { return log.get(); }
  bool IsWindowOpen() const override { return open; }
  sigslot::signal0<>& WindowOpenedOrClosed() override { return openedClosed; }
  InteractiveModeMgr* GetInteractiveModeMgr() const override { return mode.get(); }
  void GoBack() override { calls.push_back("back"); }
  void ReloadFeed() override { calls.push_back("reload"); }
  sigslot::signal0<>& FeedContentChanged() override { return feedChanged; }
  void OpenUrl(const string16& url, const string16& item_guid, bool same_tab_foreground,
               int flags) override {
    opened.push_back(url);
  }

  void SetOpen(bool is_open) {
    open = is_open;
    openedClosed.emit();
  }

  std::unique_ptr<RecordingStatsLog> log = std::make_unique<RecordingStatsLog>();
  std::unique_ptr<InteractiveModeMgr> mode{InteractiveModeMgr::Create()};
  sigslot::signal0<> openedClosed;
  sigslot::signal0<> feedChanged;
  // "back" and "reload", in order.
  std::vector<std::string> calls;
  // The links opened, in order.
  std::vector<string16> opened;
  bool open = true;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_UI_FAKE_TOOLKIT_OWNER_H_
