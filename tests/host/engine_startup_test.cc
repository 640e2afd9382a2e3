// The engine's one-time start-up: its steps in order through a recording
// step table that runs the engine's own steps, its threads, its shut-down.
#include "host/gecko/engine_startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/build_info.h"
#include "core/foundation/config_cookie_source.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/launcher_manager.h"
#include "core/foundation/preferences.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/shortcuts.h"
#include "core/foundation/storage.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/utf.h"
#include "core/foundation/worker_pool.h"
#include "core/render/bitmap.h"
#include "core/render/engine_platform.h"
#include "core/render/gpu_effect.h"
#include "core/render/image_size.h"
#include "core/render/screen.h"
#include "core/render/window.h"
#include "core/render/window_factory.h"
#include "core/service/client_info_filler.h"
#include "core/service/fargrove_config.h"
#include "core/service/service_host.h"
#include "core/service/usage/ads_service_request.h"
#include "core/service/usage/user_activity_shared_stats_log.h"
#include "core/store/account_notices.h"
#include "core/store/ds_object_db.h"
#include "core/store/feed.h"
#include "core/ui/screen/ad_request.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/ui_controller_host.h"
#include "core/ui/uiparts/uiparts.h"
#include "foundation/main_queue_pump.h"
#include "host/gecko/plugin.h"
#include "host/gecko/web_page.h"
#include "host/host_launch_page.h"
#include "host/host_test_plugin.h"
#include "platform/linux/engine_platform_linux.h"
#include "platform/linux/font_files_fontconfig.h"
#include "platform/linux/image_decoder_linux.h"
#include "platform/linux/system_info_linux.h"
#include "render/fake_window.h"
#include "support/patience.h"
#include "support/sqlite_files.h"
#include "support/temp_dir.h"
#include "support/test_preferences.h"
#include "support/vendor_hosts.h"

