/*
 * Plays a browser's component environment on top of a Linux main loop: services and classes looked
 * up by contract ID, observers, categories, timers, descriptor watches and a queue of runnables.
 * The service objects are thin and keep nearly all their state in the XpcHost they point to, so
 * they must not be used once it is gone. Components enter through XpcGetServiceManager, whose
 * manager answers a contract ID by QueryInterface on the registered object. Dispatch may come from
 * another thread: it queues the runnable under a mutex and writes to an eventfd, and the loop's
 * watch on that descriptor runs the queue. The other state has no lock and belongs to the loop
 * thread.
 */
#include "host/browserhost/xpc_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cmath>
#include <utility>

#include "core/foundation/async_timer.h"
#include "host/xpc/xpc_variant.h"
#include "platform/linux/main_loop_linux.h"

namespace tesselo {
namespace {

// Set at the end of the constructor and cleared at the start of the destructor, so it does not
// expose a half-built host. There is one slot, so one host at a time is expected.
XpcHost* g_host = nullptr;

}  // namespace

// The host's objects, each a small class over the XpcHost's state.
class XpcHost::Impl {
 public:
  class Manager;
  class Observers;
  class Categories;
  class Thread;
  class Threads;
  class Timer;
  class Watches;
  class Turns;
  class AppInfo;
  class ContextStack;
  class Uri;
  class Principal;
  class Security;
};

class XpcHost::Impl::Manager final : public XpcObject<XpcServiceManager> {
 public:
  explicit Manager(XpcHost* host) : host_(host) {}
  nsresult GetServiceByContractId(const char* contract_id, const nsID& iid,
                                  void** result) override {
    if (result == nullptr) return NS_ERROR_NULL_POINTER;
    *result = nullptr;
    if (contract_id == nullptr) return NS_ERROR_INVALID_ARG;
    auto found = host_->services_.find(contract_id);
    // An entry holding a null pointer counts as unregistered. XpcHost::NotifyObservers can leave
    // such an entry, because it looks its service up with operator[].
    if (found == host_->services_.end() || !found->second) return NS_ERROR_FACTORY_NOT_REGISTERED;
    return found->second->QueryInterface(iid, result);
  }
  nsresult CreateInstanceByContractId(const char* contract_id, const nsID& iid,
                                      void** result) override {
    if (result == nullptr) return NS_ERROR_NULL_POINTER;
    *result = nullptr;
    if (contract_id == nullptr) return NS_ERROR_INVALID_ARG;
    auto found = host_->classes_.find(contract_id);
    if (found == host_->classes_.end()) return NS_ERROR_FACTORY_NOT_REGISTERED;
    // The factory runs on every call, so each caller gets what a fresh call makes. The local
    // reference ends on return, leaving the one that QueryInterface handed out.
    XpcPtr<nsISupports> object = found->second();
    if (!object) return NS_ERROR_OUT_OF_MEMORY;
    return object->QueryInterface(iid, result);
  }

 private:
  XpcHost* const host_;
};

class XpcHost::Impl::Observers final : public XpcObject<nsIObserverService> {
 public:
  explicit Observers(XpcHost* host) : host_(host) {}
  nsresult AddObserver(nsIObserver* observer, const char* topic, bool) override {
    if (observer == nullptr || topic == nullptr) return NS_ERROR_INVALID_ARG;
    host_->observers_.emplace(topic, XpcPtr<nsIObserver>(observer));
    return NS_OK;
  }
  // Removes one registration per call, the first whose pointer matches under this topic. Finding
  // none is a failure, unlike removing a listener from a host document.
  nsresult RemoveObserver(nsIObserver* observer, const char* topic) override {
    if (topic == nullptr) return NS_ERROR_INVALID_ARG;
    auto [first, last] = host_->observers_.equal_range(topic);
    for (auto it = first; it != last; ++it) {
      if (it->second.get() == observer) {
        // The erase invalidates the iterator, so the loop has to end here.
        host_->observers_.erase(it);
        return NS_OK;
      }
    }
    return NS_ERROR_FAILURE;
  }
  nsresult NotifyObservers(nsISupports* subject, const char* topic, const char16_t* data) override {
    if (topic == nullptr) return NS_ERROR_INVALID_ARG;
    // A copy: an observer may remove itself.
    std::vector<XpcPtr<nsIObserver>> reached;
    auto [first, last] = host_->observers_.equal_range(topic);
    for (auto it = first; it != last; ++it) reached.push_back(it->second);
    // The copied pointers hold references, so an observer removed by an earlier one in this round
    // still exists and is still called, while one added during the round waits for the next.
    // Results of Observe are ignored.
    for (const XpcPtr<nsIObserver>& observer : reached) observer->Observe(subject, topic, data);
    return NS_OK;
  }

