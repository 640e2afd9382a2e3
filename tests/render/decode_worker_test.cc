#include "core/render/decode_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/linux/main_loop_linux.h"

namespace tesselo {
namespace {

constexpr auto kTimeout = std::chrono::seconds(20);

// Shared with the worker thread, which outlives the test.
struct State {
  std::mutex mutex;
  std::condition_variable changed;
  bool gateOpen = false;
  bool firstStarted = false;
  bool sentinelDone = false;
  std::vector<int> decodeOrder;
  std::vector<size_t> deliverySizes;
  std::vector<std::pair<int, int>> results;
  DecodeWorker<int, int>* worker = nullptr;
};

constexpr int kSentinel = 99;

TEST(DecodeWorker, DecodesNewestFirstAndDeliversOneBatchOnTheMainThread) {
  MainLoopLinux loop;
  auto state = std::make_shared<State>();
  // Item 0 blocks until the gate opens, so the others queue up behind it.
  auto decode = [state](const int& item) {
    std::unique_lock<std::mutex> lock(state->mutex);
    state->decodeOrder.push_back(item);
    if (item == 0) {
      state->firstStarted = true;
      state->changed.notify_all();
      state->changed.wait_for(lock, kTimeout, [&] { return state->gateOpen; });
    }
    if (item == kSentinel) {
      state->sentinelDone = true;
      state->changed.notify_all();
    }
    return item * 10;
  };
  auto deliver = [state, &loop] {
    EXPECT_TRUE(loop.IsMainThread());
    DecodeWorker<int, int>::ResultQueue results;
    state->worker->TakeResults(&results);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->deliverySizes.push_back(results.size());
    for (auto& pair : results) state->results.push_back(pair);
  };
  // Never destroyed: its thread runs for the rest of the process.
  state->worker = new DecodeWorker<int, int>(decode, deliver);
  ASSERT_TRUE(state->worker->Start());
  ASSERT_TRUE(state->worker->Start());  // Once only.

  state->worker->Push(0);
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    ASSERT_TRUE(state->changed.wait_for(lock, kTimeout, [&] { return state->firstStarted; }));
  }
  // Pushed first, so decoded last: its decoding shows that every earlier
  // result is already in the result queue.
  state->worker->Push(kSentinel);
  for (int i = 1; i <= 3; ++i) state->worker->Push(i);
  size_t queued = 0;
  state->worker->WithDecodeQueue([&](std::deque<int>* queue) { queued = queue->size(); });
  EXPECT_EQ(queued, 4u);
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->gateOpen = true;
    state->changed.notify_all();
  }
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    ASSERT_TRUE(state->changed.wait_for(lock, kTimeout, [&] { return state->sentinelDone; }));
  }
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->results.size() == 5;
      },
      20.0));

  std::lock_guard<std::mutex> lock(state->mutex);
  EXPECT_EQ(state->decodeOrder, (std::vector<int>{0, 3, 2, 1, kSentinel}));
  const std::vector<std::pair<int, int>> expected = {
      {0, 0}, {3, 30}, {2, 20}, {1, 10}, {kSentinel, kSentinel * 10}};
  EXPECT_EQ(state->results, expected);
  // The main loop did not run while the worker finished the first four, so
  // they came in the one batch whose first result posted the delivery; the
  // sentinel's own result can land just after the loop took that batch, and
  // then comes in a second. No delivery is ever posted without a result.
  ASSERT_FALSE(state->deliverySizes.empty());
  EXPECT_GE(state->deliverySizes[0], 4u);
  EXPECT_LE(state->deliverySizes.size(), 2u);
  for (size_t size : state->deliverySizes) EXPECT_GT(size, 0u);
}

// Shared with the pool's threads, which outlive the test.
struct PoolState {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  int mostRunning = 0;
  bool gateOpen = false;
  size_t delivered = 0;
  DecodeWorker<int, int>* worker = nullptr;
};

TEST(DecodeWorker, APoolDecodesSeveralAtOnceTakingTheNewestFirst) {
  MainLoopLinux loop;
  auto state = std::make_shared<PoolState>();
  // The first three wait until all three run at once: three threads.
  auto decode = [state](const int& item) {
    std::unique_lock<std::mutex> lock(state->mutex);
    state->mostRunning = std::max(state->mostRunning, ++state->running);
    state->changed.notify_all();
    if (item < 3) {
      state->changed.wait_for(lock, kTimeout,
                              [&] { return state->mostRunning == 3 && state->gateOpen; });
    }
    --state->running;
    return item;
  };
  auto deliver = [state] {
    DecodeWorker<int, int>::ResultQueue results;
    state->worker->TakeResults(&results);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->delivered += results.size();
  };
  state->worker = new DecodeWorker<int, int>(decode, deliver, 3);
  ASSERT_TRUE(state->worker->Start());
  for (int i = 0; i < 3; ++i) state->worker->Push(i);
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    ASSERT_TRUE(state->changed.wait_for(lock, kTimeout, [&] { return state->mostRunning == 3; }));
  }
  // With every thread busy, later items wait newest first, which is the
  // order the threads take them in.
  for (int i = 3; i < 6; ++i) state->worker->Push(i);
  std::deque<int> queued;
  state->worker->WithDecodeQueue([&](std::deque<int>* queue) { queued = *queue; });
  EXPECT_EQ((std::deque<int>{5, 4, 3}), queued);
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->gateOpen = true;
    state->changed.notify_all();
  }
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->delivered == 6;
      },
      20.0));
  std::lock_guard<std::mutex> lock(state->mutex);
  EXPECT_EQ(3, state->mostRunning);
}

}  // namespace
}  // namespace tesselo