namespace tesselo {
namespace {

using Steps = std::vector<std::string>;

const Steps kNewInstallation = {"1",   "2",   "3",   "4",  "5",  "6",   "7",  "7a",  "8",
                                "9",   "10",  "11",  "12", "13", "13a", "14", "15a", "15b",
                                "15c", "15d", "15e", "16", "17", "18",  "19", "20",  "21"};
const Steps kSameVersion = {"1",  "2",  "3",  "4",   "5",  "6",  "7",  "7a", "8",  "9",  "10",
                            "11", "12", "13", "13a", "14", "16", "17", "18", "19", "20", "21"};

// What a host sets before start-up, once per process: its folders (a
// temporary home), the resource folder with the art the build drew, the
// shipped strings and the settings store.
void SetUpProcessOnce() {
  static testing_support::ScopedTempDir* const home = [] {
    auto* dir = new testing_support::ScopedTempDir("vistrama-startup");
    setenv("HOME", dir->path().c_str(), 1);
    setenv("XDG_DATA_HOME", (dir->path() + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir->path() + "/config").c_str(), 1);
    SetResourceFolder(Utf8ToUtf16(VISTRAMA_RESOURCE_DIR));
    ConfigSettings::Instance()->Set(u"Localization", u"File", Utf8ToUtf16(VISTRAMA_SOURCE_STRINGS));
    BitmapManager::SetResourcePathResolver(&ResolveInResourceFolder);
    Storage::Instance()->Open(Utf8ToUtf16(dir->path()));
    return dir;
  }();
  ASSERT_TRUE(home->ok());
  ASSERT_TRUE(Storage::Instance()->IsOpen());
}

class RecordingShortcuts : public Shortcuts {
 public:
  void InitializeShortcuts() override { calls.push_back("InitializeShortcuts"); }
  void ShutdownShortcuts() override { calls.push_back("ShutdownShortcuts"); }
  bool CreateDesktopShortcut(const string16& url, const string16& title) override {
    calls.push_back("desktop " + Utf16ToUtf8(title));
    return false;
  }
  bool CreateStartMenuShortcut(const string16& url, const string16& name, const string16& title,
                               bool overwrite) override {
    calls.push_back("start menu " + Utf16ToUtf8(title));
    return true;
  }
  std::vector<std::string> calls;
};

// Records each step's number and thread, then runs the engine's own step.
class RecordingSteps : public EngineSteps {
 public:
  void DetectLocale() override {
    Run("1", [this] { EngineSteps::DetectLocale(); });
  }
  void StoreDefaultFontName() override {
    Run("2", [this] { EngineSteps::StoreDefaultFontName(); });
  }
  void FillSystemArchInfo() override {
    Run("3", [this] { EngineSteps::FillSystemArchInfo(); });
  }
  void LoadLocalizedStrings() override {
    Run("4", [this] { EngineSteps::LoadLocalizedStrings(); });
  }
  void LoadUIParts() override {
    Run("5", [this] {
      EngineSteps::LoadUIParts();
      atlasPartLoaded = UIParts::Instance()->Lookup("ln.bg").bitmap != nullptr;
    });
  }
  void CreateBitmapManager() override {
    Run("6", [this] { EngineSteps::CreateBitmapManager(); });
  }
  void OpenSettingsStore() override {
    Run("7", [this] { EngineSteps::OpenSettingsStore(); });
  }
  void MakeServiceConfig() override {
    Run("7a", [this] { EngineSteps::MakeServiceConfig(); });
  }
  VersionCheck CheckVersion() override {
    VersionCheck check;
    Run("8", [&] { check = EngineSteps::CheckVersion(); });
    return check;
  }
  void CreatePreferenceGroup(EngineGlobals* globals) override {
    Run("9", [&] { EngineSteps::CreatePreferenceGroup(globals); });
  }
  bool RegisterPreferenceDefaults(EngineGlobals* globals) override {
    bool result = false;
    Run("10", [&] { result = !failDefaults && EngineSteps::RegisterPreferenceDefaults(globals); });
    return result;
  }
  bool SetUpSystemProperties(EngineGlobals* globals, bool changed) override {
    bool result = false;
    Run("11", [&] { result = EngineSteps::SetUpSystemProperties(globals, changed); });
    return result;
  }
  void PlatformInitialize() override {
    Run("12", [this] {
      EngineSteps::PlatformInitialize();
      textureSizeAfterPlatform = GetMaxTextureSize();
    });
  }
  void InitTextRenderer() override {
    Run("13", [this] { EngineSteps::InitTextRenderer(); });
  }
  void FillEffectTable() override {
    Run("13a", [this] {
      EngineSteps::FillEffectTable();
      effectsAfterStep = GetGpuEffectTable().size();
    });
  }
  void StartTickClock() override {
    Run("14", [this] { EngineSteps::StartTickClock(); });
  }
  void UpdateWelcome(int32_t kind) override {
    welcomeKind = kind;
    Run("15a", [&] { EngineSteps::UpdateWelcome(kind); });
  }
  void PrepareUninstallLogs() override {
    Run("15b", [this] { EngineSteps::PrepareUninstallLogs(); });
  }
  void DeleteCachedConfig() override {
    Run("15c", [this] { EngineSteps::DeleteCachedConfig(); });
  }
  void PlatformStartupHook() override {
    Run("15d", [this] { EngineSteps::PlatformStartupHook(); });
  }
  void MigrateLocalConfig(const VersionCheck& check) override {
    Run("15e", [&] { EngineSteps::MigrateLocalConfig(check); });
  }
  void StartServiceClient() override {
    Run("16", [this] { EngineSteps::StartServiceClient(); });
  }
  void CreateSearchProviders() override {
    Run("17", [this] { EngineSteps::CreateSearchProviders(); });
  }
  // The launcher of the process would bind Preferences to whichever group
  // exists now; one of the test's own over the same store does the same work.
  void StartLauncher() override {
    Run("18", [] { LauncherManager(Storage::Instance(), nullptr).Start(); });
  }
  void SetLaunchButtonHandler() override {
    Run("19", [this] { EngineSteps::SetLaunchButtonHandler(); });
  }
  void InitializeShortcuts() override {
    Run("20", [this] { EngineSteps::InitializeShortcuts(); });
  }
  void SeedRandom() override {
    Run("21", [this] { EngineSteps::SeedRandom(); });
  }