 private:
  XpcHost* const host_;
};

class XpcHost::Impl::Categories final : public XpcObject<nsICategoryManager> {
 public:
  explicit Categories(XpcHost* host) : host_(host) {}
  nsresult AddCategoryEntry(const char* category, const char* entry, const char* value,
                            bool replace) override {
    if (category == nullptr || entry == nullptr || value == nullptr) return NS_ERROR_INVALID_ARG;
    // Category and entry are joined into one key: "c" and "e" are stored under "c/e".
    const std::string key = std::string(category) + "/" + entry;
    if (!replace && host_->categories_.count(key) != 0) return NS_ERROR_FAILURE;
    host_->categories_[key] = value;
    // The lines are a log of successful additions, not a picture of the map. Setting "c/e" to 1
    // and then replacing it with 2 leaves both "c/e=1" and "c/e=2" here, but only 2 in
    // categories_.
    host_->categoryLines_.push_back(key + "=" + value);
    return NS_OK;
  }
  nsresult GetCategoryEntry(const char* category, const char* entry, std::string* value) override {
    if (category == nullptr || entry == nullptr || value == nullptr) return NS_ERROR_INVALID_ARG;
    auto found = host_->categories_.find(std::string(category) + "/" + entry);
    if (found == host_->categories_.end()) return NS_ERROR_NOT_AVAILABLE;
    *value = found->second;
    return NS_OK;
  }

 private:
  XpcHost* const host_;
};

class XpcHost::Impl::Thread final : public XpcObject<nsIThread> {
 public:
  explicit Thread(XpcHost* host) : host_(host) {}
  // Any thread. The host outlives every dispatch (the program ends its
  // components' threads before it).
  nsresult Dispatch(nsIRunnable* runnable, uint32_t) override { return host_->Dispatch(runnable); }
  // Tells whether the caller is on the loop's main thread, the one thread this object stands for.
  nsresult IsOnCurrentThread(bool* result) override {
    *result = host_->loop_->IsMainThread();
    return NS_OK;
  }
  // The count of this object is touched only on the loop thread: the
  // components keep it there and dispatch through their own reference.

 private:
  XpcHost* const host_;
};

class XpcHost::Impl::Threads final : public XpcObject<nsIThreadManager> {
 public:
  // One Thread is made up front and GetMainThread hands out that same object each time, with a
  // reference for the caller.
  explicit Threads(XpcHost* host) : thread_(XpcMake<Thread>(host)) {}
  nsresult GetMainThread(nsIThread** thread) override {
    *thread = XpcPtr<nsIThread>(thread_.get()).Forget();
    return NS_OK;
  }

