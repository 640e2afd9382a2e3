// What the wall controller's tests share: a host that records what the
// controller asks of it, a recording process-wide usage log and file
// revealer, the system-property group, and a fixture that installs them with
// offscreen windows.
#ifndef VISTRAMA_TESTS_SCREEN_SCREEN_TEST_SUPPORT_H_
#define VISTRAMA_TESTS_SCREEN_SCREEN_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/engine_globals.h"
#include "core/foundation/file_revealer.h"
#include "core/foundation/property_group.h"
#include "core/render/stats_log.h"
#include "core/render/window.h"
#include "core/render/window_factory.h"
#include "core/ui/screen/content_layer.h"
#include "core/ui/screen/fargrove_feed_config.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/ui_controller_host.h"
#include "core/ui/tooltip_mgr.h"
#include "foundation/main_queue_pump.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/window_factory_linux.h"
#include "render/frame_clock.h"
#include "support/test_preferences.h"

namespace tesselo {

class Layout;

namespace testing_support {

// The text as ASCII (tests' texts are ASCII).
inline std::string Narrow(const string16& text) { return std::string(text.begin(), text.end()); }

// The preference that shows the performance overlay in the upper bar.
inline constexpr char16 kPerformanceOverlayKey[] = u"com.vistrama.debug.performanceoverlay";

// Every call the controller makes upwards, as text, in order.
class RecordingHost : public UIControllerHost {
 public:
  struct Opened {
    string16 url;
    bool inNewTab;
    bool inForeground;
    int flags;
  };

  class Layouts : public LayoutManager {
   public:
    explicit Layouts(RecordingHost* host) : host_(host) {}
    void ClearLayout() override {
      host_->calls.push_back("ClearLayout");
      host_->currentLayout = nullptr;
    }
    void OpenLayoutUrl(const string16& uri, bool) override { host_->layouts.push_back(uri); }
    bool IsCurrentLayout(const string16& name) override {
      return host_->currentLayout != nullptr && host_->currentLayoutName == name;
    }
    const Layout* GetCurrentLayout() override { return host_->currentLayout; }
    std::shared_ptr<const Layout> CopyLayoutForHistory(const Layout& layout) override {
      host_->calls.push_back("CopyLayoutForHistory");
      return std::shared_ptr<const Layout>(&layout, [](const Layout*) {});
    }
    void RestoreLayout(const Layout& layout) override {
      host_->sidebar.push_back("RestoreLayout");
      host_->currentLayout = &layout;
    }
    void DestroyLater() override {
      host_->calls.push_back("DestroyLater");
      delete this;
    }

   private:
    RecordingHost* host_;
  };

  class Sidebar : public SidebarMenuController {
   public:
    Sidebar(RecordingHost* host, UIController* controller) : host_(host), controller_(controller) {}
    void Refresh() override {
      host_->calls.push_back(controller_->GetMainLayer() != nullptr ? "Refresh after tree"
                                                                    : "Refresh before tree");
    }
    void OpenSection(const string16& name, const string16& layout_url,
                     const string16& query_tail) override {
      host_->sidebar.push_back("OpenSection " + Narrow(name) + " " + Narrow(layout_url) +
                               (query_tail.empty() ? "" : " " + Narrow(query_tail)));
    }
    void OpenSearchLayout(const string16& name, const string16& layout_url) override {
      host_->sidebar.push_back("OpenSearchLayout " + Narrow(name) + " " + Narrow(layout_url));
    }
    void ReactivateCurrentItem() override {
      host_->sidebar.push_back("ReactivateCurrentItem");
      if (host_->onReactivate) host_->onReactivate();
    }

   private:
    RecordingHost* host_;
    UIController* controller_;
  };

  class Updater : public StatsLogUpdater {
   public:
    explicit Updater(RecordingHost* host) : host_(host) {}
    void SetForceFlush(bool force) override { force_ = force; }
    void Update() override { host_->calls.push_back(force_ ? "Update forced" : "Update"); }
    void DeleteWhenIdle(std::unique_ptr<StatsLog> log,
                        std::unique_ptr<FargroveFeedConfig> config) override {
      host_->calls.push_back(log != nullptr && config != nullptr ? "DeleteWhenIdle with log"
                                                                 : "DeleteWhenIdle");
      StatsLogUpdater::DeleteWhenIdle(std::move(log), std::move(config));
    }

   private:
    RecordingHost* host_;
    bool force_ = false;
  };

  class SharedUpdater : public SharedStatsLogUpdater {
   public:
    explicit SharedUpdater(RecordingHost* host) : host_(host) {}
    void Update() override { host_->calls.push_back("SharedUpdate"); }

   private:
    RecordingHost* host_;
  };

  void OnControllerClosed(UIController* controller) override { calls.push_back("OpenedClosed"); }
  void OpenUrl(const string16& url, bool in_new_tab, bool in_foreground, int flags) override {
    opened.push_back({url, in_new_tab, in_foreground, flags});
  }
  void OnFirstOpen() override { calls.push_back("OnFirstOpen"); }
  LayoutManager* CreateLayoutManager(UIController* controller) override {
    // Init's steps 1 to 5 are done, 7 is not.
    const bool before = controller->GetStatsLog() && controller->GetFocusMgr() &&
                        controller->GetInteractiveModeMgr() && controller->GetFeedConfig() &&
                        controller->GetFeedController() && !controller->GetTooltipMgr();
    calls.push_back(before ? "CreateLayoutManager in order" : "CreateLayoutManager");
    return new Layouts(this);
  }
  SidebarMenuController* CreateSidebarMenuController(UIController* controller) override {
    const bool in_order = controller->GetTooltipMgr() && !controller->GetSlideshowController();
    calls.push_back(in_order ? "CreateSidebarMenuController in order"
                             : "CreateSidebarMenuController");
    return new Sidebar(this, controller);
  }
  StatsLogUpdater* CreateStatsLogUpdater(UIController* controller) override {
    calls.push_back(controller->GetMainLayer() ? "CreateStatsLogUpdater in order"
                                               : "CreateStatsLogUpdater");
    return new Updater(this);
  }
  SharedStatsLogUpdater* GetSharedStatsLogUpdater() override { return &shared_; }