  void StopServiceTimers() override {
    Run("StopServiceTimers", [this] { EngineSteps::StopServiceTimers(); });
  }
  void FreeNoisePattern() override {
    Run("FreeNoisePattern", [this] { EngineSteps::FreeNoisePattern(); });
  }
  void PlatformShutdown() override {
    Run("PlatformShutdown", [this] { EngineSteps::PlatformShutdown(); });
  }
  void ShutdownShortcuts() override {
    Run("ShutdownShortcuts", [this] { EngineSteps::ShutdownShortcuts(); });
  }
  void WaitForStoreWorker() override {
    Run("WaitForStoreWorker", [this] { EngineSteps::WaitForStoreWorker(); });
  }

  Steps steps;
  std::vector<std::thread::id> threads;
  // Called before each step with its name.
  std::function<void(const std::string&)> beforeStep;
  bool failDefaults = false;
  bool atlasPartLoaded = false;
  size_t textureSizeAfterPlatform = 0;
  int32_t welcomeKind = -1;
  size_t effectsAfterStep = 99;

 private:
  void Run(const std::string& name, const std::function<void()>& step) {
    steps.push_back(name);
    threads.push_back(std::this_thread::get_id());
    if (beforeStep) beforeStep(name);
    step();
  }
};

// A main loop that counts its wakes, each one a post to an empty queue.
class CountingPump : public MainQueuePump {
 public:
  void WakeMainQueue() override {
    {
      std::lock_guard<std::mutex> lock(countMutex_);
      ++wakes_;
    }
    woken_.notify_all();
    MainQueuePump::WakeMainQueue();
  }
  int wakes() {
    std::lock_guard<std::mutex> lock(countMutex_);
    return wakes_;
  }
  // Waits until the queue has been woken `count` times; false after the
  // pump's patience.
  bool WaitForWakes(int count) {
    std::unique_lock<std::mutex> lock(countMutex_);
    return woken_.wait_for(lock, kPatience, [&] { return wakes_ >= count; });
  }

 private:
  std::mutex countMutex_;
  std::condition_variable woken_;
  int wakes_ = 0;
};

// The Linux platform, telling whether start-up gave it a will-hide handler.
class StartupWatchPlatform : public EnginePlatformLinux {
 public:
  bool HasWillHideHandler() const { return static_cast<bool>(will_hide_handler()); }
};

class EngineStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpProcessOnce());
    pump_.Drain();
    savedTextureSize_ = GetMaxTextureSize();
    SetMaxTextureSize(16);
  }
  void TearDown() override {
    pump_.Drain();
    SetMaxTextureSize(savedTextureSize_);
  }

  // The stored version as a new installation or the same version leaves it.
  static void StoreVersion(const string16& version) { Storage::Instance()->SetVersion(version); }

  CountingPump pump_;
  // A build that names the vendor's hosts: the launcher has a page to link.
  testing_support::ScopedVendorHosts vendorHosts_;
  RecordingSteps steps_;
  EngineStartup startup_{&steps_};
  EngineGlobals globals_;

  ImageDecoderLinux decoder_;
  ImageDecoder::ScopedInstall installDecoder_{&decoder_};
  FontFilesFontconfig fonts_;
  FontFiles::ScopedInstall installFonts_{&fonts_};
  FixedScreens screens_{{FixedScreen(TSRect{{0, 0}, {1280, 800}}, 24)}};
  Screens::ScopedInstall installScreens_{&screens_};
  StartupWatchPlatform platform_;
  EnginePlatform::ScopedInstall installPlatform_{&platform_};
  RecordingShortcuts shortcuts_;
  Shortcuts::ScopedInstall installShortcuts_{&shortcuts_};
  LaunchButton button_;
  LaunchButton::ScopedInstall installButton_{&button_};
  size_t savedTextureSize_ = 0;
};