 private:
  XpcPtr<Thread> thread_;
};

// A timer that can be set again and again. A non-null timer_ means it is armed and counted in the
// host's liveTimers_; InitWithCallback and Cancel keep the two in step. The count lives in the
// host, so a timer must be destroyed before the host is.
class XpcHost::Impl::Timer final : public XpcObject<nsITimer> {
 public:
  explicit Timer(XpcHost* host) : host_(host) {}
  nsresult InitWithCallback(nsITimerCallback* callback, uint32_t delay_ms, uint32_t type) override {
    if (callback == nullptr) return NS_ERROR_INVALID_ARG;
    // Setting an armed timer again replaces its earlier schedule, and cancelling first keeps it
    // from being counted twice.
    Cancel();
    const bool repeating = type != nsITimer::kOneShot;
    callback_ = callback;
    // Dividing by 1000.0 keeps the fraction of a second: 1500 ms becomes 1.5, where integer
    // division would give 1. The lambda holds a bare this, which works because the destructor
    // cancels the timer.
    timer_ = host_->loop_->CreateTimer([this] { Fire(); }, repeating, delay_ms / 1000.0);
    if (!timer_) {
      callback_.reset();
      return NS_ERROR_FAILURE;
    }
    repeating_ = repeating;
    ++host_->liveTimers_;
    timer_->Start();
    return NS_OK;
  }
  nsresult Cancel() override {
    // Returning early when nothing is armed keeps liveTimers_ from being lowered twice, for
    // example when a one-shot timer has fired and is then destroyed.
    if (!timer_) return NS_OK;
    timer_.reset();
    callback_.reset();
    --host_->liveTimers_;
    return NS_OK;
  }

 private:
  ~Timer() override { Cancel(); }
  void Fire() {
    // Cancel and Notify can each lead to the last outside reference being dropped, so this one
    // keeps the timer alive until Fire returns.
    XpcPtr<Timer> self(this);
    // Copied before Cancel, which clears callback_; without the copy a one-shot timer would have
    // nothing left to notify.
    XpcPtr<nsITimerCallback> callback = callback_;
    // A one-shot timer is disarmed before the callback runs, so the callback may call
    // InitWithCallback on it again without the new schedule being cancelled afterwards.
    if (!repeating_) Cancel();
    if (callback) callback->Notify(this);
  }

  XpcHost* const host_;
  std::unique_ptr<AsyncTimer> timer_;
  XpcPtr<nsITimerCallback> callback_;
  bool repeating_ = false;
};

class XpcHost::Impl::Watches final : public XpcObject<XpcFdWatchService> {
 public:
  explicit Watches(XpcHost* host) : host_(host) {}
  nsresult AddWatch(int fd, int16_t events, XpcFdWatchCallback* callback,
                    int32_t* watch_id) override {
    if (callback == nullptr || watch_id == nullptr || fd < 0) return NS_ERROR_INVALID_ARG;
    XpcPtr<XpcFdWatchCallback> held(callback);
    // The lambda carries its own reference to the callback, so the callback lives as long as the
    // loop keeps the lambda, whatever the component does with its pointer.
    const int loop_id = host_->loop_->AddWatch(
        fd, events, [held, fd](short revents) { held->OnFdReady(fd, revents); });
    *watch_id = host_->nextWatchId_++;
    // Components see the host's own watch numbers, and this map leads back to the loop's. It also
    // lets the host's destructor remove watches that a component left behind.
    host_->watches_[*watch_id] = loop_id;
    return NS_OK;
  }
  nsresult RemoveWatch(int32_t watch_id) override {
    auto found = host_->watches_.find(watch_id);
    if (found == host_->watches_.end()) return NS_ERROR_INVALID_ARG;
    host_->loop_->RemoveWatch(found->second);
    host_->watches_.erase(found);
    return NS_OK;
  }