  std::vector<std::string> calls;
  std::vector<Opened> opened;
  std::vector<string16> layouts;
  // What the feed controller asked of the sidebar and of the layouts it
  // restores.
  std::vector<std::string> sidebar;
  // Run when the sidebar is asked for its current item (a test's home feed).
  std::function<void()> onReactivate;
  // The layout the manager calls current (not owned); null: none.
  const Layout* currentLayout = nullptr;
  string16 currentLayoutName;

 private:
  SharedUpdater shared_{this};
};

class RecordingSharedLog : public SharedStatsLog {
 public:
  void MarkWallOpened() override { calls.push_back("MarkWallOpened"); }
  void SetFpsSample(float fps) override {
    calls.push_back("SetFpsSample");
    fps_ = fps;
  }
  void RecordWindowPerformance(const Window&) override {
    calls.push_back("RecordWindowPerformance");
  }
  void LogWallClose() override { calls.push_back("LogWallClose"); }
  void RecordFeatureUse(UsageFeature feature) override {
    calls.push_back("RecordFeatureUse " + std::to_string(static_cast<int>(feature)));
  }
  void RecordServiceRequestStart(VistramaService service) override {
    calls.push_back("RecordServiceRequestStart " + std::to_string(static_cast<int>(service)));
  }
  void RecordServiceError(VistramaService service) override {
    calls.push_back("RecordServiceError " + std::to_string(static_cast<int>(service)));
  }
  void RecordServiceSuccess(VistramaService service) override {
    calls.push_back("RecordServiceSuccess " + std::to_string(static_cast<int>(service)));
  }
  void RecordServiceTimeout(VistramaService service) override {
    calls.push_back("RecordServiceTimeout " + std::to_string(static_cast<int>(service)));
  }
  std::vector<std::string> calls;
  float fps_ = 0.0f;
};

class RecordingRevealer : public FileRevealer {
 public:
  bool Reveal(const string16& path) override {
    revealed.push_back(path);
    return true;
  }
  std::vector<string16> revealed;
};

class NoWindows : public WindowFactory {
 public:
  std::unique_ptr<Window> Create(WindowOwner*, const WindowSpec&) override {
    ++calls;
    return nullptr;
  }
  int calls = 0;
};

// Switches the content layer of an open controller to the wall (or the
// detail view) without the animation.
inline void ShowDisplayAtOnce(UIController* controller, bool wall) {
  ContentLayer& content = controller->GetMainLayer()->content();
  content.SetDisplay(wall ? static_cast<ContentDisplayLayer*>(content.GetWallLayer())
                          : content.GetDetailLayer());
}

// The value of a system property; "<unset>" when it has none.
inline std::string SystemProperty(const char16* name) {
  string16 value;
  if (!EngineGlobals::Instance()->systemProperties->Get(name, &value)) return "<unset>";
  return std::string(value.begin(), value.end());
}

// What a controller under test finds installed: the host (a RecordingHost
// or a subclass), the recording usage log and file revealer, and offscreen
// windows. A base of its own for fixtures that derive from another one.
template <typename Host>
class ControllerServices {
 protected:
  // Makes controller_, with a system-property group in place, the first
  // opening not yet seen and the frame clock as no window had ticked.
  void CreateController() {
    ResetFrameTime();
    EngineGlobals* globals = EngineGlobals::Instance();
    if (!globals->systemProperties) {
      globals->systemProperties = std::make_unique<InMemoryPropertyGroup>();
      madeSystemProperties_ = true;
    }
    UIController::ResetFirstOpeningForTesting();
    controller_ = UIController::Create();
    ASSERT_NE(controller_, nullptr);
  }
  // A group CreateController made goes with the fixture, and the values the
  // controller wrote into it: the next test starts without one, as alone.
  ~ControllerServices() {
    if (madeSystemProperties_) EngineGlobals::Instance()->systemProperties.reset();
  }

  Host host_;
  UIControllerHost::ScopedInstall installHost_{&host_};
  RecordingSharedLog shared_;
  SharedStatsLog::ScopedInstall installShared_{&shared_};
  RecordingRevealer revealer_;
  FileRevealer::ScopedInstall installRevealer_{&revealer_};
  WindowFactoryLinux offscreen_{std::string()};
  WindowFactory::ScopedInstall installWindows_{&offscreen_};
  UIController* controller_ = nullptr;
  bool madeSystemProperties_ = false;
};

// Controllers opened on offscreen windows (skipped without an EGL device),
// with the recording host, usage log and revealer installed.
class ControllerTest : public ::testing::Test, protected ControllerServices<RecordingHost> {
 protected:
  void SetUp() override { CreateController(); }

  void TearDown() override {
    delete controller_;
    pump_.Drain();
    RemovePreference(UIController::kMultisamplingKey);
  }

  bool HasGl() const { return EglHeadlessContext::IsDeviceAvailable(); }

  MainQueuePump pump_;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SCREEN_SCREEN_TEST_SUPPORT_H_
