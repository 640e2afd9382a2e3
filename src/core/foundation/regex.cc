#include "core/foundation/regex.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <boost/xpressive/xpressive_dynamic.hpp>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>

#include "core/foundation/utf.h"

// Stack use of the library: its matcher recurses once per character through
// every element of a quantified group's body ("(a|b)*" on 6,000 characters
// overflows an 8 MiB stack with sanitizers on), and its parser recurses once
// per nesting level. Each compile and match therefore gets a worst-case
// estimate; it runs on the calling thread when that leaves half of its stack
// free, otherwise on one shared thread with a 256 MiB stack (reserved, touched
// pages only, and given back after each job), and is refused beyond that.
// The per-byte figures are the worst measured with sanitizers on, doubled, so
// that every build behaves the same.

// Work bound: the library offers no limit of its own, but it walks the text
// only through the iterator type it is instantiated for. The iterator used
// here counts every read and move against the budget of the call, (text
// bytes + 1) x (pattern bytes + 1) x kWorkPerStep, enough for any pattern
// that does not backtrack without end; at the budget's end it stops the
// library by throwing a private type, caught at the call, and the call
// answers no match (Replace: the text unchanged) and is counted.

namespace tesselo {
namespace {

namespace xp = boost::xpressive;

constexpr size_t kWorkPerStep = 64;
constexpr size_t kMinimumWork = 64 * 1024;

std::atomic<uint64_t> workLimitHits{0};

// The budget of one call; one thread.
struct WorkBudget {
  size_t left = 0;
  bool reached = false;
};

// Thrown once per call when its budget runs out; never leaves this file.
struct WorkLimitReached {};

WorkBudget BudgetFor(size_t text_length, size_t pattern_length) {
  // The product is at most kMaxRegexTextTimesPattern here (MatchStackNeed
  // refused more): no overflow.
  const size_t work = (text_length + 1) * (pattern_length + 1) * kWorkPerStep;
  return WorkBudget{work < kMinimumWork ? kMinimumWork : work, false};
}

// A random-access iterator over UTF-8 bytes that spends one unit of its
// budget per read or move. Once the budget is spent it throws the first time
// only: what runs while the library unwinds goes on unhindered. Without a
// budget (default-constructed) it counts nothing.
class CountingIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* at, WorkBudget* budget) : at_(at), budget_(budget) {}

  const char* base() const { return at_; }

  reference operator*() const {
    Spend();
    return *at_;
  }
  pointer operator->() const { return at_; }
  reference operator[](difference_type n) const {
    Spend();
    return at_[n];
  }
  CountingIterator& operator++() {
    Spend();
    ++at_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  CountingIterator& operator--() {
    Spend();
    --at_;
    return *this;
  }
  CountingIterator operator--(int) {
    CountingIterator before = *this;
    --*this;
    return before;
  }
  CountingIterator& operator+=(difference_type n) {
    Spend();
    at_ += n;
    return *this;
  }
  CountingIterator& operator-=(difference_type n) {
    Spend();
    at_ -= n;
    return *this;
  }
  friend CountingIterator operator+(CountingIterator it, difference_type n) { return it += n; }
  // The whole random-access set, though the matcher uses only part of it
  // (clang reports the rest as unused).
  [[maybe_unused]] friend CountingIterator operator+(difference_type n, CountingIterator it) {
    return it += n;
  }
  [[maybe_unused]] friend CountingIterator operator-(CountingIterator it, difference_type n) {
    return it -= n;
  }
  friend difference_type operator-(const CountingIterator& a, const CountingIterator& b) {
    return a.at_ - b.at_;
  }
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) {
    return a.at_ == b.at_;
  }
  [[maybe_unused]] friend auto operator<=>(const CountingIterator& a, const CountingIterator& b) {
    return a.at_ <=> b.at_;
  }

 private:
  void Spend() const {
    if (budget_ == nullptr) return;
    if (budget_->left > 0) {
      --budget_->left;
    } else if (!budget_->reached) {
      budget_->reached = true;
      throw WorkLimitReached();
    }
  }