 private:
  XpcHost* const host_;
};

// A component's part of each pass, run by the loop.
class XpcHost::TurnHook final : public LoopTurnHook {
 public:
  TurnHook(MainLoopLinux* loop, XpcLoopTurnCallback* callback) : loop_(loop), callback_(callback) {
    // A loopId_ of 0 means that the loop did not take the hook. AddTurnHook then drops the object,
    // and the destructor has nothing to unregister.
    loopId_ = loop_->AddTurnHook(this);
  }
  ~TurnHook() {
    if (loop_ != nullptr && loopId_ != 0) loop_->RemoveTurnHook(loopId_);
  }
  bool added() const { return loopId_ != 0; }
  // The callback may remove its own hook, destroying this: nothing of it
  // is touched after the call.
  void BeforeWait(std::vector<TurnPollFd>* fds, int* timeout_ms) override {
    std::vector<XpcPollFd> mine;
    int32_t timeout = *timeout_ms;
    // This local reference keeps the callback alive through the call even if it removes its hook,
    // which destroys callback_.
    XpcPtr<XpcLoopTurnCallback> callback = callback_;
    callback->BeforeWait(&mine, &timeout);
    // The callback fills a list of its own, and its entries are appended to the loop's list with
    // revents at 0. The timeout goes in as the loop's current value and comes back as the callback
    // left it.
    for (const XpcPollFd& entry : mine) fds->push_back(TurnPollFd{entry.fd, entry.events, 0});
    *timeout_ms = timeout;
  }
  void AfterWait(const TurnPollFd* fds, size_t count) override {
    // Converts the loop's entries to the component's type, this time with revents filled in. The
    // copy is local, so changes the callback makes to it do not reach the loop.
    std::vector<XpcPollFd> back(count);
    for (size_t i = 0; i < count; ++i)
      back[i] = XpcPollFd{fds[i].fd, fds[i].events, fds[i].revents};
    XpcPtr<XpcLoopTurnCallback> callback = callback_;
    callback->AfterWait(back.data(), static_cast<uint32_t>(back.size()));
  }
  // Once the loop is gone, the null pointer makes the destructor skip the unregistering.
  void OnLoopGone() override { loop_ = nullptr; }

 private:
  MainLoopLinux* loop_;
  int loopId_ = 0;
  XpcPtr<XpcLoopTurnCallback> callback_;
};

class XpcHost::Impl::Turns final : public XpcObject<XpcLoopTurnService> {
 public:
  explicit Turns(XpcHost* host) : host_(host) {}
  nsresult AddTurnHook(XpcLoopTurnCallback* callback, int32_t* hook_id) override {
    if (callback == nullptr || hook_id == nullptr) return NS_ERROR_INVALID_ARG;
    // Building the hook already registers it with the loop, so a failure shows in added() and not
    // in a return value.
    auto hook = std::make_unique<TurnHook>(host_->loop_, callback);
    if (!hook->added()) return NS_ERROR_FAILURE;
    *hook_id = host_->nextTurnHookId_++;
    host_->turnHooks_[*hook_id] = std::move(hook);
    return NS_OK;
  }
  nsresult RemoveTurnHook(int32_t hook_id) override {
    auto found = host_->turnHooks_.find(hook_id);
    if (found == host_->turnHooks_.end()) return NS_ERROR_INVALID_ARG;
    // Erasing destroys the TurnHook, whose destructor unregisters it from the loop. This may
    // happen inside the hook's own BeforeWait or AfterWait.
    host_->turnHooks_.erase(found);
    return NS_OK;
  }

 private:
  XpcHost* const host_;
};

class XpcHost::Impl::AppInfo final : public XpcObject<nsIXULAppInfo> {
 public:
  explicit AppInfo(XpcHost* host) : host_(host) {}
  nsresult GetVersion(std::string* version) override {
    *version = host_->appVersion_;
    return NS_OK;
  }
  nsresult GetName(std::string* name) override {
    *name = "vistrama-browser-host";
    return NS_OK;
  }

 private:
  XpcHost* const host_;
};

class XpcHost::Impl::ContextStack final : public XpcObject<nsIJSContextStack> {
 public:
  explicit ContextStack(XpcHost* host) : host_(host) {}
  nsresult Push(XpcScriptContext* context) override {
    host_->contextStack_.push_back(context);
    // Counts pushes over the host's life; Pop does not lower it.
    ++host_->contextPushes_;
    return NS_OK;
  }
  nsresult Pop(XpcScriptContext** context) override {
    // An empty stack is a failure for Pop, while Peek answers it with a null context and NS_OK. A
    // caller of Pop may pass null to discard the context.
    if (host_->contextStack_.empty()) return NS_ERROR_FAILURE;
    if (context != nullptr) *context = static_cast<XpcScriptContext*>(host_->contextStack_.back());
    host_->contextStack_.pop_back();
    return NS_OK;
  }
  nsresult Peek(XpcScriptContext** context) override {
    *context = host_->contextStack_.empty()
                   ? nullptr
                   : static_cast<XpcScriptContext*>(host_->contextStack_.back());
    return NS_OK;
  }

