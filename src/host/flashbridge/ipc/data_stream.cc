// States of a stream: made, open (worker running), ended (the worker met the
// stop marker: after the end of the stream or Close), closed, destroyed.
// Invariants:
// - The shared array is touched by the worker thread only, and only while it
//   holds the semaphore of its side (push for the writer, pull for the
//   reader).
// - Once `closed` is set (under closeMutex) nothing more enters the queue:
//   a state queued later completes with kStreamClosing at once, so every
//   state's completion runs exactly once.
// - Close returns only after the worker has signalled its end.
#include "host/flashbridge/ipc/data_stream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/interprocess/sync/named_semaphore.hpp>

#include "core/foundation/detached_thread.h"
#include "host/flashbridge/ipc/blocking_pointer_queue.h"
#include "host/flashbridge/ipc/interprocess_support.h"
#include "host/flashbridge/ipc/ipc_names.h"

namespace tesselo {

namespace bi = boost::interprocess;

namespace {

// Both processes must use the same layout: three int32 words at 0, 4 and 8, then the data area at
// 12.
constexpr size_t kHeaderSize = 12;
constexpr size_t kReadOffsetAt = 0;
constexpr size_t kLengthAt = 4;
constexpr size_t kTotalAt = 8;
// How often a semaphore wait looks at the closing flag.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);

// Copies through memcpy, so the byte pointer needs no int32 alignment and no aliasing rule is
// broken.
int32_t LoadInt32(const uint8_t* at) {
  int32_t value;
  std::memcpy(&value, at, sizeof(value));
  return value;
}

void StoreInt32(uint8_t* at, int32_t value) { std::memcpy(at, &value, sizeof(value)); }

}  // namespace

// Copies the bytes, so the caller's memory may go away before the worker writes them. The count is
// capped at INT32_MAX because results are int32 and negative values are error codes.
std::unique_ptr<DataStreamIOState> DataStreamIOState::ForWrite(std::span<const uint8_t> bytes,
                                                               Completion completion) {
  auto state = std::make_unique<DataStreamIOState>();
  state->buffer.assign(bytes.begin(), bytes.end());
  state->count = static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX));
  state->completion = std::move(completion);
  return state;
}

std::unique_ptr<DataStreamIOState> DataStreamIOState::ForRead(int32_t count,
                                                              Completion completion) {
  auto state = std::make_unique<DataStreamIOState>();
  // 20000 becomes 16384 and -5 becomes 0. The buffer gets exactly this size, so a read bounded by
  // count cannot run past it.
  state->count = std::clamp(count, 0, kMaxReadSize);
  state->buffer.assign(static_cast<size_t>(state->count), 0);
  state->completion = std::move(completion);
  return state;
}

std::unique_ptr<DataStreamIOState> DataStreamIOState::ForEnd(Completion completion) {
  auto state = std::make_unique<DataStreamIOState>();
  state->completion = std::move(completion);
  return state;
}

// The state shared by the owner and the worker thread. The worker holds its own shared_ptr to it,
// so it outlives the DataStream if the thread is still on its way out.
struct DataStream::Core {
  Core(uint8_t fill_in, SharedDataRegistry* registry_in) : fill(fill_in), registry(registry_in) {}

  // Only kTaken allows the caller to touch the shared array.
  enum class Wait { kTaken, kClosing, kError };

  const uint8_t fill;
  SharedDataRegistry* const registry;

  // Set by the owner's Open before the worker starts; read-only afterwards.
  bool writer = false;
  std::optional<IpcName> segment;
  // Kept after opening because the writer's Destroy needs the names to remove the semaphores.
  std::optional<IpcName> pushName;
  std::optional<IpcName> pullName;
  // Null means that no segment is held; Destroy relies on this to release it only once.
  uint8_t* array = nullptr;
  int32_t capacity = 0;
  int32_t total = 0;
  std::unique_ptr<bi::named_semaphore> push;
  std::unique_ptr<bi::named_semaphore> pull;

  // Read by the worker without a lock inside its semaphore waits, whereas `closed` below decides
  // whether a state may still enter the queue.
  std::atomic<bool> closing{false};
  std::atomic<int32_t> transferred{0};
  BlockingPointerQueue<DataStreamIOState> requests;

  std::mutex closeMutex;
  bool closed = false;  // Guarded by closeMutex.

  std::mutex endMutex;
  std::condition_variable endSignal;
  bool workerStarted = false;  // Written by the owner before the worker runs.
  bool workerEnded = false;    // Guarded by endMutex.

  uint8_t* data() const { return array + kHeaderSize; }

