/*
 * Runs the process's start-up and shut-down as a fixed series of main-thread steps, each a thin
 * call into one subsystem. EngineStartup keeps the order and the once-only flags, while
 * EngineSteps does the work, so a derived class can replace a step without touching the order. A
 * request for start-up reaches InitializeEngine either inline or through a task posted to the main
 * queue, and the flags behind the mutex decide which. Steps hand results on through EngineGlobals
 * and the subsystems' own instances, so moving one can leave a later step without its input.
 */
#include "host/gecko/engine_startup.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/channels/search_providers.h"
#include "core/foundation/clock.h"
#include "core/foundation/config_cookie_source.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/launcher_manager.h"
#include "core/foundation/locale.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/preference_defaults.h"
#include "core/foundation/property_group.h"
#include "core/foundation/shortcuts.h"
#include "core/foundation/storage.h"
#include "core/foundation/stored_property_group.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/worker_pool.h"
#include "core/render/bitmap.h"
#include "core/render/engine_platform.h"
#include "core/render/font_files.h"
#include "core/render/glyph_font.h"
#include "core/render/gpu_effect.h"
#include "core/render/mip_levels.h"
#include "core/render/system_info.h"
#include "core/service/fargrove_config.h"
#include "core/service/service_host.h"
#include "core/service/usage/ads_service_request.h"
#include "core/service/usage/fargrove_config_updater.h"
#include "core/service/usage/install_notice_updaters.h"
#include "core/service/usage/orphaned_log_updater.h"
#include "core/service/usage/user_activity_shared_stats_log.h"
#include "core/store/account_notices.h"
#include "core/ui/screen/ad_request.h"
#include "core/ui/screen/controller_lookup.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/ui_controller_host.h"
#include "core/ui/uiparts/uiparts.h"
#include "host/gecko/plugin.h"

namespace tesselo {

EngineSteps* EngineSteps::Default() {
  // Held by pointer, so no destructor runs at process exit while another thread might still be
  // using the steps.
  static EngineSteps* const steps = new EngineSteps;
  return steps;
}

void EngineSteps::DetectLocale() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The qualified name picks the free function: a bare DetectLocale() would find this method and
  // recurse without end. The other steps that share a name with a free function are written the
  // same way.
  tesselo::DetectLocale();
}

void EngineSteps::StoreDefaultFontName() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  EngineGlobals::defaultFontName = FontFiles::Get()->GetDefaultFontName();
}

void EngineSteps::FillSystemArchInfo() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  EnginePlatform::Get()->FillSystemArchInfo(SystemInfo::Instance()->mutable_system_arch_info());
}

void EngineSteps::LoadLocalizedStrings() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LocalizedStrings::Instance()->Load();
}

void EngineSteps::LoadUIParts() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  UIParts::Instance()->Load();
}

void EngineSteps::CreateBitmapManager() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  BitmapManager::Create();
}

void EngineSteps::OpenSettingsStore() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Storage::Instance()->Open();
}

void EngineSteps::MakeServiceConfig() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ServiceHost::Install(Plugin::Instance());
  ConfigCookieSource::Install(FargroveConfig::Instance());
  // Before the install notices and the configuration request, which carry
  // its client information. A log installed earlier (a test's) stays.
  if (SharedStatsLog::Get() == SharedStatsLog::Fallback()) {
    // One log object fills up to three roles, each taken only while it is vacant. The last two are
    // considered only when the shared log was still the fallback, so a shared log installed
    // earlier also leaves the login log and the client information filler as they were.
    UserActivitySharedStatsLog* log = UserActivitySharedStatsLog::Instance();
    SharedStatsLog::Install(log);
    if (LoginEventLog::Get() == nullptr) LoginEventLog::Install(log);
    if (ClientInfoFiller::Get() == ClientInfoFiller::Fallback()) ClientInfoFiller::Install(log);
  }
}

VersionCheck EngineSteps::CheckVersion() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  VersionCheck check;
  check.Check();
  return check;
}

void EngineSteps::CreatePreferenceGroup(EngineGlobals* globals) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // An earlier group stays: Preferences may already read it, and would be
  // left on a freed one.
  if (!globals->preferences) {
    globals->preferences = std::make_unique<StoredPropertyGroup>(u"LocalConfig");
  }
}

bool EngineSteps::RegisterPreferenceDefaults(EngineGlobals* globals) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return tesselo::RegisterPreferenceDefaults(globals);
}

bool EngineSteps::SetUpSystemProperties(EngineGlobals* globals, bool changed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // An existing group is kept, so pointers already taken to it stay valid.
  if (!globals->systemProperties) {
    globals->systemProperties = std::make_unique<InMemoryPropertyGroup>();
  }
  // The result is held until the end, so the resolution factor is set from the group even when
  // initialization reports failure.
  const bool result = tesselo::InitSystemProperties(globals, changed);
  // The configuration was made before the group.
  FargroveConfig::Instance()->SetVideoResolutionFactor(globals->systemProperties.get());
  return result;
}

