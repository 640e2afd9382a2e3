// A stepped clock for SQLite's busy timeout. SQLite waits for another
// connection's lock by sleeping through its VFS and adds up the sleeps it
// asked for until they reach the timeout; this VFS over the default one does
// not sleep but adds them up and tells the test, which decides at what point
// of the wait the other connection lets go. A timeout then runs out at once.
#ifndef VISTRAMA_TESTS_SUPPORT_STEPPED_SQLITE_SLEEP_H_
#define VISTRAMA_TESTS_SUPPORT_STEPPED_SQLITE_SLEEP_H_

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

namespace tesselo {
namespace testing_support {

// While alive it is SQLite's default VFS, so connections opened meanwhile
// use it; it must outlive them. One at a time, and not with another VFS of
// the tests.
class SteppedSqliteSleep {
 public:
  // Called on the waiting thread at each sleep, with the microseconds asked
  // for so far (this sleep included), while that connection waits.
  using Hook = std::function<void(int64_t slept_us)>;

  explicit SteppedSqliteSleep(Hook hook = nullptr) : hook_(std::move(hook)) {
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    // Everything else is the default VFS's own, its app data included.
    vfs_.vfs = *base;
    vfs_.vfs.pNext = nullptr;
    vfs_.vfs.zName = "stepped-sleep";
    vfs_.vfs.xSleep = &Sleep;
    vfs_.owner = this;
    sqlite3_vfs_register(&vfs_.vfs, 1);
  }
  ~SteppedSqliteSleep() { sqlite3_vfs_unregister(&vfs_.vfs); }
  SteppedSqliteSleep(const SteppedSqliteSleep&) = delete;
  SteppedSqliteSleep& operator=(const SteppedSqliteSleep&) = delete;

  // The microseconds of sleep asked for since the start.
  int64_t slept_us() const { return slept_us_; }

 private:
  struct Vfs {
    sqlite3_vfs vfs;  // first: SQLite hands this back
    SteppedSqliteSleep* owner;
  };

  static int Sleep(sqlite3_vfs* vfs, int microseconds) {
    SteppedSqliteSleep* self = reinterpret_cast<Vfs*>(vfs)->owner;
    const int64_t slept = self->slept_us_ += microseconds;
    if (self->hook_) self->hook_(slept);
    return microseconds;
  }

  Hook hook_;
  Vfs vfs_{};
  std::atomic<int64_t> slept_us_{0};
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_STEPPED_SQLITE_SLEEP_H_