  const char* at_ = nullptr;
  WorkBudget* budget_ = nullptr;
};

using Expression = xp::basic_regex<CountingIterator>;
using Results = xp::match_results<CountingIterator>;
using SubMatch = xp::sub_match<CountingIterator>;

constexpr size_t kMatchStackPerStep = 512;     // per (text byte + 1) x (pattern byte + 1)
constexpr size_t kCompileStackPerByte = 8192;  // per pattern byte, compile and destruction
constexpr size_t kStackBase = 64 * 1024;       // the library's own frames around the recursion
constexpr size_t kLargeStackSize = 256u << 20;
constexpr size_t kLargeStackBudget = kStackBase + kMaxRegexTextTimesPattern * kMatchStackPerStep;
static_assert(kLargeStackBudget <= kLargeStackSize * 7 / 8);
static_assert(kStackBase + kMaxRegexPatternLength * kCompileStackPerByte <= kLargeStackBudget);

size_t CompileStackNeed(size_t pattern_length) {
  return kStackBase + pattern_length * kCompileStackPerByte;
}

// 0 stands for "too much": more than the large stack takes.
size_t MatchStackNeed(size_t text_length, size_t pattern_length) {
  if (text_length > kMaxRegexTextLength) return 0;
  const size_t steps = (text_length + 1) * (pattern_length + 1);  // < 2^29, no overflow
  if (steps > kMaxRegexTextTimesPattern) return 0;
  return kStackBase + steps * kMatchStackPerStep;
}

// Lowest usable address of the calling thread's stack, or 0 when unknown.
uintptr_t StackLimit() {
  thread_local const uintptr_t limit = [] {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return uintptr_t{0};
    void* low = nullptr;
    size_t size = 0;
    size_t guard = 0;
    const bool ok = pthread_attr_getstack(&attr, &low, &size) == 0 &&
                    pthread_attr_getguardsize(&attr, &guard) == 0;
    pthread_attr_destroy(&attr);
    return ok ? reinterpret_cast<uintptr_t>(low) + guard : uintptr_t{0};
  }();
  return limit;
}

size_t RemainingStack() {
  const uintptr_t limit = StackLimit();
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return (limit == 0 || here <= limit) ? 0 : here - limit;
}

// One detached thread with a large stack that runs jobs for other threads, one
// at a time. Created on first use and never freed.
class LargeStackThread {
 public:
  // Null when the thread cannot be started (for example under a tight
  // address-space limit).
  static LargeStackThread* Instance() {
    static LargeStackThread* const instance = Start();
    return instance;
  }

  // Runs `job` on the large stack and returns when it has finished. `job`
  // must not throw.
  void Run(const std::function<void()>& job) {
    std::lock_guard<std::mutex> one_caller(callers_);
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = &job;
    wake_.notify_all();
    wake_.wait(lock, [this] { return job_ == nullptr; });
  }

 private:
  static LargeStackThread* Start() {
    auto* thread = new LargeStackThread;
    pthread_attr_t attr;
    bool started = false;
    if (pthread_attr_init(&attr) == 0) {
      pthread_t id;
      started = pthread_attr_setstacksize(&attr, kLargeStackSize) == 0 &&
                pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
                pthread_create(&id, &attr, &LargeStackThread::Main, thread) == 0;
      pthread_attr_destroy(&attr);
    }
    if (!started) {
      delete thread;
      return nullptr;
    }
    return thread;
  }

  static void* Main(void* arg) {
    auto* self = static_cast<LargeStackThread*>(arg);
    const uintptr_t limit = StackLimit();
    std::unique_lock<std::mutex> lock(self->mutex_);
    for (;;) {
      self->wake_.wait(lock, [self] { return self->job_ != nullptr; });
      (*self->job_)();
      ReleaseStackBelowHere(limit);
      self->job_ = nullptr;
      self->wake_.notify_all();
    }
    return nullptr;
  }