 private:
  XpcHost* const host_;
};

class XpcHost::Impl::Uri final : public XpcObject<nsIURI> {
 public:
  explicit Uri(std::string address) : address_(std::move(address)) {}
  nsresult GetSpec(std::string* address) override {
    *address = address_;
    return NS_OK;
  }

 private:
  const std::string address_;
};

class XpcHost::Impl::Principal final : public XpcObject<nsIPrincipal> {
 public:
  explicit Principal(std::string url) : url_(std::move(url)) {}
  // A principal with an empty address has no URI: the result is null with NS_OK, so callers must
  // check the pointer as well as the code.
  nsresult GetURI(nsIURI** uri) override {
    *uri = url_.empty() ? nullptr : XpcMake<Uri>(url_).Forget();
    return NS_OK;
  }

 private:
  const std::string url_;
};

class XpcHost::Impl::Security final : public XpcObject<nsIScriptSecurityManager> {
 public:
  explicit Security(XpcHost* host) : host_(host) {}
  // Answers from what SetCallingScript last stored. With no script calling the principal is null
  // and the result still NS_OK. A principal copies the address when it is made, so later changes
  // do not affect it.
  nsresult GetSubjectPrincipal(nsIPrincipal** principal) override {
    *principal = host_->scriptCalling_ ? XpcMake<Principal>(host_->scriptUrl_).Forget() : nullptr;
    return NS_OK;
  }

 private:
  XpcHost* const host_;
};

XpcHost::XpcHost(MainLoopLinux* loop) : loop_(loop) {
  manager_ = XpcMake<Impl::Manager>(this);
  services_[kXpcObserverServiceContract] = XpcMake<Impl::Observers>(this);
  services_[kXpcCategoryManagerContract] = XpcMake<Impl::Categories>(this);
  services_[kXpcThreadManagerContract] = XpcMake<Impl::Threads>(this);
  services_[kXpcFdWatchServiceContract] = XpcMake<Impl::Watches>(this);
  services_[kXpcLoopTurnServiceContract] = XpcMake<Impl::Turns>(this);
  services_[kXpcAppInfoContract] = XpcMake<Impl::AppInfo>(this);
  services_[kXpcScriptSecurityManagerContract] = XpcMake<Impl::Security>(this);
  SetContextStackPresent(true);
  // Timers keep the host pointer captured here, and each request makes a new one.
  classes_[kXpcTimerContract] = [this] { return XpcPtr<nsISupports>(XpcMake<Impl::Timer>(this)); };
  classes_[kXpcVariantContract] = [] { return XpcPtr<nsISupports>(XpcMake<XpcVariant>()); };
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ >= 0) {
    wakeWatch_ = loop_->AddWatch(wakeFd_, POLLIN, [this](short) {
      uint64_t value = 0;
      // Reading an eventfd resets its counter, so the next read on this non-blocking descriptor
      // fails and ends the loop. Draining comes before running: a Dispatch made while the batch
      // runs raises the counter again and wakes the loop for another pass.
      while (read(wakeFd_, &value, sizeof(value)) > 0) {
      }
      RunRunnables();
    });
  }
  g_host = this;
}

XpcHost::~XpcHost() {
  g_host = nullptr;
  // Runnables never run are released here, on the loop thread.
  std::vector<nsIRunnable*> left;
  {
    // The lock is held just for the swap. Release may run a destructor that calls back into the
    // host, and that must not meet a held mutex.
    std::lock_guard<std::mutex> lock(runnablesMutex_);
    left.swap(runnables_);
  }
  for (nsIRunnable* runnable : left) runnable->Release();
  // The loop is still used here, so it has to outlive the host. These watches go before the
  // callbacks and services that components left registered are dropped.
  for (const auto& [id, loop_id] : watches_) loop_->RemoveWatch(loop_id);
  watches_.clear();
  turnHooks_.clear();
  // The watch is removed before its descriptor is closed, so the loop does not poll a closed or
  // reused number.
  if (wakeWatch_ != 0) loop_->RemoveWatch(wakeWatch_);
  if (wakeFd_ >= 0) close(wakeFd_);
  observers_.clear();
  services_.clear();
  classes_.clear();
}

