/*
 * Lets one process wait for another through a counter in shared memory and the futex call. The
 * maker fills in the object and publishes it by storing the magic last; an opener checks the size
 * and the magic before it trusts the rest. A waiter takes Count, looks for work, then passes that
 * count to WaitForChange, so a Notify in between ends the wait at once.
 */
#include "host/flashbridge/ipc/shared_wakeup.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <new>
#include <string>

namespace tesselo {

// Both processes map this layout, and Open demands exactly its size. A changed set of fields must
// therefore reach both sides together.
struct SharedWakeup::Word {
  std::atomic<uint32_t> magic;
  std::atomic<uint32_t> count;
  std::atomic<int32_t> maker;
  uint32_t reserved;
};

namespace {

// Set last by the maker: an object without it is not (yet) one of these.
constexpr uint32_t kWakeupMagic = 0x314B4157;

// The kernel reads a plain 32-bit word at this address. An atomic that needed a lock would not do,
// since that lock would not be shared between the processes.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the futex word is the atomic itself");

std::string ShmPath(const IpcName& name) { return "/" + std::string(name.view()); }

// Not FUTEX_PRIVATE: the word is shared with another process.
long FutexCall(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* timeout) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, timeout, nullptr, 0);
}

}  // namespace

SharedWakeup::SharedWakeup(Word* word, pid_t maker_pid) : word_(word), makerPid_(maker_pid) {}

SharedWakeup::~SharedWakeup() { munmap(word_, sizeof(Word)); }

std::unique_ptr<SharedWakeup> SharedWakeup::Create(const IpcName& name) {
  const std::string path = ShmPath(name);
  const int fd = shm_open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  void* memory = MAP_FAILED;
  // The mode whatever the umask.
  if (fchmod(fd, 0600) == 0 && ftruncate(fd, sizeof(Word)) == 0)
    memory = mmap(nullptr, sizeof(Word), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping stays valid without its descriptor.
  close(fd);
  if (memory == MAP_FAILED) {
    // A half-made object left behind would make the next Create of this name fail on O_EXCL.
    shm_unlink(path.c_str());
    return nullptr;
  }
  Word* word = new (memory) Word();
  const pid_t maker = getpid();
  word->maker.store(maker, std::memory_order_relaxed);
  // Pairs with the acquire load in Open: whoever sees the magic also sees the maker stored before
  // it.
  word->magic.store(kWakeupMagic, std::memory_order_release);
  return std::unique_ptr<SharedWakeup>(new SharedWakeup(word, maker));
}

std::unique_ptr<SharedWakeup> SharedWakeup::Open(const IpcName& name, OpenFailure* failure) {
  OpenFailure ignored;
  if (failure == nullptr) failure = &ignored;
  *failure = OpenFailure::kMissing;
  const int fd = shm_open(ShmPath(name).c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  struct stat info;
  void* memory = MAP_FAILED;
  // Touching a mapping beyond the object's end raises SIGBUS, so the size is checked first. An
  // object its maker has not sized yet has 0 bytes and is reported as kOtherLayout.
  const bool fits = fstat(fd, &info) == 0 && info.st_size == static_cast<off_t>(sizeof(Word));
  if (fits) memory = mmap(nullptr, sizeof(Word), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (memory == MAP_FAILED) {
    if (!fits) *failure = OpenFailure::kOtherLayout;
    return nullptr;
  }
  Word* word = static_cast<Word*>(memory);
  if (word->magic.load(std::memory_order_acquire) != kWakeupMagic) {
    munmap(memory, sizeof(Word));
    *failure = OpenFailure::kOtherLayout;
    return nullptr;
  }
  *failure = OpenFailure::kNone;
  return std::unique_ptr<SharedWakeup>(
      new SharedWakeup(word, word->maker.load(std::memory_order_relaxed)));
}

void SharedWakeup::Remove(const IpcName& name) { shm_unlink(ShmPath(name).c_str()); }

uint32_t SharedWakeup::Count() const { return word_->count.load(std::memory_order_acquire); }

void SharedWakeup::Notify() {
  // The bump comes before the wake, so a woken waiter finds the count changed. The count may wrap,
  // since waiters test only for a difference.
  word_->count.fetch_add(1, std::memory_order_acq_rel);
  FutexCall(&word_->count, FUTEX_WAKE, INT_MAX, nullptr);
}

bool SharedWakeup::WaitForChange(uint32_t seen, Duration timeout) {
  // Fixed once, so wakes without cause do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before the time, so even a zero timeout reports a change that has already happened.
    if (Count() != seen) return true;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= Duration::zero()) return false;
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    // FUTEX_WAIT takes a relative time, worked out anew each round: 1500000000 ns left becomes 1 s
    // and 500000000 ns.
    const timespec relative = {static_cast<time_t>(nanos / 1000000000),
                               static_cast<long>(nanos % 1000000000)};
    // The kernel compares the word with `seen` before sleeping, so a bump
    // between the test above and the call is not missed.
    if (FutexCall(&word_->count, FUTEX_WAIT, seen, &relative) != 0 && errno != EAGAIN &&
        errno != EINTR && errno != ETIMEDOUT) {
      // Another error would come back at once each round, so the wait ends early instead of
      // spinning.
      return Count() != seen;
    }
  }
}

}  // namespace tesselo