  // Waits in slices of kWaitSlice until the semaphore is taken, the stream closes or the semaphore
  // fails. A timeout or an interrupted wait (EINTR) only goes round again, after a look at the
  // closing flag.
  Wait WaitOn(bi::named_semaphore& semaphore) {
    for (;;) {
      try {
        // A successful wait may have taken the post that Close makes to wake this thread rather
        // than one from the peer, so the flag decides whether the array may be used.
        if (semaphore.timed_wait(ipc_internal::DeadlineAfter(kWaitSlice)))
          return closing.load() ? Wait::kClosing : Wait::kTaken;
      } catch (const bi::interprocess_exception& error) {
        if (error.get_native_error() != EINTR) return Wait::kError;
      } catch (const std::exception&) {
        return Wait::kError;
      }
      if (closing.load()) return Wait::kClosing;
    }
  }

  static bool Post(bi::named_semaphore& semaphore) {
    try {
      semaphore.post();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  // Sends 40000 bytes through a capacity of 16384 as chunks of 16384, 16384 and 7232. The result
  // means that the bytes were placed in the array, not that the reader has taken the last chunk.
  // If the stream closes midway the result is kStreamClosing, though transferred() still counts
  // the chunks already placed. A count of 0 touches nothing, so an empty write cannot look like
  // the end marker.
  int32_t Write(const uint8_t* bytes, int32_t count) {
    int32_t written = 0;
    while (count - written > 0) {
      const int32_t chunk = std::min(count - written, capacity);
      switch (WaitOn(*push)) {
        case Wait::kClosing:
          return kStreamClosing;
        case Wait::kError:
          return kStreamLibraryError;
        case Wait::kTaken:
          break;
      }
      StoreInt32(array + kReadOffsetAt, 0);
      StoreInt32(array + kLengthAt, chunk);
      std::memcpy(data(), bytes + written, static_cast<size_t>(chunk));
      transferred.fetch_add(chunk);
      written += chunk;
      // Posted only after the header and the bytes are in place, since this hands the array to the
      // reader.
      if (!Post(*pull)) return kStreamLibraryError;
    }
    return written;
  }

  // Waits for the push semaphore like a write, so the end marker (length 0) cannot overwrite a
  // chunk that the reader has not emptied.
  int32_t WriteEnd() {
    switch (WaitOn(*push)) {
      case Wait::kClosing:
        return kStreamClosing;
      case Wait::kError:
        return kStreamLibraryError;
      case Wait::kTaken:
        break;
    }
    StoreInt32(array + kReadOffsetAt, 0);
    StoreInt32(array + kLengthAt, 0);
    const bool posted = Post(*push) && Post(*pull);
    // The null makes RunWorker leave its loop once it is popped. States left behind it stay queued
    // until Close completes them.
    requests.Push(nullptr);
    return posted ? 0 : kStreamLibraryError;
  }

  // Takes bytes from one chunk at most, so a result below count does not mean the end. A count of
  // 0 answers 0 without waiting, the same value as the end of the stream.
  int32_t Read(uint8_t* buffer, int32_t count) {
    if (count <= 0) return 0;
    switch (WaitOn(*pull)) {
      case Wait::kClosing:
        return kStreamClosing;
      case Wait::kError:
        return kStreamLibraryError;
      case Wait::kTaken:
        break;
    }
    // Copied to locals once, so the values checked are the values used even if the other process
    // changes the words meanwhile.
    const int32_t offset = LoadInt32(array + kReadOffsetAt);
    const int32_t length = LoadInt32(array + kLengthAt);
    // What the writer left is checked before it is used.
    if (offset < 0 || length < 0 || length > capacity || offset > capacity - length)
      return kStreamLibraryError;
    if (length == 0) {
      // The end: every later read finds it again.
      return Post(*pull) && Post(*push) ? 0 : kStreamLibraryError;
    }
    // With 10000 unread bytes at offset 0, a read of 4096 leaves offset 4096 and length 5904; the
    // next leaves 8192 and 1808; a third takes the last 1808 and falls through to the branch that
    // posts push.
    if (count < length) {
      std::memcpy(buffer, data() + offset, static_cast<size_t>(count));
      StoreInt32(array + kReadOffsetAt, offset + count);
      StoreInt32(array + kLengthAt, length - count);
      transferred.fetch_add(count);
      // The rest of the chunk stays for the next read; the writer waits.
      return Post(*pull) ? count : kStreamLibraryError;
    }
    std::memcpy(buffer, data() + offset, static_cast<size_t>(length));
    transferred.fetch_add(length);
    return Post(*push) ? length : kStreamLibraryError;
  }

  // Runs the queued states one after another until it pops a null, then signals its end for Close.
  static void RunWorker(const std::shared_ptr<Core>& core) {
    for (;;) {
      std::unique_ptr<DataStreamIOState> state = core->requests.Pop();
      if (!state) break;
      state->result = state->operation ? state->operation() : kStreamLibraryError;
      // Moved out first because the state is handed to the completion, which may destroy it; the
      // function must not be destroyed with it while it runs.
      DataStreamIOState::Completion completion = std::move(state->completion);
      if (completion) completion(std::move(state));
    }
    std::lock_guard<std::mutex> lock(core->endMutex);
    core->workerEnded = true;
    core->endSignal.notify_all();
  }

  bool StartWorker(const std::shared_ptr<Core>& self) {
    // Set before the thread starts and taken back if it cannot start; otherwise Close would wait
    // for a worker that never ran.
    workerStarted = true;
    if (StartDetachedThread([self] { RunWorker(self); })) return true;
    workerStarted = false;
    return false;
  }
};

namespace {

// Finishes a state without running its operation.
void CompleteClosing(std::unique_ptr<DataStreamIOState> state) {
  state->result = kStreamClosing;
  DataStreamIOState::Completion completion = std::move(state->completion);
  if (completion) completion(std::move(state));
}

}  // namespace

DataStream::DataStream(uint8_t fill, SharedDataRegistry* registry)
    : core_(std::make_shared<Core>(fill, registry)) {}

DataStream::~DataStream() { Close(); }

bool DataStream::OpenForWriting(std::string_view segment_name, std::string_view object_name,
                                int32_t capacity, int32_t total) {
  Core& core = *core_;
  // workerStarted stays true after the worker ends, so a stream that has run cannot be opened
  // again, even after Destroy has cleared the array.
  if (core.array != nullptr || core.workerStarted) return false;
  if (capacity <= 0 || capacity > kMaxCapacity) return false;
  core.writer = true;
  core.segment = IpcName::Make(segment_name);
  core.pushName = StreamSemaphoreName(object_name, StreamSemaphore::kPush);
  core.pullName = StreamSemaphoreName(object_name, StreamSemaphore::kPull);
  // Nothing has been acquired yet, so there is nothing to undo.
  if (!core.segment || !core.pushName || !core.pullName) return false;
  const SharedArray array = core.registry->Get(static_cast<uint64_t>(capacity) + kHeaderSize,
                                               segment_name, object_name, core.fill);
  if (!array) {
    // A segment made without its array is still registered.
    core.registry->Release(segment_name, /*remove=*/true);
    return false;
  }
  core.array = array.data;
  core.capacity = capacity;
  core.total = total;
  StoreInt32(core.array + kReadOffsetAt, 0);
  StoreInt32(core.array + kLengthAt, 0);
  StoreInt32(core.array + kTotalAt, total);
  // Creation below is create-only and would fail on a name left behind.
  bi::named_semaphore::remove(core.pushName->c_str());
  bi::named_semaphore::remove(core.pullName->c_str());
  try {
    // Push starts at 1 so that the first chunk can be written before any reader exists; pull
    // starts at 0 so that the reader waits for it.
    core.push = std::make_unique<bi::named_semaphore>(bi::create_only, core.pushName->c_str(), 1,
                                                      ipc_internal::OwnerOnly());
    core.pull = std::make_unique<bi::named_semaphore>(bi::create_only, core.pullName->c_str(), 0,
                                                      ipc_internal::OwnerOnly());
  } catch (const std::exception&) {
    Destroy();
    return false;
  }
  if (core.StartWorker(core_)) return true;
  Destroy();
  return false;
}

bool DataStream::OpenForReading(std::string_view segment_name, std::string_view object_name) {
  Core& core = *core_;
  if (core.array != nullptr || core.workerStarted) return false;
  core.writer = false;
  core.segment = IpcName::Make(segment_name);
  core.pushName = StreamSemaphoreName(object_name, StreamSemaphore::kPush);
  core.pullName = StreamSemaphoreName(object_name, StreamSemaphore::kPull);
  if (!core.segment || !core.pushName || !core.pullName) return false;
  const SharedArray array = core.registry->Open(segment_name, object_name);
  if (!array) return false;
  core.array = array.data;
  // At least one data byte is required, and the upper bound keeps the cast to int32 below in
  // range.
  if (array.size <= kHeaderSize || array.size - kHeaderSize > static_cast<uint64_t>(kMaxCapacity)) {
    Destroy();
    return false;
  }
  // An array of 16396 bytes gives a capacity of 16384. It comes from the size the registry
  // reports, not from a word the writer could set.
  core.capacity = static_cast<int32_t>(array.size - kHeaderSize);
  core.total = LoadInt32(core.array + kTotalAt);
  try {
    core.push = std::make_unique<bi::named_semaphore>(bi::open_only, core.pushName->c_str());
    core.pull = std::make_unique<bi::named_semaphore>(bi::open_only, core.pullName->c_str());
  } catch (const std::exception&) {
    Destroy();
    return false;
  }
  if (core.StartWorker(core_)) return true;
  Destroy();
  return false;
}

// The check and the push share closeMutex with Close, so a state is either in the queue before
// Close drains it or refused here. The refusal runs after the lock is released, so its completion
// may queue again without deadlock.
void DataStream::Queue(std::unique_ptr<DataStreamIOState> state,
                       std::function<int32_t()> operation) {
  if (!state) return;
  {
    std::lock_guard<std::mutex> lock(core_->closeMutex);
    if (!core_->closed && core_->workerStarted) {
      state->operation = std::move(operation);
      core_->requests.Push(std::move(state));
      return;
    }
  }
  CompleteClosing(std::move(state));
}

void DataStream::QueueWrite(std::unique_ptr<DataStreamIOState> state) {
  if (!state) return;
  Core* core = core_.get();
  // Taken before the state is moved away. The pointer stays valid in the operation because the
  // worker holds the state while running it.
  DataStreamIOState* raw = state.get();
  Queue(std::move(state), [core, raw] {
    return core->writer ? core->Write(raw->buffer.data(), raw->count) : kStreamLibraryError;
  });
}

void DataStream::QueueEnd(std::unique_ptr<DataStreamIOState> state) {
  Core* core = core_.get();
  // A plain pointer is enough, as the worker keeps the Core alive; a shared_ptr here would make a
  // queued state own the Core that owns the queue.
  Queue(std::move(state), [core] { return core->writer ? core->WriteEnd() : kStreamLibraryError; });
}

void DataStream::QueueRead(std::unique_ptr<DataStreamIOState> state) {
  if (!state) return;
  Core* core = core_.get();
  DataStreamIOState* raw = state.get();
  Queue(std::move(state), [core, raw] {
    return core->writer ? kStreamLibraryError : core->Read(raw->buffer.data(), raw->count);
  });
}

// Must not be called from a completion on the worker thread, which would then wait for its own
// end.
void DataStream::Close() {
  Core& core = *core_;
  // Set before the lock, so a worker waiting on a semaphore starts to give up at once.
  core.closing.store(true);
  std::vector<std::unique_ptr<DataStreamIOState>> queued;
  {
    std::lock_guard<std::mutex> lock(core.closeMutex);
    if (core.closed) return;
    core.closed = true;
    std::unique_ptr<DataStreamIOState> state;
    while (core.requests.TryPop(&state)) {
      if (state) queued.push_back(std::move(state));
    }
    // The drain above may have swallowed the null from WriteEnd, so the worker always gets a fresh
    // one.
    if (core.workerStarted) core.requests.Push(nullptr);
  }
  // Outside the lock, because a completion may call Queue, which takes closeMutex.
  for (auto& state : queued) CompleteClosing(std::move(state));
  // Wakes this side's worker at once instead of at the end of its wait slice.
  if (core.push) Core::Post(*core.push);
  if (core.pull) Core::Post(*core.pull);
  if (!core.workerStarted) return;
  std::unique_lock<std::mutex> lock(core.endMutex);
  core.endSignal.wait(lock, [&] { return core.workerEnded; });
}

// Close comes first because the worker may still be using the array and the semaphores. It also
// serves as the cleanup of a failed open, when some of these members are still empty.
void DataStream::Destroy() {
  Close();
  Core& core = *core_;
  // The worker has ended: nothing uses the array any more.
  if (core.array != nullptr) {
    core.array = nullptr;
    if (core.segment) core.registry->Release(core.segment->view(), /*remove=*/core.writer);
  }
  core.push.reset();
  core.pull.reset();
  // The reader only opened the names, so it leaves them to the writer.
  if (core.writer && core.pushName && core.pullName) {
    bi::named_semaphore::remove(core.pushName->c_str());
    bi::named_semaphore::remove(core.pullName->c_str());
  }
}

int32_t DataStream::capacity() const { return core_->capacity; }
int32_t DataStream::total() const { return core_->total; }
int32_t DataStream::transferred() const { return core_->transferred.load(); }

}  // namespace tesselo