TEST_F(EngineStartupTest, NewInstallationRunsEveryStepInlineOnTheMainThread) {
  StoreVersion(u"");
  for (const char16* key :
       {LauncherManager::kDesktopShortcutKey, LauncherManager::kStartMenuShortcutKey}) {
    Storage::Instance()->Delete(u"Prefs", u"Misc", key);
  }
  const int wakes = pump_.wakes();
  EXPECT_TRUE(startup_.EnsureInitialized(&globals_));
  EXPECT_EQ(steps_.steps, kNewInstallation);
  // Inline: nothing was posted, every step ran on this thread.
  EXPECT_EQ(pump_.wakes(), wakes);
  for (const std::thread::id& thread : steps_.threads) {
    EXPECT_EQ(thread, std::this_thread::get_id());
  }
  EXPECT_TRUE(globals_.initialized);
  EXPECT_EQ(steps_.welcomeKind, VersionCheck::kNewInstall);

  // What the steps left.
  EXPECT_EQ(EngineGlobals::defaultFontName, fonts_.GetDefaultFontName());
  EXPECT_TRUE(steps_.atlasPartLoaded);
  EXPECT_EQ(steps_.textureSizeAfterPlatform, static_cast<size_t>(ProbeRendererInfo()));
  // This library installs no effect-table filler: the table stays empty.
  EXPECT_EQ(steps_.effectsAfterStep, 0u);
  ASSERT_NE(globals_.preferences, nullptr);
  string16 value;
  EXPECT_TRUE(Preferences(globals_.preferences.get()).Get(UIController::kMultisamplingKey, &value));
  ASSERT_NE(globals_.systemProperties, nullptr);
  EXPECT_TRUE(globals_.systemProperties->Get(u"sys.client-version", &value));
  // The service configuration, made before the group, is in it too, and its
  // cookie is the one the request headers carry.
  EXPECT_TRUE(globals_.systemProperties->Get(u"sys.video-resolution-factor", &value));
  EXPECT_EQ(value, u"0.300000");
  EXPECT_TRUE(globals_.systemProperties->Get(u"sys.config-cookie", &value));
  EXPECT_EQ(value, FargroveConfig::Instance()->GetCookie());
  EXPECT_EQ(ConfigCookieSource::Get(), FargroveConfig::Instance());
  EXPECT_EQ(ServiceHost::Get(), Plugin::Instance());
  EXPECT_EQ(shortcuts_.calls,
            (std::vector<std::string>{"desktop Launch Vistrama", "start menu Launch Vistrama",
                                      "InitializeShortcuts"}));
  ASSERT_TRUE(button_.GetClickHandler());
  button_.GetClickHandler()();  // the host object's handler, which does nothing yet
  // Hiding the application takes the walls out of full screen from now on.
  EXPECT_TRUE(platform_.HasWillHideHandler());
  EXPECT_TRUE(platform_.IsWatchingWillHide());

  // A call after the end runs nothing and posts nothing.
  EXPECT_TRUE(startup_.EnsureInitialized(&globals_));
  EXPECT_EQ(steps_.steps.size(), kNewInstallation.size());
  EXPECT_EQ(pump_.wakes(), wakes);
}

// The service step installs the process's usage log (before the install
// notices, which carry its client information), but leaves one already
// installed in place.
TEST_F(EngineStartupTest, ServiceStepInstallsTheUsageLogUnlessOneIsThere) {
  class StartupTestLog : public SharedStatsLog {};
  StartupTestLog test_log;
  EngineSteps steps;
  {
    SharedStatsLog::ScopedInstall install(&test_log);
    steps.MakeServiceConfig();
    EXPECT_EQ(SharedStatsLog::Get(), &test_log);
  }
  steps.MakeServiceConfig();
  UserActivitySharedStatsLog* log = UserActivitySharedStatsLog::Instance();
  EXPECT_EQ(SharedStatsLog::Get(), log);
  EXPECT_EQ(LoginEventLog::Get(), log);
  EXPECT_EQ(ClientInfoFiller::Get(), log);
}

