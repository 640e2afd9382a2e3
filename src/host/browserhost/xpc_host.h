// The browser's side of the component system, as the browser-host program
// plays it: a service manager by contract id, an observer service, a
// category manager, the main thread as an event target, timers and
// descriptor watches, all over one MainLoopLinux; the application's
// information, the script-context stack and a security manager whose calling
// script is set by the program. Services of the program's own (the
// extension's helper component) are registered by contract id.
#ifndef VISTRAMA_HOST_BROWSERHOST_XPC_HOST_H_
#define VISTRAMA_HOST_BROWSERHOST_XPC_HOST_H_

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/xpc/xpc_services.h"
#include "host/xpc/xpc_threads.h"

namespace tesselo {

class MainLoopLinux;

// Loop thread only, but for the main thread's Dispatch (any thread). One
// at a time per process: constructing makes it Current(), destroying clears
// that.
class XpcHost {
 public:
  // Over `loop`, which outlives this host.
  explicit XpcHost(MainLoopLinux* loop);
  ~XpcHost();
  XpcHost(const XpcHost&) = delete;
  XpcHost& operator=(const XpcHost&) = delete;

  // The host of the process, or null.
  static XpcHost* Current();

  XpcServiceManager* service_manager() const { return manager_.get(); }

  // A service of the program: `service` is answered for `contract_id` from
  // now on (null unregisters). The host keeps a reference.
  void RegisterService(const std::string& contract_id, nsISupports* service);
  // A class of the program: a new object per instance request.
  void RegisterClass(const std::string& contract_id, std::function<XpcPtr<nsISupports>()> make);

  // The application information the browser reports (UTF-8).
  void SetAppVersion(const std::string& version) { appVersion_ = version; }
  const std::string& app_version() const { return appVersion_; }

  // The URL of the script calling into components now; empty: the
  // browser's own code (no principal URI); `calling` false: no script.
  void SetCallingScript(bool calling, const std::string& url);
  // A principal of the host's own at `url` (empty: the browser's own code,
  // no URI).
  static XpcPtr<nsIPrincipal> MakePrincipal(const std::string& url);

  // Removes (false) or gives back the script-context stack service.
  void SetContextStackPresent(bool present);
  // The entries pushed and not popped, and every push so far.
  size_t context_stack_depth() const { return contextStack_.size(); }
  int context_pushes() const { return contextPushes_; }

  // Observers: what `NotifyObservers` reaches.
  nsresult NotifyObservers(const char* topic);
  // Categories added so far, as "category/entry=value" lines in order.
  const std::vector<std::string>& category_lines() const { return categoryLines_; }

  // Runnables dispatched so far to the main thread, and those waiting.
  uint64_t dispatch_count() const;
  size_t pending_runnables() const;
  // Armed timers and watches of the components.
  size_t live_timers() const { return liveTimers_; }
  size_t live_watches() const { return watches_.size(); }
  size_t live_turn_hooks() const { return turnHooks_.size(); }

  MainLoopLinux* loop() const { return loop_; }

  // The host's objects reach these.
  class Impl;

 private:
  friend class Impl;
  MainLoopLinux* const loop_;
  XpcPtr<XpcServiceManager> manager_;
  std::map<std::string, XpcPtr<nsISupports>> services_;
  std::map<std::string, std::function<XpcPtr<nsISupports>()>> classes_;
  std::string appVersion_ = "5.0";
  bool scriptCalling_ = false;
  std::string scriptUrl_;
  std::vector<void*> contextStack_;
  int contextPushes_ = 0;
  std::multimap<std::string, XpcPtr<nsIObserver>> observers_;
  std::map<std::string, std::string> categories_;
  std::vector<std::string> categoryLines_;
  size_t liveTimers_ = 0;
  std::map<int32_t, int> watches_;  // Host watch id -> loop watch id.
  int32_t nextWatchId_ = 1;
  // Host hook id -> the loop's hook over the component's callback.
  class TurnHook;
  std::map<int32_t, std::unique_ptr<TurnHook>> turnHooks_;
  int32_t nextTurnHookId_ = 1;

  // The main thread's queue of runnables: any thread posts, the loop runs.
  mutable std::mutex runnablesMutex_;
  std::vector<nsIRunnable*> runnables_;  // Guarded; each holds a reference.
  uint64_t dispatchCount_ = 0;           // Guarded.
  int wakeFd_ = -1;
  int wakeWatch_ = 0;
  void RunRunnables();
  nsresult Dispatch(nsIRunnable* runnable);
};

}  // namespace tesselo

// xpc_host.cc defines XpcGetServiceManager (xpc_services.h), the program's
// one export: the current XpcHost's service manager.

#endif  // VISTRAMA_HOST_BROWSERHOST_XPC_HOST_H_
