// The data stream with the writer here and the reader in the peer program,
// as the engine and the helper use it; and both ends in this process for
// the threads' sake.
#include "host/flashbridge/ipc/data_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "helper_session_fixture.h"
#include "host/flashbridge/ipc/ipc_names.h"
#include "host/flashbridge/ipc/shared_data_registry.h"

namespace tesselo {
namespace {

using testing_support::Exists;
using testing_support::HelperSessionTest;
using testing_support::kPatience;
using testing_support::RunningChild;

uint32_t Fnv1a(std::span<const uint8_t> bytes) {
  uint32_t hash = 2166136261u;
  for (const uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
  return hash;
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13 + i / 251);
  return bytes;
}

// The line the reader prints for a read that got `bytes`.
std::string ReadLineFor(std::span<const uint8_t> bytes) {
  return "read " + std::to_string(bytes.size()) + " " + std::to_string(Fnv1a(bytes)) + " " +
         std::to_string(bytes.empty() ? -1 : bytes[0]);
}

// Collects completions, which run on a stream's worker.
class Completions {
 public:
  DataStreamIOState::Completion Make() {
    return [this](std::unique_ptr<DataStreamIOState> state) {
      std::lock_guard<std::mutex> lock(mutex_);
      results_.push_back(state->result);
      reads_.emplace_back(state->read_bytes().begin(), state->read_bytes().end());
      changed_.notify_all();
    };
  }
  std::vector<int32_t> Wait(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kPatience, [&] { return results_.size() >= count; });
    return results_;
  }
  std::vector<std::vector<uint8_t>> reads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int32_t> results_;
  std::vector<std::vector<uint8_t>> reads_;
};

class DataStreamTest : public HelperSessionTest {
 protected:
  void SetUp() override { session_ = NewSession(); }

  std::string Segment(int32_t id) const {
    return std::string(
        InstanceObjectName(InstanceObject::kSharedSegmentHttpData, session_, id)->view());
  }
  std::string Object(int32_t id) const {
    return std::string(
        InstanceObjectName(InstanceObject::kSharedBufferHttpData, session_, id)->view());
  }

  std::unique_ptr<RunningChild> StartReader(int32_t id) {
    return StartPeer({"reader", Segment(id), Object(id)});
  }

  // Asks the reader for one read and answers the line it printed.
  static std::string Read(RunningChild* reader, int count) {
    reader->WriteLine("read " + std::to_string(count));
    return reader->ReadLine(kPatience).value_or("(nothing)");
  }