  // Gives back to the system the pages a deep job touched beyond the depth of
  // an ordinary thread stack; the stack keeps its address range.
  static void ReleaseStackBelowHere(uintptr_t limit) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const uintptr_t keep = 8u << 20;
    if (limit == 0 || here < limit + keep + page) return;
    const uintptr_t low = (limit + page - 1) & ~(page - 1);
    const uintptr_t high = (here - keep) & ~(page - 1);
    if (high > low) madvise(reinterpret_cast<void*>(low), high - low, MADV_DONTNEED);
  }

  std::mutex callers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  const std::function<void()>* job_ = nullptr;
};

// Runs `job` where `stack_need` bytes of stack are available. False, without
// running it, when no stack is large enough. `job` must not throw.
template <typename Job>
bool RunWithStack(size_t stack_need, Job&& job) {
  if (stack_need == 0 || stack_need > kLargeStackBudget) return false;
  if (stack_need <= RemainingStack() / 2) {
    job();
    return true;
  }
  LargeStackThread* thread = LargeStackThread::Instance();
  if (thread == nullptr) return false;
  thread->Run([&job] { job(); });
  return true;
}

// Patterns that trip the parser itself, refused before compiling. Escaped
// characters are skipped.
// - A repeat count of ten digits or more overflows its integer.
// - An empty quotation ("\Q\E", or "\Q" at the end) breaks its assertion.
// - A comment "(?#...)" holding a group such as "(?-i)" makes it loop
//   forever; comments are refused altogether.
bool TripsTheParser(const std::string& pattern) {
  const size_t n = pattern.size();
  for (size_t i = 0; i < n; ++i) {
    if (pattern[i] == '\\') {
      if (i + 1 < n && pattern[i + 1] == 'Q' &&
          (i + 2 == n || pattern.compare(i + 2, 2, "\\E") == 0)) {
        return true;
      }
      ++i;
      continue;
    }
    if (pattern.compare(i, 3, "(?#") == 0) return true;
    if (pattern[i] != '{') continue;
    size_t digits = 0;
    for (size_t j = i + 1; j < n; ++j) {
      const char c = pattern[j];
      if (c >= '0' && c <= '9') {
        if (++digits > 9) return true;
      } else if (c == ',') {
        digits = 0;
      } else {
        break;
      }
    }
  }
  return false;
}

// Constructs the library compiles but cannot run safely, found on the pattern
// text with every escaped character skipped (so a few valid patterns, with
// these inside character classes or quotations, are refused too):
// - "(?R" and "(?$": recursion into the whole pattern or a named rule, which
//   can recurse without consuming input;
// - free-spacing mode "(?x", where whitespace and comments could hide the
//   above;
// - "\1" to "\9" naming a group the pattern does not have: the matcher reads
//   past its group table.
bool HasUnsafeConstruct(const std::string& pattern, size_t group_count) {
  const size_t n = pattern.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      if (i + 1 >= n) return true;
      const char next = pattern[i + 1];
      const bool single_digit = i + 2 >= n || pattern[i + 2] < '0' || pattern[i + 2] > '9';
      if (next >= '1' && next <= '9' && single_digit &&
          static_cast<size_t>(next - '0') > group_count) {
        return true;
      }
      ++i;
      continue;
    }
    if (c != '(' || i + 2 >= n || pattern[i + 1] != '?') continue;
    if (pattern[i + 2] == 'R' || pattern[i + 2] == '$') return true;
    for (size_t j = i + 2; j < n; ++j) {
      const char mode = pattern[j];
      if (mode == 'x') return true;
      if (mode != 'i' && mode != 'm' && mode != 's' && mode != '-') break;
    }
  }
  return false;
}

}  // namespace

struct RegexMatch::Impl {
  // The results point into `text`, so both live and die together here. They
  // are kept between matches (the library reuses their storage) and count
  // only while `matched` is set.
  std::string text;
  Results results;
  bool matched = false;
};

struct Regex::Impl {
  size_t patternLength = 0;
  bool valid = false;
  Expression regex;
};

uint64_t RegexWorkLimitHits() { return workLimitHits.load(std::memory_order_relaxed); }

RegexMatch::RegexMatch() : impl_(std::make_unique<Impl>()) {}

RegexMatch::~RegexMatch() = default;

