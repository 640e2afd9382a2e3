#include "host/gecko/engine_startup.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/channels/search_providers.h"
#include "core/foundation/clock.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/launcher_manager.h"
#include "core/foundation/locale.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/preference_defaults.h"
#include "core/foundation/property_group.h"
#include "core/foundation/shortcuts.h"
#include "core/foundation/storage.h"
#include "core/foundation/stored_property_group.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/worker_pool.h"
#include "core/render/bitmap.h"
#include "core/render/engine_platform.h"
#include "core/render/font_files.h"
#include "core/render/glyph_font.h"
#include "core/render/mip_levels.h"
#include "core/render/system_info.h"
#include "core/service/service_updaters.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/ui_controller_host.h"
#include "core/ui/uiparts/uiparts.h"
#include "host/gecko/plugin.h"

namespace tesselo {

EngineSteps* EngineSteps::Default() {
  static EngineSteps* const steps = new EngineSteps;
  return steps;
}

void EngineSteps::DetectLocale() { tesselo::DetectLocale(); }

void EngineSteps::StoreDefaultFontName() {
  EngineGlobals::defaultFontName = FontFiles::Get()->GetDefaultFontName();
}

void EngineSteps::FillSystemArchInfo() {
  EnginePlatform::Get()->FillSystemArchInfo(SystemInfo::Instance()->mutable_system_arch_info());
}

void EngineSteps::LoadLocalizedStrings() { LocalizedStrings::Instance()->Load(); }

void EngineSteps::LoadUIParts() { UIParts::Instance()->Load(); }

void EngineSteps::CreateBitmapManager() { BitmapManager::Create(); }

void EngineSteps::OpenSettingsStore() { Storage::Instance()->Open(); }

VersionCheck EngineSteps::CheckVersion() {
  VersionCheck check;
  check.Check();
  return check;
}

void EngineSteps::CreatePreferenceGroup(EngineGlobals* globals) {
  // An earlier group stays: Preferences may already read it, and would be
  // left on a freed one.
  if (!globals->preferences) {
    globals->preferences = std::make_unique<StoredPropertyGroup>(u"LocalConfig");
  }
}

bool EngineSteps::RegisterPreferenceDefaults(EngineGlobals* globals) {
  return tesselo::RegisterPreferenceDefaults(globals);
}

bool EngineSteps::SetUpSystemProperties(EngineGlobals* globals, bool changed) {
  if (!globals->systemProperties) {
    globals->systemProperties = std::make_unique<InMemoryPropertyGroup>();
  }
  return tesselo::InitSystemProperties(globals, changed);
}

void EngineSteps::PlatformInitialize() { EnginePlatform::Get()->PlatformInitialize(); }

void EngineSteps::InitTextRenderer() { tesselo::InitTextRenderer(); }

void EngineSteps::StartTickClock() {
  InitTickClock();
  EngineGlobals::lastTickCount = GetTicks();
}

void EngineSteps::UpdateWelcome(int32_t kind) {
  FargroveWelcomeUpdater* welcome = FargroveWelcomeUpdater::Instance();
  welcome->set_install_mode(kind);
  welcome->Update();
}

void EngineSteps::PrepareUninstallLogs() {
  FargroveUninstallUpdater::Instance()->PrepareLogFiles();
}

void EngineSteps::DeleteCachedConfig() { FargroveConfigUpdater::Instance()->DeleteCachedConfig(); }

void EngineSteps::PlatformStartupHook() { EnginePlatform::Get()->PlatformStartupHook(); }

void EngineSteps::MigrateLocalConfig(const VersionCheck& check) {
  tesselo::MigrateLocalConfig(check);
}

void EngineSteps::StartServiceClient() {
  FargroveConfigUpdater::Instance()->Update();
  UIControllerHost::Get()->GetSharedStatsLogUpdater();
  OrphanedLogUpdater::Instance();
}

void EngineSteps::CreateSearchProviders() { SearchProviders::Instance(); }

void EngineSteps::StartLauncher() { LauncherManager::Instance()->Start(); }

void EngineSteps::SetLaunchButtonHandler() {
  LaunchButton::Get()->SetClickHandler([] { Plugin::Instance()->OnLaunchButtonClicked(); });
}

void EngineSteps::InitializeShortcuts() { Shortcuts::Get()->InitializeShortcuts(); }

void EngineSteps::SeedRandom() {
  std::srand(static_cast<unsigned>(static_cast<long long>(GetCurrentTimeSeconds())));
}

void EngineSteps::StopServiceTimers() {
  FargroveConfigUpdater::Instance()->StopTimer();
  UIControllerHost::Get()->GetSharedStatsLogUpdater()->StopTimer();
  OrphanedLogUpdater::Instance()->StopTimer();
}

void EngineSteps::FreeNoisePattern() { tesselo::FreeNoisePattern(); }

void EngineSteps::PlatformShutdown() { EnginePlatform::Get()->PlatformShutdown(); }

void EngineSteps::ShutdownShortcuts() { Shortcuts::Get()->ShutdownShortcuts(); }

void EngineSteps::WaitForStoreWorker() { tesselo::WaitForStoreWorker(kStoreWorkerShutdownSeconds); }

bool WaitForStoreWorker(double timeout_seconds) {
  // The pool's thread is detached and dies with the process: a save still
  // queued or half-written then would be lost.
  if (GetStoreWorkerPool()->WaitUntilIdle(timeout_seconds)) return true;
  std::fprintf(stderr,
               "vistrama: the store worker did not finish within %g seconds; "
               "unsaved changes may be lost\n",
               timeout_seconds);
  return false;
}

EngineStartup* EngineStartup::Instance() {
  static EngineStartup* const startup = new EngineStartup(EngineSteps::Default());
  return startup;
}

EngineStartup::EngineStartup(EngineSteps* steps) : steps_(steps) {}

bool EngineStartup::EnsureInitialized(EngineGlobals* globals) {
  ThreadQueue* main = ThreadQueue::Main();
  std::unique_lock<std::mutex> lock(mutex_);
  if (!started_) {
    started_ = true;
    if (main->IsCurrentThread()) {
      RunOnMainThread(&lock, globals);
    } else {
      main->Post([this, globals] {
        std::unique_lock<std::mutex> task_lock(mutex_);
        RunOnMainThread(&task_lock, globals);
      });
      doneCondition_.wait(lock, [this] { return done_; });
    }
  } else if (!running_ && main->IsCurrentThread()) {
    // A worker's posted run has not come up yet: without it the main thread
    // would go on (into a controller, say) before the preference group exists.
    RunOnMainThread(&lock, globals);
  }
  return globals->initialized;
}

void EngineStartup::RunOnMainThread(std::unique_lock<std::mutex>* lock, EngineGlobals* globals) {
  if (running_) return;
  running_ = true;
  lock->unlock();
  InitializeEngine(globals);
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
  const VersionCheck version = steps->CheckVersion();
  const bool version_changed = version.kind != VersionCheck::kSameVersion;
  steps->CreatePreferenceGroup(globals);
  bool result = globals->preferences != nullptr && steps->RegisterPreferenceDefaults(globals);
  if (result) result = steps->SetUpSystemProperties(globals, version_changed);
  steps->PlatformInitialize();
  steps->InitTextRenderer();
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
  std::lock_guard<std::mutex> lock(mutex_);
  globals->initialized = result;
  done_ = true;
  doneCondition_.notify_all();
}

void EngineStartup::Shutdown() {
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
  EnsureEngineInitialized(EngineGlobals::Instance());
  return UIController::Create();
}

void ShutdownEngine() { EngineStartup::Instance()->Shutdown(); }

}  // namespace tesselo