  std::string session_;
};

// Bodies of 0, 1, 16384, 16385 and 40000 bytes through a capacity of 16384:
// chunks of min(remaining, capacity), each taken whole by a read of 16384,
// then the end, after which every read answers 0 at once.
TEST_F(DataStreamTest, BodiesArriveWholeInChunksOfTheCapacity) {
  const size_t kSizes[] = {0, 1, 16384, 16385, 40000};
  int32_t id = 0;
  for (const size_t size : kSizes) {
    SCOPED_TRACE(size);
    ++id;
    DataStream writer;
    ASSERT_TRUE(writer.OpenForWriting(Segment(id), Object(id), 16384, static_cast<int32_t>(size)));
    std::unique_ptr<RunningChild> reader = StartReader(id);
    ASSERT_NE(reader, nullptr);
    reader->WriteLine("total");
    EXPECT_EQ(reader->ReadLine(kPatience), "total " + std::to_string(size));

    const std::vector<uint8_t> body = Pattern(size, static_cast<uint8_t>(id));
    Completions written;
    if (size > 0) writer.QueueWrite(DataStreamIOState::ForWrite(body, written.Make()));
    writer.QueueEnd(DataStreamIOState::ForEnd(written.Make()));
    std::vector<size_t> chunks;
    for (size_t at = 0; at < size; at += 16384) {
      const size_t chunk = std::min<size_t>(16384, size - at);
      chunks.push_back(chunk);
      EXPECT_EQ(Read(reader.get(), 16384),
                ReadLineFor(std::span<const uint8_t>(body).subspan(at, chunk)));
    }
    if (size == 40000) {
      EXPECT_EQ(chunks, (std::vector<size_t>{16384, 16384, 7232}));
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Read(reader.get(), 16384), ReadLineFor({}));

    const std::vector<int32_t> expected =
        size > 0 ? std::vector<int32_t>{static_cast<int32_t>(size), 0} : std::vector<int32_t>{0};
    EXPECT_EQ(written.Wait(expected.size()), expected);
    EXPECT_EQ(writer.transferred(), static_cast<int32_t>(size));
    reader->WriteLine("destroy");
    EXPECT_EQ(reader->ReadLine(kPatience), "destroyed");
    EXPECT_EQ(reader->Wait(kPatience), 0);
    writer.Destroy();
    EXPECT_FALSE(Exists("/dev/shm/" + Segment(id)));
  }
}

// Reads of 100 bytes of a 300-byte chunk take 100, 100, 100 and leave the
// writer waiting (its next chunk would overwrite the rest); a read of an
// emptied buffer waits for the writer's next chunk.
TEST_F(DataStreamTest, PartialReadsKeepTheWriterWaitingAndAnEmptyBufferMakesTheReadWait) {
  DataStream writer;
  ASSERT_TRUE(writer.OpenForWriting(Segment(1), Object(1), 16384, 0));
  std::unique_ptr<RunningChild> reader = StartReader(1);
  ASSERT_NE(reader, nullptr);
  const std::vector<uint8_t> first = Pattern(300, 1);
  const std::vector<uint8_t> second = Pattern(300, 2);
  Completions written;
  writer.QueueWrite(DataStreamIOState::ForWrite(first, written.Make()));
  writer.QueueWrite(DataStreamIOState::ForWrite(second, written.Make()));
  const std::span<const uint8_t> a(first), b(second);

  EXPECT_EQ(Read(reader.get(), 100), ReadLineFor(a.subspan(0, 100)));
  EXPECT_EQ(Read(reader.get(), 100), ReadLineFor(a.subspan(100, 100)));
  // The second chunk is still waiting for the reader to empty the first.
  EXPECT_EQ(writer.transferred(), 300);
  EXPECT_EQ(written.Wait(1), std::vector<int32_t>{300});
  EXPECT_EQ(Read(reader.get(), 100), ReadLineFor(a.subspan(200, 100)));
  EXPECT_EQ(Read(reader.get(), 100), ReadLineFor(b.subspan(0, 100)));
  EXPECT_EQ(Read(reader.get(), 5000), ReadLineFor(b.subspan(100, 200)));
  EXPECT_EQ(written.Wait(2), (std::vector<int32_t>{300, 300}));

  // Nothing left: this read waits, and gets what is written after it.
  reader->WriteLine("read 100");
  const std::vector<uint8_t> third = Pattern(50, 3);
  writer.QueueWrite(DataStreamIOState::ForWrite(third, written.Make()));
  EXPECT_EQ(reader->ReadLine(kPatience), ReadLineFor(third));
  writer.QueueEnd(DataStreamIOState::ForEnd(written.Make()));
  EXPECT_EQ(Read(reader.get(), 100), ReadLineFor({}));
  EXPECT_EQ(written.Wait(4), (std::vector<int32_t>{300, 300, 50, 0}));

  reader->WriteLine("destroy");
  EXPECT_EQ(reader->ReadLine(kPatience), "destroyed");
  writer.Destroy();
}

// Closing the reader with reads queued (nothing written) completes each with
// -2, then returns.
TEST_F(DataStreamTest, CloseCompletesQueuedReadsWithClosing) {
  DataStream writer;
  ASSERT_TRUE(writer.OpenForWriting(Segment(1), Object(1), 1024, 0));
  std::unique_ptr<RunningChild> reader = StartReader(1);
  ASSERT_NE(reader, nullptr);
  for (int i = 0; i < 3; ++i) reader->WriteLine("read 100");
  reader->WriteLine("close");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reader->ReadLine(kPatience), "read -2 2166136261 -1");
  EXPECT_EQ(reader->ReadLine(kPatience), "closed");
  // A read after the close completes at once, the same way.
  reader->WriteLine("read 100");
  EXPECT_EQ(reader->ReadLine(kPatience), "read -2 2166136261 -1");
  reader->WriteLine("destroy");
  EXPECT_EQ(reader->ReadLine(kPatience), "destroyed");
  EXPECT_EQ(reader->Wait(kPatience), 0);
  writer.Destroy();
}

// The writer closed in the middle of a write (its reader holds part of the
// second chunk) with more queued: each completes with -2, and Destroy
// removes every name.
TEST_F(DataStreamTest, CloseCompletesQueuedWritesWithClosing) {
  SharedDataRegistry engine;
  SharedDataRegistry helper;
  DataStream writer(0, &engine);
  DataStream reader(0, &helper);
  ASSERT_TRUE(writer.OpenForWriting(Segment(1), Object(1), 16384, 40000));
  ASSERT_TRUE(reader.OpenForReading(Segment(1), Object(1)));
  Completions written, read;
  writer.QueueWrite(DataStreamIOState::ForWrite(Pattern(40000, 1), written.Make()));
  writer.QueueWrite(DataStreamIOState::ForWrite(Pattern(10, 2), written.Make()));
  writer.QueueEnd(DataStreamIOState::ForEnd(written.Make()));
  reader.QueueRead(DataStreamIOState::ForRead(16384, read.Make()));
  reader.QueueRead(DataStreamIOState::ForRead(100, read.Make()));
  ASSERT_EQ(read.Wait(2), (std::vector<int32_t>{16384, 100}));
  // Two chunks written; the third waits for the reader to empty the second.
  EXPECT_EQ(writer.transferred(), 32768);
  writer.Close();
  EXPECT_EQ(written.Wait(3), (std::vector<int32_t>{-2, -2, -2}));
  EXPECT_EQ(writer.transferred(), 32768);
  writer.QueueWrite(DataStreamIOState::ForWrite(Pattern(10, 3), written.Make()));
  EXPECT_EQ(written.Wait(4).back(), -2);
  reader.Destroy();
  writer.Destroy();
  EXPECT_TRUE(testing_support::ShmEntriesOf(session_).empty());
}