// The service client's step installs the ads service's request maker, but
// leaves one already installed in place.
TEST_F(EngineStartupTest, ServiceClientStepInstallsTheAdsMakerUnlessOneIsThere) {
  class StartupTestMaker : public AdRequestMaker {
   public:
    AdRequest* Create(const ContentFeedPtr&, const ClientConfig_FeedConfig_AdPlacement&,
                      int) override {
      return nullptr;
    }
  };
  StartupTestMaker maker;
  EngineSteps steps;
  steps.MakeServiceConfig();
  {
    AdRequestMaker::ScopedInstall install(&maker);
    steps.StartServiceClient();
    EXPECT_EQ(AdRequestMaker::Get(), &maker);
  }
  {
    AdRequestMaker::ScopedInstall none(nullptr);
    ASSERT_EQ(AdRequestMaker::Get(), AdRequestMaker::Fallback());
    steps.StartServiceClient();
    EXPECT_EQ(AdRequestMaker::Get(), AdsServiceRequestMaker::Instance());
  }
}

TEST_F(EngineStartupTest, SameVersionSkipsTheVersionSteps) {
  StoreVersion(GetClientVersion());
  EXPECT_TRUE(startup_.EnsureInitialized(&globals_));
  EXPECT_EQ(steps_.steps, kSameVersion);
  EXPECT_EQ(steps_.welcomeKind, -1);
}

TEST_F(EngineStartupTest, FailedDefaultsLeaveTheResultFalseAndTheRestRuns) {
  StoreVersion(GetClientVersion());
  steps_.failDefaults = true;
  EXPECT_FALSE(startup_.EnsureInitialized(&globals_));
  EXPECT_EQ(steps_.steps, (Steps{"1",  "2",  "3",   "4",  "5",  "6",  "7",  "7a", "8",  "9", "10",
                                 "12", "13", "13a", "14", "16", "17", "18", "19", "20", "21"}));
  EXPECT_FALSE(globals_.initialized);
  EXPECT_EQ(globals_.systemProperties, nullptr);
  // Finished all the same: nothing runs again.
  EXPECT_FALSE(startup_.EnsureInitialized(&globals_));
  EXPECT_EQ(steps_.steps.size(), 21u);
}