size_t RegexMatch::GetGroupCount() const { return impl_->matched ? impl_->results.size() : 0; }

bool RegexMatch::GetGroup(int index, string16* out) const {
  if (out == nullptr) return false;
  out->clear();
  if (index < 1 || static_cast<size_t>(index) >= GetGroupCount()) return false;
  const SubMatch& group = impl_->results[index];
  if (!group.matched) return false;
  // The iterators' budget is gone with the match: only their bytes are read.
  *out = tesselo::Utf8ToUtf16(std::string(group.first.base(), group.second.base()));
  return true;
}

Regex::Regex(const string16& pattern) : impl_(std::make_unique<Impl>()) {
  const std::string utf8 = tesselo::Utf16ToUtf8(pattern);
  if (utf8.size() > kMaxRegexPatternLength || TripsTheParser(utf8)) return;
  impl_->patternLength = utf8.size();
  Impl* impl = impl_.get();
  RunWithStack(CompileStackNeed(utf8.size()), [impl, &utf8] {
    try {
      impl->regex = Expression::compile(utf8);
      impl->valid = !HasUnsafeConstruct(utf8, impl->regex.mark_count());
    } catch (const std::exception&) {
      impl->valid = false;
    }
  });
}

Regex::~Regex() {
  // Releasing the compiled expression walks its element chain recursively.
  Impl* impl = impl_.get();
  if (impl->patternLength == 0) return;
  if (!RunWithStack(CompileStackNeed(impl->patternLength),
                    [impl] { impl->regex = Expression(); })) {
    // No stack is large enough: leaking beats overflowing.
    new Expression(std::move(impl->regex));
  }
}

bool Regex::IsValid() const { return impl_->valid; }

bool Regex::Matches(const string16& text) const { return Match(text, nullptr); }

bool Regex::Match(const string16& text, RegexMatch* match) const {
  if (match != nullptr) match->impl_->matched = false;
  if (!impl_->valid) return false;
  std::string scratch;
  std::string& utf8 = match != nullptr ? match->impl_->text : scratch;
  utf8 = tesselo::Utf16ToUtf8(text);
  bool matched = false;
  const Impl* impl = impl_.get();
  RunWithStack(MatchStackNeed(utf8.size(), impl->patternLength), [impl, match, &utf8, &matched] {
    WorkBudget budget = BudgetFor(utf8.size(), impl->patternLength);
    const CountingIterator begin(utf8.data(), &budget);
    const CountingIterator end(utf8.data() + utf8.size(), &budget);
    try {
      if (match != nullptr) {
        matched = xp::regex_match(begin, end, match->impl_->results, impl->regex);
      } else {
        matched = xp::regex_match(begin, end, impl->regex);
      }
    } catch (const WorkLimitReached&) {
      matched = false;
      workLimitHits.fetch_add(1, std::memory_order_relaxed);
    } catch (const std::exception&) {
      matched = false;
    }
  });
  if (match != nullptr) match->impl_->matched = matched;
  return matched;
}

string16 Regex::Replace(const string16& text, const string16& format) const {
  if (!impl_->valid) return text;
  const std::string utf8 = tesselo::Utf16ToUtf8(text);
  const std::string utf8_format = tesselo::Utf16ToUtf8(format);
  std::string replaced;
  bool done = false;
  const Impl* impl = impl_.get();
  RunWithStack(MatchStackNeed(utf8.size(), impl->patternLength), [impl, &utf8, &utf8_format,
                                                                  &replaced, &done] {
    WorkBudget budget = BudgetFor(utf8.size(), impl->patternLength);
    const CountingIterator begin(utf8.data(), &budget);
    const CountingIterator end(utf8.data() + utf8.size(), &budget);
    try {
      xp::regex_replace(std::back_inserter(replaced), begin, end, impl->regex, utf8_format);
      done = true;
    } catch (const WorkLimitReached&) {
      done = false;
      workLimitHits.fetch_add(1, std::memory_order_relaxed);
    } catch (const std::exception&) {
      done = false;
    }
  });
  return done ? tesselo::Utf8ToUtf16(replaced) : text;
}

}  // namespace tesselo