void EngineSteps::PlatformInitialize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // When the application is hidden, no wall stays in full screen.
  EnginePlatform::Get()->SetWillHideHandler(&LeaveStandaloneFullScreen);
  EnginePlatform::Get()->PlatformInitialize();
}

void EngineSteps::InitTextRenderer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  tesselo::InitTextRenderer();
}

void EngineSteps::FillEffectTable() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FillGpuEffectTable();
}

void EngineSteps::StartTickClock() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The clock has to be set up before GetTicks is read for the first tick count.
  InitTickClock();
  EngineGlobals::lastTickCount = GetTicks();
}

void EngineSteps::UpdateWelcome(int32_t kind) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FargroveWelcomeUpdater* welcome = FargroveWelcomeUpdater::Instance();
  // Update takes no argument, so the kind of version change must be stored on the updater first.
  welcome->set_install_mode(kind);
  welcome->Update();
}

void EngineSteps::PrepareUninstallLogs() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FargroveUninstallUpdater::Instance()->PrepareLogFiles();
}

void EngineSteps::DeleteCachedConfig() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FargroveConfigUpdater::Instance()->DeleteCachedConfig();
}

void EngineSteps::PlatformStartupHook() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  EnginePlatform::Get()->PlatformStartupHook();
}

void EngineSteps::MigrateLocalConfig(const VersionCheck& check) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  tesselo::MigrateLocalConfig(check);
}

void EngineSteps::StartServiceClient() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FargroveConfigUpdater::Instance()->Update();
  // This call and the next are made for their effect alone. StopServiceTimers fetches the same two
  // objects again to stop their timers.
  UIControllerHost::Get()->GetSharedStatsLogUpdater();
  OrphanedLogUpdater::Instance();
  // A maker installed earlier (a test's) stays.
  if (AdRequestMaker::Get() == AdRequestMaker::Fallback()) {
    AdRequestMaker::Install(AdsServiceRequestMaker::Instance());
  }
}

void EngineSteps::CreateSearchProviders() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SearchProviders::Instance();
}

void EngineSteps::StartLauncher() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LauncherManager::Instance()->Start();
}

void EngineSteps::SetLaunchButtonHandler() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The handler captures nothing and looks the host object up at each click, so it keeps no
  // pointer of its own.
  LaunchButton::Get()->SetClickHandler([] { Plugin::Instance()->OnLaunchButtonClicked(); });
}

void EngineSteps::InitializeShortcuts() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Shortcuts::Get()->InitializeShortcuts();
}

void EngineSteps::SeedRandom() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The time goes through long long because converting a floating-point value too large for
  // unsigned directly is undefined, while an integer conversion wraps. Fractions are dropped:
  // 100.2 and 100.9 give the same seed, so two starts within one second share a random sequence.
  std::srand(static_cast<unsigned>(static_cast<long long>(GetCurrentTimeSeconds())));
}

void EngineSteps::StopServiceTimers() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FargroveConfigUpdater::Instance()->StopTimer();
  UIControllerHost::Get()->GetSharedStatsLogUpdater()->StopTimer();
  OrphanedLogUpdater::Instance()->StopTimer();
  // Called at every shut-down, even when the version had not changed and UpdateWelcome never ran.
  FargroveWelcomeUpdater::Instance()->CancelWelcomePage();
}

void EngineSteps::FreeNoisePattern() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  tesselo::FreeNoisePattern();
}

void EngineSteps::PlatformShutdown() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  EnginePlatform::Get()->PlatformShutdown();
}

void EngineSteps::ShutdownShortcuts() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Shortcuts::Get()->ShutdownShortcuts();
}

void EngineSteps::WaitForStoreWorker() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // This method hides the free function of the same name, so the call has to be qualified.
  tesselo::WaitForStoreWorker(kStoreWorkerShutdownSeconds);
}

bool WaitForStoreWorker(double timeout_seconds) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The pool's thread is detached and dies with the process: a save still
  // queued or half-written then would be lost.
  if (GetStoreWorkerPool()->WaitUntilIdle(timeout_seconds)) return true;
  // The wait is bounded so that a stuck save cannot hold up the exit for ever. With the shut-down
  // value of 5.0, %g prints "within 5 seconds".
  std::fprintf(stderr,
               "vistrama: the store worker did not finish within %g seconds; "
               "unsaved changes may be lost\n",
               timeout_seconds);
  return false;
}

EngineStartup* EngineStartup::Instance() {
  // The language makes the first initialization of a local static thread-safe, which is needed
  // because the first caller may be a worker.
  static EngineStartup* const startup = new EngineStartup(EngineSteps::Default());
  return startup;
}

EngineStartup::EngineStartup(EngineSteps* steps) : steps_(steps) {}

