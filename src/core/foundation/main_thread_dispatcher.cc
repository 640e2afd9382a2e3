#include "core/foundation/main_thread_dispatcher.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace tesselo {

namespace {

// Serialises Install, Uninstall and timer creation. Wakes and thread checks,
// made from every post to the main queue, take no lock: they count
// themselves in g_in_flight around their use of the dispatcher, and
// Uninstall, having cleared g_dispatcher, waits for that count to drop. A
// wake holding a lock would make the main thread, woken by that very write,
// block on it until the waking thread is scheduled again.
std::mutex& InstallMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

std::atomic<MainThreadDispatcher*> g_dispatcher{nullptr};
std::atomic<int> g_in_flight{0};

// Counts a call in flight for as long as it lives; the dispatcher it reads
// stays valid until then.
class InFlight {
 public:
  InFlight() { g_in_flight.fetch_add(1); }
  ~InFlight() { g_in_flight.fetch_sub(1); }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
  MainThreadDispatcher* dispatcher() const { return g_dispatcher.load(); }
};

}  // namespace

void MainThreadDispatcher::Install(MainThreadDispatcher* dispatcher) {
  std::lock_guard<std::mutex> lock(InstallMutex());
  g_dispatcher.store(dispatcher);
}

void MainThreadDispatcher::Uninstall(MainThreadDispatcher* dispatcher) {
  std::lock_guard<std::mutex> lock(InstallMutex());
  if (g_dispatcher.load() != dispatcher) return;
  g_dispatcher.store(nullptr);
  // A call that counted itself before the store may still be using it.
  while (g_in_flight.load() != 0) std::this_thread::yield();
}

LoopTurnHooks* MainThreadDispatcher::MainLoopTurnHooks() {
  std::lock_guard<std::mutex> lock(InstallMutex());
  MainThreadDispatcher* dispatcher = g_dispatcher.load();
  if (dispatcher == nullptr || !dispatcher->IsMainThread()) return nullptr;
  return dispatcher->GetTurnHooks();
}

namespace internal {

bool WakeMainDispatcher() {
  InFlight call;
  MainThreadDispatcher* dispatcher = call.dispatcher();
  if (dispatcher == nullptr) return false;
  dispatcher->WakeMainQueue();
  return true;
}

int IsOnMainDispatcherThread() {
  InFlight call;
  MainThreadDispatcher* dispatcher = call.dispatcher();
  if (dispatcher == nullptr) return -1;
  return dispatcher->IsMainThread() ? 1 : 0;
}

std::unique_ptr<AsyncTimer> CreateMainDispatcherTimer(Task callback, bool repeating,
                                                      double interval_seconds) {
  std::lock_guard<std::mutex> lock(InstallMutex());
  MainThreadDispatcher* dispatcher = g_dispatcher.load();
  if (dispatcher == nullptr || !dispatcher->IsMainThread()) return nullptr;
  return dispatcher->CreateTimer(std::move(callback), repeating, interval_seconds);
}

}  // namespace internal

}  // namespace tesselo
