#include "core/foundation/main_thread_dispatcher.h"

#include <mutex>
#include <utility>

namespace tesselo {

namespace {

// Held while a dispatcher is called, so Uninstall waits for calls in flight.
// Wakes are short (a write to the loop's wake descriptor).
std::mutex& InstallMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

MainThreadDispatcher* g_dispatcher = nullptr;  // Guarded by InstallMutex().

}  // namespace

void MainThreadDispatcher::Install(MainThreadDispatcher* dispatcher) {
  std::lock_guard<std::mutex> lock(InstallMutex());
  g_dispatcher = dispatcher;
}

void MainThreadDispatcher::Uninstall(MainThreadDispatcher* dispatcher) {
  std::lock_guard<std::mutex> lock(InstallMutex());
  if (g_dispatcher == dispatcher) g_dispatcher = nullptr;
}

namespace internal {

bool WakeMainDispatcher() {
  std::lock_guard<std::mutex> lock(InstallMutex());
  if (g_dispatcher == nullptr) return false;
  g_dispatcher->WakeMainQueue();
  return true;
}

int IsOnMainDispatcherThread() {
  std::lock_guard<std::mutex> lock(InstallMutex());
  if (g_dispatcher == nullptr) return -1;
  return g_dispatcher->IsMainThread() ? 1 : 0;
}

std::unique_ptr<AsyncTimer> CreateMainDispatcherTimer(Task callback, bool repeating,
                                                      double interval_seconds) {
  std::lock_guard<std::mutex> lock(InstallMutex());
  if (g_dispatcher == nullptr || !g_dispatcher->IsMainThread()) return nullptr;
  return g_dispatcher->CreateTimer(std::move(callback), repeating, interval_seconds);
}

}  // namespace internal

}  // namespace tesselo
