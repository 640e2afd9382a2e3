// A one-way byte stream between the engine (writer) and the helper (reader)
// through a one-slot shared buffer and two named semaphores.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_IPC_DATA_STREAM_H_
#define VISTRAMA_HOST_FLASHBRIDGE_IPC_DATA_STREAM_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "host/flashbridge/ipc/shared_data_registry.h"

namespace tesselo {

// Results of a stream operation other than a byte count.
inline constexpr int32_t kStreamClosing = -2;
inline constexpr int32_t kStreamLibraryError = -3;

// One queued read, write or end of a DataStream. It owns its bytes: the
// bytes to write, or the room a read fills.
struct DataStreamIOState {
  // Runs when the operation is done, with the state handed back: on the
  // stream's worker thread, or on the thread of Close (or of a Queue call
  // after Close) with result kStreamClosing.
  using Completion = std::function<void(std::unique_ptr<DataStreamIOState>)>;

  // The most one read takes.
  static constexpr int32_t kMaxReadSize = 16384;

  static std::unique_ptr<DataStreamIOState> ForWrite(std::span<const uint8_t> bytes,
                                                     Completion completion);
  // `count` is cut to 0..kMaxReadSize.
  static std::unique_ptr<DataStreamIOState> ForRead(int32_t count, Completion completion);
  static std::unique_ptr<DataStreamIOState> ForEnd(Completion completion);

  // Bytes moved, 0 at the end of the stream, or kStreamClosing or
  // kStreamLibraryError.
  int32_t result = 0;
  int32_t count = 0;
  std::vector<uint8_t> buffer;
  // Bound by the stream when the state is queued.
  std::function<int32_t()> operation;
  Completion completion;

  // What a read got.
  std::span<const uint8_t> read_bytes() const {
    return std::span<const uint8_t>(buffer.data(), result > 0 ? static_cast<size_t>(result) : 0);
  }
};

// The shared array is capacity + 12 bytes: int32 read offset, int32 length
// (unread bytes of the current chunk; 0 once the writer ended the stream),
// int32 total (given by the writer at Open), then the data area. The writer
// touches it only after taking the push semaphore (starts at 1), the reader
// only after taking pull (starts at 0); the reader checks the offset and
// length it finds against the capacity, so a bad writer cannot make it read
// outside the array. Each stream has one worker thread that runs the queued
// states in order, so no caller blocks on the semaphores; semaphore waits are
// sliced, so a closing stream is noticed even when no post comes.
//
// The owner's calls (Open, Close, Destroy) come from one thread; Queue calls
// from any. The worker keeps the stream's shared state alive until it ends.
// No exception leaves.
class DataStream {
 public:
  static constexpr int32_t kMaxCapacity = 16 * 1024 * 1024;

  explicit DataStream(uint8_t fill = 0,
                      SharedDataRegistry* registry = SharedDataRegistry::OfProcess());
  // Closes (the worker ends); does not release the segment (Destroy does).
  ~DataStream();
  DataStream(const DataStream&) = delete;
  DataStream& operator=(const DataStream&) = delete;

  // The engine: the array (registry Get of capacity + 12), `total` in its
  // third word; removes any semaphores left under the two names and creates
  // push (1) and pull (0) create-only, mode 0600; then starts the worker.
  // False, and no worker, when any step fails or capacity is outside
  // 1..kMaxCapacity.
  bool OpenForWriting(std::string_view segment_name, std::string_view object_name, int32_t capacity,
                      int32_t total);
  // The helper: opens the array and both semaphores (open only), then starts
  // the worker.
  bool OpenForReading(std::string_view segment_name, std::string_view object_name);

  // The writer: writes the state's bytes in chunks of min(remaining,
  // capacity), each once the reader emptied the last; the result is the
  // count written.
  void QueueWrite(std::unique_ptr<DataStreamIOState> state);
  // The writer: marks the end of the stream once the reader emptied the last
  // chunk; the worker ends after it (result 0).
  void QueueEnd(std::unique_ptr<DataStreamIOState> state);
  // The reader: waits for data and takes min(count, unread) bytes of the
  // current chunk; the writer is let go on only when the chunk is empty.
  // After the end of the stream every read answers 0 at once.
  void QueueRead(std::unique_ptr<DataStreamIOState> state);

  // Completes every queued state with kStreamClosing, stops the worker (a
  // wait on a semaphore answers kStreamClosing) and waits for it to end.
  // Also posts both semaphores, which lets a peer blocked on them go on.
  void Close();
  // Close, then release the segment (removed on the writer's side), delete
  // the semaphores and, on the writer's side, remove their names.
  void Destroy();

  int32_t capacity() const;
  // The total the writer gave.
  int32_t total() const;
  // Bytes written (writer) or read (reader) so far. Any thread.
  int32_t transferred() const;

 private:
  struct Core;
  void Queue(std::unique_ptr<DataStreamIOState> state, std::function<int32_t()> operation);

  std::shared_ptr<Core> core_;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_DATA_STREAM_H_
