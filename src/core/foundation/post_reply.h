#ifndef VISTRAMA_CORE_FOUNDATION_POST_REPLY_H_
#define VISTRAMA_CORE_FOUNDATION_POST_REPLY_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/foundation/thread_queue.h"
#include "core/foundation/weak_ptr.h"
#include "core/foundation/worker_pool.h"

namespace tesselo {

// Replies that must not outlive their receiver or their session.
//
// Work sent off the main thread carries plain data. Its answer comes back to
// the main queue and runs only if the receiver (a WeakPtr, or a std::weak_ptr
// for an object held by shared pointer) is still alive and, where one is
// given, the session it was asked for is still the current one (a login, a
// load, a feed's generation): a logout between the question and the answer
// drops the answer. Reply functions and results are released on
// the main thread whether they ran or not.

class SessionCounter;

// Names one session of a SessionCounter. Copied and destroyed on any thread;
// asked on the main thread. A default token is never current.
class SessionToken {
 public:
  SessionToken() = default;

  // True while the counter exists and has not ended this session since.
  // Main thread only.
  bool IsCurrent() const;
  uint64_t number() const { return number_; }

 private:
  friend class SessionCounter;
  SessionToken(std::weak_ptr<const uint64_t> counter, uint64_t number)
      : counter_(std::move(counter)), number_(number) {}

  std::weak_ptr<const uint64_t> counter_;
  uint64_t number_ = 0;
};

// The sessions of one owner, numbered from 1. Main thread only.
class SessionCounter {
 public:
  SessionCounter();
  SessionCounter(const SessionCounter&) = delete;
  SessionCounter& operator=(const SessionCounter&) = delete;

  SessionToken Current() const;
  // Ends the current session: every token taken so far stops being current.
  void EndSession();
  uint64_t number() const { return *number_; }

 private:
  std::shared_ptr<uint64_t> number_;
};

namespace internal {

// The session a reply waits on, or none. (Not std::optional: GCC 12 warns of
// uninitialised members when moving an optional that holds a weak pointer.)
struct ReplySession {
  bool checked = false;
  SessionToken token;

  bool StillWanted() const { return !checked || token.IsCurrent(); }
};

// Runs `task` on the receiver if it is still alive. A std::weak_ptr's
// object is held only while the task runs: when every other owner let go
// meanwhile, the object goes here, on the main thread.
template <class T, class F>
void RunIfAlive(const WeakPtr<T>& receiver, F& task) {
  if (T* target = receiver.get()) task(*target);
}
template <class T, class F>
void RunIfAlive(const std::weak_ptr<T>& receiver, F& task) {
  if (std::shared_ptr<T> target = receiver.lock()) task(*target);
}

// Handle is WeakPtr or std::weak_ptr.
template <template <class> class Handle, class T, class F>
void PostToMainImpl(Handle<T> receiver, ReplySession session, F task) {
  ThreadQueue::Main()->Post([receiver = std::move(receiver), session = std::move(session),
                             task = std::move(task)]() mutable {
    if (!session.StillWanted()) return;
    RunIfAlive(receiver, task);
  });
}

template <template <class> class Handle, class T, class Work, class Reply>
void PostWorkAndReplyImpl(WorkerPool* pool, Work work, Handle<T> receiver, ReplySession session,
                          Reply reply) {
  pool->Post([work = std::move(work), receiver = std::move(receiver), session = std::move(session),
              reply = std::move(reply)]() mutable {
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
      work();
      PostToMainImpl(std::move(receiver), std::move(session), std::move(reply));
    } else {
      // Shared so that the reply task stays copyable for Task whatever the
      // result; the task holding it is destroyed on the main thread.
      auto result = std::make_shared<Result>(work());
      PostToMainImpl(std::move(receiver), std::move(session),
                     [reply = std::move(reply), result = std::move(result)](T& target) mutable {
                       reply(target, std::move(*result));
                     });
    }
  });
}

}  // namespace internal

// Any thread. Runs `task(receiver&)` from the main queue (never at once, even
// on the main thread) if the receiver is still valid then.
template <class T, class F>
void PostToMain(WeakPtr<T> receiver, F task) {
  internal::PostToMainImpl(std::move(receiver), internal::ReplySession{}, std::move(task));
}

// As above, and only if `session` is still current then.
template <class T, class F>
void PostToMain(WeakPtr<T> receiver, SessionToken session, F task) {
  internal::PostToMainImpl(std::move(receiver), internal::ReplySession{true, std::move(session)},
                           std::move(task));
}

// For receivers that live as long as the process (the store's managers):
// runs `task()` from the main queue only if `session` is still current then.
template <class F>
void PostToMain(SessionToken session, F task) {
  ThreadQueue::Main()->Post([session = std::move(session), task = std::move(task)]() mutable {
    if (session.IsCurrent()) task();
  });
}

// Runs `work()` on `pool`, then `reply(receiver&, result)` (or `reply(receiver&)`
// when the work returns nothing) on the main queue if the receiver is still
// valid. `work` must hold data only: it is destroyed on the worker. Any thread.
template <class T, class Work, class Reply>
void PostWorkAndReply(WorkerPool* pool, Work work, WeakPtr<T> receiver, Reply reply) {
  internal::PostWorkAndReplyImpl(pool, std::move(work), std::move(receiver),
                                 internal::ReplySession{}, std::move(reply));
}

// As above, and the reply runs only if `session` is still current then.
template <class T, class Work, class Reply>
void PostWorkAndReply(WorkerPool* pool, Work work, WeakPtr<T> receiver, SessionToken session,
                      Reply reply) {
  internal::PostWorkAndReplyImpl(pool, std::move(work), std::move(receiver),
                                 internal::ReplySession{true, std::move(session)},
                                 std::move(reply));
}

// The same four for a receiver held by shared pointer (a feed, an item), named
// by a std::weak_ptr: the task or reply runs only if the object is still
// alive when the main queue gets to it. Work sent off carries the weak
// pointer only; the strong reference taken for the task is dropped on the
// main thread when the task ends.
template <class T, class F>
void PostToMain(std::weak_ptr<T> receiver, F task) {
  internal::PostToMainImpl(std::move(receiver), internal::ReplySession{}, std::move(task));
}

template <class T, class F>
void PostToMain(std::weak_ptr<T> receiver, SessionToken session, F task) {
  internal::PostToMainImpl(std::move(receiver), internal::ReplySession{true, std::move(session)},
                           std::move(task));
}

template <class T, class Work, class Reply>
void PostWorkAndReply(WorkerPool* pool, Work work, std::weak_ptr<T> receiver, Reply reply) {
  internal::PostWorkAndReplyImpl(pool, std::move(work), std::move(receiver),
                                 internal::ReplySession{}, std::move(reply));
}

template <class T, class Work, class Reply>
void PostWorkAndReply(WorkerPool* pool, Work work, std::weak_ptr<T> receiver, SessionToken session,
                      Reply reply) {
  internal::PostWorkAndReplyImpl(pool, std::move(work), std::move(receiver),
                                 internal::ReplySession{true, std::move(session)},
                                 std::move(reply));
}

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_POST_REPLY_H_