TEST_F(EngineStartupTest, FirstCallFromAWorkerPostsAndWaitsForTheEnd) {
  StoreVersion(GetClientVersion());
  std::atomic<bool> returned{false};
  bool worker_waited = false;
  steps_.beforeStep = [&](const std::string& name) {
    if (name == "21") worker_waited = !returned;
  };
  bool result = false;
  std::thread worker([&] {
    result = startup_.EnsureInitialized(&globals_);
    returned = true;
    pump_.WakeMainQueue();
  });
  EXPECT_TRUE(pump_.RunUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_TRUE(result);
  EXPECT_TRUE(worker_waited);
  EXPECT_EQ(steps_.steps, kSameVersion);
  for (const std::thread::id& thread : steps_.threads) {
    EXPECT_EQ(thread, std::this_thread::get_id());
  }
}

TEST_F(EngineStartupTest, CallsWhileRunningReturnFalseAtOnce) {
  StoreVersion(GetClientVersion());
  bool main_again = true;
  bool worker_again = true;
  steps_.beforeStep = [&](const std::string& name) {
    if (name != "12") return;
    main_again = startup_.EnsureInitialized(&globals_);
    // Would never return if it waited: the main thread is busy here.
    std::thread worker([&] { worker_again = startup_.EnsureInitialized(&globals_); });
    worker.join();
  };
  EXPECT_TRUE(startup_.EnsureInitialized(&globals_));
  EXPECT_FALSE(main_again);
  EXPECT_FALSE(worker_again);
  EXPECT_EQ(steps_.steps, kSameVersion);
}

// A main-thread caller does not go on while a worker's posted start-up is
// pending: it runs it, and what it does next sees the preference group.
TEST_F(EngineStartupTest, MainThreadRunsAPendingPostedStartUpInline) {
  StoreVersion(GetClientVersion());
  const int wakes = pump_.wakes();
  std::atomic<bool> returned{false};
  bool result = false;
  std::thread worker([&] {
    result = startup_.EnsureInitialized(&globals_);
    returned = true;
  });
  EXPECT_TRUE(pump_.WaitForWakes(wakes + 1));  // posted, not yet run

  const bool main_result = startup_.EnsureInitialized(&globals_);
  // Released at the end of the run the main thread just made.
  worker.join();
  EXPECT_TRUE(main_result);
  EXPECT_TRUE(returned);
  EXPECT_TRUE(result);
  // What the main thread does next finds the group with its defaults.
  ASSERT_NE(globals_.preferences, nullptr);
  string16 value;
  EXPECT_TRUE(Preferences(globals_.preferences.get()).Get(UIController::kMultisamplingKey, &value));
  UIController* controller = UIController::Create();
  EXPECT_NE(controller, nullptr);
  delete controller;

  // The posted task finds the start-up done.
  pump_.Drain();
  EXPECT_EQ(steps_.steps, kSameVersion);
  for (const std::thread::id& thread : steps_.threads) {
    EXPECT_EQ(thread, std::this_thread::get_id());
  }
}

TEST_F(EngineStartupTest, ShutdownRunsItsStepsInOrderAndStartUpStaysDone) {
  StoreVersion(GetClientVersion());
  ASSERT_TRUE(startup_.EnsureInitialized(&globals_));
  steps_.steps.clear();
  shortcuts_.calls.clear();
  startup_.Shutdown();
  EXPECT_EQ(steps_.steps, (Steps{"StopServiceTimers", "FreeNoisePattern", "PlatformShutdown",
                                 "ShutdownShortcuts", "WaitForStoreWorker"}));
  EXPECT_EQ(shortcuts_.calls, (std::vector<std::string>{"ShutdownShortcuts"}));
  EXPECT_FALSE(platform_.IsWatchingWillHide());
  // The globals stay; a later call runs nothing.
  EXPECT_TRUE(globals_.initialized);
  EXPECT_NE(globals_.preferences, nullptr);
  EXPECT_TRUE(startup_.EnsureInitialized(&globals_));
  EXPECT_EQ(steps_.steps.size(), 5u);
}

// The store worker's thread dies with the process: shut-down waits for what
// is queued there, so a save posted just before it is on disk when it ends.
TEST_F(EngineStartupTest, ShutdownWritesTheSavesPostedJustBefore) {
  StoreVersion(GetClientVersion());
  ASSERT_TRUE(startup_.EnsureInitialized(&globals_));
  testing_support::ScopedTempDir folder("vistrama-shutdown-saves");
  ASSERT_TRUE(folder.ok());
  ConfigSettings::Instance()->Set(DsObjectDb::kSettingsSection, u"DsObjects", u"true");
  DsObjectDb db;
  db.OpenInFolder(Utf8ToUtf16(folder.path()));
  db.CreateTables();
  ASSERT_TRUE(db.IsOpen());
  // The worker is still busy when the saves are posted and shut-down begins.
  GetStoreWorkerPool()->Post([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
  auto feed = std::make_shared<Feed>();
  feed->set_id(7);
  feed->set_revision(1);
  feed->weblink_ = u"https://example.test/feed.xml";
  feed->title_ = u"Saved at exit";
  db.PostSaveBatch({feed});
  feed.reset();
  startup_.Shutdown();
  EXPECT_EQ(testing_support::Query(folder.File("vistrama_dsobjects_sqlite3.db"),
                                   "SELECT DISTINCT DsObjectId FROM DsObjects"),
            (testing_support::Rows{{"7"}}));
  ConfigSettings::Instance()->Remove(DsObjectDb::kSettingsSection, u"DsObjects");
  pump_.Drain();
}

TEST_F(EngineStartupTest, StoreWorkerWaitIsBoundedAndSaysWhenItTimesOut) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  GetStoreWorkerPool()->Post([release] {
    const auto give_up = std::chrono::steady_clock::now() + MainQueuePump::kPatience;
    while (!*release && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  ::testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  const bool idle = WaitForStoreWorker(0.2);
  const auto waited = std::chrono::steady_clock::now() - start;
  const std::string said = ::testing::internal::GetCapturedStderr();
  *release = true;
  EXPECT_FALSE(idle);
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, MainQueuePump::kPatience);
  EXPECT_EQ(said,
            "vistrama: the store worker did not finish within 0.2 seconds; unsaved changes may "
            "be lost\n");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(WaitForStoreWorker(testing_support::kPatienceSeconds));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The host object over a browser side of the test, with the engine running:
// what it does with the controller of the host's walls.
class StartupTestPlugin final : public testing_support::HostTestPluginBase {
 public:
  void OpenUrl(const string16& url, bool, bool, int) override { opened.push_back(url); }

  std::vector<string16> opened;
};

// The walls' host as the engine library installs it: window closings go to
// the host object.
class StartupTestControllerHost final : public UIControllerHost {
 public:
  explicit StartupTestControllerHost(Plugin* plugin) : plugin_(plugin) {}
  void OnControllerClosed(UIController* controller) override {
    plugin_->OnControllerClosed(controller);
  }

 private:
  Plugin* plugin_;
};

// Windows without a platform whose full screen is a mode switch, as the
// platform's windows make it.
class StartupTestWindow final : public RecordingWindow {
 public:
  using RecordingWindow::RecordingWindow;
  void ToggleFullScreen() override {
    fullScreen_ = !fullScreen_;
    SetWindowMode(fullScreen_ ? kModeStandalone : kModeEmbedded);
  }
  bool IsFullScreen() override { return fullScreen_; }

 private:
  bool fullScreen_ = false;
};

class StartupTestWindows final : public WindowFactory {
 public:
  std::unique_ptr<Window> Create(WindowOwner* owner, const WindowSpec& spec) override {
    auto window = std::make_unique<StartupTestWindow>(owner);
    window->SetWindowMode(spec.displayMode);
    window->SetViewportSize(TSSize{800, 600});
    return window;
  }
};

class StartupTestLaunchButton final : public LaunchButton {
 public:
  void ShowInRect(const TSRect&) override {
    ++shows;
    SetVisible(true);
  }
  void Hide() override {
    ++hides;
    SetVisible(false);
  }
  bool ContainsMouse() override { return mouseOver; }

  int shows = 0;
  int hides = 0;
  bool mouseOver = false;
};

class PluginControllerTest : public EngineStartupTest {
 protected:
  void SetUp() override {
    EngineStartupTest::SetUp();
    StoreVersion(GetClientVersion());
    testing_support::SetPreference(kHoverIconShowKey, u"1");
  }
  void TearDown() override {
    // The host object never frees its controller; the test's goes here.
    for (UIController* controller : made_) {
      if (controller->GetWindow() != nullptr) controller->Close();
      delete controller;
    }
    testing_support::RemovePreference(kHoverIconShowKey);
    EngineStartupTest::TearDown();
  }

  // The plugin's controller, freed by the fixture.
  UIController* Controller() {
    UIController* controller = plugin_.GetController();
    if (controller != nullptr && std::find(made_.begin(), made_.end(), controller) == made_.end())
      made_.push_back(controller);
    return controller;
  }

  StartupTestPlugin plugin_;
  StartupTestControllerHost controllerHost_{&plugin_};
  UIControllerHost::ScopedInstall installControllerHost_{&controllerHost_};
  StartupTestWindows windows_;
  WindowFactory::ScopedInstall installWindows_{&windows_};
  StartupTestLaunchButton launchButton_;
  LaunchButton::ScopedInstall installLaunchButton_{&launchButton_};
  std::vector<UIController*> made_;
};

TEST_F(PluginControllerTest, RacingFirstCallsGetTheOneControllerMadeOnTheMainThread) {
  const size_t before = EngineGlobals::Instance()->controllers.size();
  constexpr int kWorkers = 4;
  std::latch all_started(kWorkers + 1);
  std::atomic<int> finished{0};
  std::vector<UIController*> answers(kWorkers, nullptr);
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i) {
    workers.emplace_back([&, i] {
      all_started.arrive_and_wait();
      answers[i] = plugin_.GetController();
      finished.fetch_add(1);
      // A task of the queue wakes the main thread to look again.
      ThreadQueue::Main()->Post([] {});
    });
  }
  all_started.arrive_and_wait();
  UIController* mine = Controller();
  EXPECT_TRUE(pump_.RunUntil([&] { return finished.load() == kWorkers; }));
  for (std::thread& worker : workers) worker.join();
  pump_.Drain();
  ASSERT_NE(mine, nullptr);
  for (int i = 0; i < kWorkers; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(answers[i], mine);
  }
  EXPECT_EQ(EngineGlobals::Instance()->controllers.size(), before + 1) << "made once";
  EXPECT_EQ(plugin_.GetController(), mine);
}

TEST_F(PluginControllerTest, AFirstCallOffTheMainThreadHasTheMainQueueMakeIt) {
  const size_t before = EngineGlobals::Instance()->controllers.size();
  std::atomic<UIController*> answer{nullptr};
  std::thread worker([&] {
    answer.store(plugin_.GetController());
    ThreadQueue::Main()->Post([] {});
  });
  EXPECT_TRUE(pump_.RunUntil([&] { return answer.load() != nullptr; }));
  worker.join();
  pump_.Drain();
  EXPECT_EQ(Controller(), answer.load());
  EXPECT_EQ(EngineGlobals::Instance()->controllers.size(), before + 1);
}

TEST_F(PluginControllerTest, InFullScreenHoveringDismissesTheButtonUnlessTheMouseIsOverIt) {
  DomNodePtr image;
  std::unique_ptr<WebPage> page =
      testing_support::MakeHostLaunchPage(u"https://photos.example.org/album", &image);
  UIController* controller = Controller();
  ASSERT_TRUE(controller->Open(nullptr));
  plugin_.ShowLaunchButton(page.get(), image);
  ASSERT_EQ(launchButton_.shows, 1) << "embedded: the button shows over the image";

  controller->SetFullScreen(true);
  ASSERT_TRUE(controller->IsFullScreenMode());
  // Over the button, it stays where it was; elsewhere it goes, and a click
  // then opens nothing.
  launchButton_.mouseOver = true;
  plugin_.ShowLaunchButton(page.get(), image);
  EXPECT_EQ(launchButton_.shows, 1);
  EXPECT_EQ(launchButton_.hides, 0);
  launchButton_.mouseOver = false;
  plugin_.ShowLaunchButton(page.get(), image);
  EXPECT_EQ(launchButton_.shows, 1);
  EXPECT_EQ(launchButton_.hides, 1);
  EXPECT_FALSE(launchButton_.IsVisible());
  plugin_.OnLaunchButtonClicked();
  EXPECT_TRUE(plugin_.opened.empty());

  // Back in the embedded mode the button shows again.
  controller->SetFullScreen(false);
  plugin_.ShowLaunchButton(page.get(), image);
  EXPECT_EQ(launchButton_.shows, 2);
  controller->Close();
  page->OnPageClosed();
}

TEST_F(PluginControllerTest, OnlyTheLastWallClosedCancelsThePendingLoads) {
  UIController* first = Controller();
  UIController* second = CreateController();
  made_.push_back(second);
  ASSERT_TRUE(first->Open(nullptr));
  ASSERT_TRUE(second->Open(nullptr));
  EXPECT_TRUE(plugin_.calls.empty()) << "openings are no closings";
  second->Close();
  EXPECT_EQ(plugin_.calls, (std::vector<std::string>{"OnWallClosed"}))
      << "another wall is still open";
  first->Close();
  EXPECT_EQ(plugin_.calls,
            (std::vector<std::string>{"OnWallClosed", "OnWallClosed", "CancelPendingLoads"}));
  // Opened and closed again: the last one again.
  plugin_.calls.clear();
  ASSERT_TRUE(second->Open(nullptr));
  second->Close();
  EXPECT_EQ(plugin_.calls, (std::vector<std::string>{"OnWallClosed", "CancelPendingLoads"}));
}

// The exported table's entry: the process's own start-up, then a controller.
// (Last in the file: it starts the process's record for good.)
TEST_F(EngineStartupTest, CreateControllerStartsTheEngineFirst) {
  StoreVersion(GetClientVersion());
  UIController* controller = CreateController();
  ASSERT_NE(controller, nullptr);
  EngineGlobals* globals = EngineGlobals::Instance();
  EXPECT_TRUE(globals->initialized);
  EXPECT_EQ(globals->controllers.count(controller), 1u);
  EXPECT_NE(globals->preferences, nullptr);
  delete controller;
  EXPECT_TRUE(EnsureEngineInitialized(globals));
  ShutdownEngine();
  EXPECT_TRUE(EnsureEngineInitialized(globals));
}

}  // namespace
}  // namespace tesselo
