// The engine's one-time start-up, its shut-down and the controller-making
// entry of the exported C table. Start-up calls into every subsystem, so it
// sits with the host object that runs it rather than in the foundation
// library they all link.
#ifndef VISTRAMA_HOST_GECKO_ENGINE_STARTUP_H_
#define VISTRAMA_HOST_GECKO_ENGINE_STARTUP_H_

#include <condition_variable>
#include <mutex>

#include "core/service/version_check.h"

namespace tesselo {

class EngineGlobals;
class UIController;

// The steps of start-up and shut-down, one call each, in the order
// EngineStartup runs them. The base runs the engine's own; tests derive to
// watch the order. Main thread only.
class EngineSteps {
 public:
  // The process's steps; never freed.
  static EngineSteps* Default();

  virtual ~EngineSteps() = default;

  // Start-up, in the order InitializeEngine runs them.
  virtual void DetectLocale();
  virtual void StoreDefaultFontName();
  virtual void FillSystemArchInfo();
  virtual void LoadLocalizedStrings();
  virtual void LoadUIParts();
  virtual void CreateBitmapManager();
  virtual void OpenSettingsStore();
  // Makes the service configuration (over the store just opened) and
  // installs it as the cookie source, and the host object as the service
  // client's host.
  virtual void MakeServiceConfig();
  virtual VersionCheck CheckVersion();
  virtual void CreatePreferenceGroup(EngineGlobals* globals);
  virtual bool RegisterPreferenceDefaults(EngineGlobals* globals);
  virtual bool SetUpSystemProperties(EngineGlobals* globals, bool changed);
  virtual void PlatformInitialize();
  virtual void InitTextRenderer();
  // Fills the effect table through the filler the library installed when it
  // was loaded (FillGpuEffectTable); the current build installs none.
  virtual void FillEffectTable();
  virtual void StartTickClock();
  // Only when the installed version changed:
  virtual void UpdateWelcome(int32_t kind);
  virtual void PrepareUninstallLogs();
  virtual void DeleteCachedConfig();
  virtual void PlatformStartupHook();
  virtual void MigrateLocalConfig(const VersionCheck& check);
  // Then, in every run. The configuration updater, the shared log's
  // uploader and the leftover-log upload start; the ads service's request
  // maker is installed unless one is.
  virtual void StartServiceClient();
  virtual void CreateSearchProviders();
  virtual void StartLauncher();
  virtual void SetLaunchButtonHandler();
  virtual void InitializeShortcuts();
  virtual void SeedRandom();

  // Shut-down, in its order.
  virtual void StopServiceTimers();
  virtual void FreeNoisePattern();
  virtual void PlatformShutdown();
  virtual void ShutdownShortcuts();
  // Last: the saves posted until now reach the disk before the process ends
  // (WaitForStoreWorker, kStoreWorkerShutdownSeconds).
  virtual void WaitForStoreWorker();
};

// How long shut-down waits for the store worker.
inline constexpr double kStoreWorkerShutdownSeconds = 5.0;

// Waits up to `timeout_seconds` for the store worker's queued and running
// tasks; true when they ended. On a timeout says so on standard error (the
// saves still queued may be lost). Main thread.
bool WaitForStoreWorker(double timeout_seconds);

// The once-only start-up of a process. States: not started, started (a
// worker's posted run may still be pending), running, done; never back.
// Invariants: InitializeEngine runs at most once and only on the main
// thread; the mutex is never held while it runs; `done` is set, under the
// mutex, only at its end, and every waiter is then woken.
class EngineStartup {
 public:
  // The process's start-up over EngineSteps::Default(); never freed.
  static EngineStartup* Instance();

  // Over `steps`, which the caller keeps alive as long as this object and
  // anything it posted.
  explicit EngineStartup(EngineSteps* steps);
  EngineStartup(const EngineStartup&) = delete;
  EngineStartup& operator=(const EngineStartup&) = delete;

  // Runs the start-up once and returns its result. Any thread. The first
  // caller on the main thread runs it inline; a first caller elsewhere posts
  // it to the main queue and blocks until it has ended. Later callers get the
  // current result at once (false while it is still running), except on the
  // main thread while the posted run is still pending: that caller runs it
  // inline, so nothing on the main thread goes on before it.
  bool EnsureInitialized(EngineGlobals* globals);

  // Stops the service timers, releases the platform's hooks and waits a
  // little for the store worker's saves; the globals and the once-only state
  // stay. Main thread only.
  void Shutdown();

  EngineSteps* steps() const { return steps_; }

 private:
  // Runs InitializeEngine unless it has begun; called with `mutex_` held.
  void RunOnMainThread(std::unique_lock<std::mutex>* lock, EngineGlobals* globals);
  void InitializeEngine(EngineGlobals* globals);

  EngineSteps* const steps_;
  std::mutex mutex_;
  std::condition_variable doneCondition_;
  bool started_ = false;  // Guarded by mutex_.
  bool running_ = false;  // Guarded by mutex_: InitializeEngine has begun.
  bool done_ = false;     // Guarded by mutex_.
};

// EngineStartup::Instance()'s EnsureInitialized. Any thread.
bool EnsureEngineInitialized(EngineGlobals* globals);

// EnsureEngineInitialized on EngineGlobals::Instance() (its result is not
// consulted), then UIController::Create: a new controller owned by the
// caller, never null. Main thread, as controllers are.
UIController* CreateController();

// EngineStartup::Instance()'s Shutdown. Main thread only.
void ShutdownEngine();

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_ENGINE_STARTUP_H_