bool EngineStartup::EnsureInitialized(EngineGlobals* globals) {
  ThreadQueue* main = ThreadQueue::Main();
  std::unique_lock<std::mutex> lock(mutex_);
  if (!started_) {
    // Set before either path is taken and never cleared, so no later caller can post a second run.
    started_ = true;
    if (main->IsCurrentThread()) {
      RunOnMainThread(&lock, globals);
    } else {
      // The task can outlive this call. If the main thread runs the start-up inline first, the
      // worker wakes and returns while the task is still queued; the task later finds running_ set
      // and does nothing. Both captured pointers must therefore stay valid until the queue has
      // drained.
      main->Post([this, globals] {
        std::unique_lock<std::mutex> task_lock(mutex_);
        RunOnMainThread(&task_lock, globals);
      });
      // Waiting releases the mutex, which the posted task needs before it can begin. The predicate
      // covers spurious wake-ups. The main thread must keep processing its queue, or this worker
      // blocks without limit.
      doneCondition_.wait(lock, [this] { return done_; });
    }
  } else if (!running_ && main->IsCurrentThread()) {
    // A worker's posted run has not come up yet: without it the main thread
    // would go on (into a controller, say) before the preference group exists.
    RunOnMainThread(&lock, globals);
  }
  // Read with the mutex held on every path. A step that calls back into this method on the main
  // thread also arrives here: running_ is set and the mutex is free, so it gets the unfinished
  // result instead of a deadlock or a nested run.
  return globals->initialized;
}

void EngineStartup::RunOnMainThread(std::unique_lock<std::mutex>* lock, EngineGlobals* globals) {
  if (running_) return;
  // Never cleared, so it means "has begun" rather than "is in progress", and it still turns away a
  // posted task that arrives after the run has ended.
  running_ = true;
  // Released because InitializeEngine locks this same non-recursive mutex at its end, and because
  // other threads must be able to ask for the result meanwhile.
  lock->unlock();
  InitializeEngine(globals);
  // Taken again so that EnsureInitialized reads the result under the mutex.
  lock->lock();
}

void EngineStartup::InitializeEngine(EngineGlobals* globals) {
  EngineSteps* steps = steps_;
  steps->DetectLocale();
  steps->StoreDefaultFontName();
  steps->FillSystemArchInfo();
  steps->LoadLocalizedStrings();
  steps->LoadUIParts();
  steps->CreateBitmapManager();
  steps->OpenSettingsStore();
  steps->MakeServiceConfig();
  const VersionCheck version = steps->CheckVersion();
  // Every kind other than kSameVersion counts as a change, both for the system properties and for
  // the version-only steps below.
  const bool version_changed = version.kind != VersionCheck::kSameVersion;
  steps->CreatePreferenceGroup(globals);
  // Without a preference group the defaults are not registered, and without the defaults the
  // system properties are not set up. A failure skips only these: the steps that follow run
  // regardless, so the platform and services start even when the final result is false.
  bool result = globals->preferences != nullptr && steps->RegisterPreferenceDefaults(globals);
  if (result) result = steps->SetUpSystemProperties(globals, version_changed);
  steps->PlatformInitialize();
  steps->InitTextRenderer();
  steps->FillEffectTable();
  steps->StartTickClock();
  if (version_changed) {
    steps->UpdateWelcome(version.kind);
    steps->PrepareUninstallLogs();
    steps->DeleteCachedConfig();
    steps->PlatformStartupHook();
    steps->MigrateLocalConfig(version);
  }
  steps->StartServiceClient();
  steps->CreateSearchProviders();
  steps->StartLauncher();
  steps->SetLaunchButtonHandler();
  steps->InitializeShortcuts();
  steps->SeedRandom();
  // The result stays in a local until here, so callers during the run cannot see an early success.
  // It is stored under the same lock as done_, so a woken waiter that sees done_ also sees the
  // final value.
  std::lock_guard<std::mutex> lock(mutex_);
  globals->initialized = result;
  done_ = true;
  doneCondition_.notify_all();
}

// Start-up cannot be repeated after this: the flags stay set, so EnsureInitialized goes on
// returning the stored result without running a step.
void EngineStartup::Shutdown() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  steps_->StopServiceTimers();
  steps_->FreeNoisePattern();
  steps_->PlatformShutdown();
  steps_->ShutdownShortcuts();
  steps_->WaitForStoreWorker();
}

bool EnsureEngineInitialized(EngineGlobals* globals) {
  return EngineStartup::Instance()->EnsureInitialized(globals);
}

UIController* CreateController() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // On the main thread this returns with the start-up finished, having run it inline if needed,
  // unless the caller is itself one of the steps.
  EnsureEngineInitialized(EngineGlobals::Instance());
  return UIController::Create();
}

void ShutdownEngine() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  EngineStartup::Instance()->Shutdown();
}

}  // namespace tesselo