// Both ends in one process, each with its own registry and worker: the
// chunks and the end arrive in order.
TEST_F(DataStreamTest, BothEndsInOneProcess) {
  SharedDataRegistry engine;
  SharedDataRegistry helper;
  DataStream writer(0, &engine);
  DataStream reader(0, &helper);
  ASSERT_TRUE(writer.OpenForWriting(Segment(1), Object(1), 16384, 40000));
  ASSERT_TRUE(reader.OpenForReading(Segment(1), Object(1)));
  EXPECT_EQ(reader.capacity(), 16384);
  EXPECT_EQ(reader.total(), 40000);
  const std::vector<uint8_t> body = Pattern(40000, 9);
  Completions written, read;
  writer.QueueWrite(DataStreamIOState::ForWrite(body, written.Make()));
  writer.QueueEnd(DataStreamIOState::ForEnd(written.Make()));
  for (int i = 0; i < 5; ++i) reader.QueueRead(DataStreamIOState::ForRead(16384, read.Make()));
  EXPECT_EQ(read.Wait(5), (std::vector<int32_t>{16384, 16384, 7232, 0, 0}));
  std::vector<uint8_t> got;
  for (const auto& bytes : read.reads()) got.insert(got.end(), bytes.begin(), bytes.end());
  EXPECT_EQ(got, body);
  EXPECT_EQ(written.Wait(2), (std::vector<int32_t>{40000, 0}));
  EXPECT_EQ(reader.transferred(), 40000);
  reader.Destroy();
  writer.Destroy();
}

// An offset or length in the shared header that would reach outside the
// data area fails the read instead of copying from there.
TEST_F(DataStreamTest, AHeaderPointingOutsideTheBufferFailsTheRead) {
  const struct {
    int32_t offset;
    int32_t length;
  } kHeaders[] = {{0, 1025}, {-1, 10}, {1020, 10}, {0, -5}, {INT32_MAX, 2}};
  int32_t id = 0;
  for (const auto& header : kHeaders) {
    SCOPED_TRACE(testing::Message() << header.offset << " " << header.length);
    ++id;
    SharedDataRegistry engine, helper, meddler;
    DataStream writer(0, &engine);
    DataStream reader(0, &helper);
    ASSERT_TRUE(writer.OpenForWriting(Segment(id), Object(id), 1024, 0));
    ASSERT_TRUE(reader.OpenForReading(Segment(id), Object(id)));
    Completions written, read;
    writer.QueueWrite(DataStreamIOState::ForWrite(Pattern(10, 1), written.Make()));
    ASSERT_EQ(written.Wait(1), std::vector<int32_t>{10});
    // A writer gone wrong rewrites the header of the chunk it announced.
    const SharedArray shared = meddler.Open(Segment(id), Object(id));
    ASSERT_TRUE(shared);
    std::memcpy(shared.data, &header.offset, 4);
    std::memcpy(shared.data + 4, &header.length, 4);
    reader.QueueRead(DataStreamIOState::ForRead(100, read.Make()));
    EXPECT_EQ(read.Wait(1), std::vector<int32_t>{kStreamLibraryError});
    meddler.Release(Segment(id), /*remove=*/false);
    reader.Destroy();
    writer.Destroy();
  }
}

TEST_F(DataStreamTest, OpeningWhatCannotBeOpenedFails) {
  DataStream reader;
  EXPECT_FALSE(reader.OpenForReading(Segment(1), Object(1)));  // nothing made yet
  Completions read;
  reader.QueueRead(DataStreamIOState::ForRead(100, read.Make()));
  EXPECT_EQ(read.Wait(1), std::vector<int32_t>{kStreamClosing});
  for (const int32_t capacity : {0, -1, DataStream::kMaxCapacity + 1}) {
    SCOPED_TRACE(capacity);
    DataStream writer;
    EXPECT_FALSE(writer.OpenForWriting(Segment(2), Object(2), capacity, 0));
  }
  DataStream named_too_long;
  EXPECT_FALSE(named_too_long.OpenForWriting(Segment(3), std::string(60, 'o'), 1024, 0));
  EXPECT_TRUE(testing_support::ShmEntriesOf(session_).empty());
}

}  // namespace
}  // namespace tesselo