XpcHost* XpcHost::Current() { return g_host; }

// Null removes the entry; anything else replaces what was registered, including the services the
// constructor put in.
void XpcHost::RegisterService(const std::string& contract_id, nsISupports* service) {
  if (service == nullptr) {
    services_.erase(contract_id);
  } else {
    services_[contract_id] = service;
  }
}

void XpcHost::RegisterClass(const std::string& contract_id,
                            std::function<XpcPtr<nsISupports>()> make) {
  classes_[contract_id] = std::move(make);
}

void XpcHost::SetCallingScript(bool calling, const std::string& url) {
  scriptCalling_ = calling;
  scriptUrl_ = url;
}

XpcPtr<nsIPrincipal> XpcHost::MakePrincipal(const std::string& url) {
  // The typed pointer takes its own reference before the temporary releases the first one at the
  // end of the statement.
  return XpcPtr<nsIPrincipal>(XpcMake<Impl::Principal>(url).get());
}

void XpcHost::SetContextStackPresent(bool present) {
  if (present) {
    // The stack's contents live in the host, so taking the service away and bringing it back keeps
    // the contexts already pushed.
    services_[kXpcScriptContextStackContract] = XpcMake<Impl::ContextStack>(this);
  } else {
    services_.erase(kXpcScriptContextStackContract);
  }
}

nsresult XpcHost::NotifyObservers(const char* topic) {
  // Goes through the registered service and not straight to observers_, so a replacement given to
  // RegisterService receives the notification.
  XpcPtr<nsIObserverService> service =
      XpcQuery<nsIObserverService>(services_[kXpcObserverServiceContract].get());
  return service ? service->NotifyObservers(nullptr, topic, nullptr) : NS_ERROR_FAILURE;
}

uint64_t XpcHost::dispatch_count() const {
  std::lock_guard<std::mutex> lock(runnablesMutex_);
  return dispatchCount_;
}

// Counts what still waits in the queue. A batch that RunRunnables has taken out is no longer
// included, even while it is running; dispatch_count keeps the running total.
size_t XpcHost::pending_runnables() const {
  std::lock_guard<std::mutex> lock(runnablesMutex_);
  return runnables_.size();
}

nsresult XpcHost::Dispatch(nsIRunnable* runnable) {
  if (runnable == nullptr) return NS_ERROR_INVALID_ARG;
  // The queue holds bare pointers, so it takes a reference by hand. RunRunnables releases it after
  // the run, or the host's destructor does if the runnable never ran.
  runnable->AddRef();
  {
    std::lock_guard<std::mutex> lock(runnablesMutex_);
    runnables_.push_back(runnable);
    ++dispatchCount_;
  }
  const uint64_t one = 1;
  // Writes add up in the eventfd's counter, so several dispatches may lead to one wake-up that
  // runs them all. The write comes after the push, so the woken loop finds the runnable in the
  // queue.
  if (wakeFd_ >= 0) (void)!write(wakeFd_, &one, sizeof(one));
  return NS_OK;
}

void XpcHost::RunRunnables() {
  std::vector<nsIRunnable*> batch;
  {
    std::lock_guard<std::mutex> lock(runnablesMutex_);
    // Swapping the queue out lets runnables run without the lock, so one of them may call Dispatch
    // without deadlocking. What it adds goes to the next batch: if A queues C while A and B run, C
    // waits for another wake-up.
    batch.swap(runnables_);
  }
  for (nsIRunnable* runnable : batch) {
    runnable->Run();
    runnable->Release();
  }
}

}  // namespace tesselo

// The entry point for components, with C linkage so that its symbol name is not mangled. It
// returns null when no host exists, and already while one is being destroyed.
extern "C" XpcServiceManager* XpcGetServiceManager() {
  tesselo::XpcHost* host = tesselo::XpcHost::Current();
  return host != nullptr ? host->service_manager() : nullptr;
}
