/*
 * Checks that threads racing for the shared engine record all get the same one, and how a record
 * tracks its controllers. The other tests build local records, so they leave the shared one
 * unchanged.
 */
#include "core/foundation/engine_globals.h"
#include "support/threads_started_together.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace tesselo {
namespace {

TEST(EngineGlobals, ConcurrentFirstCallsGetOneRecord) {
  constexpr int kThreads = 16;
  // Sized before the threads start; each writes only its own slot, so no lock is needed.
  std::vector<EngineGlobals*> seen(kThreads, nullptr);
  testing_support::RunThreadsTogether(kThreads,
                                      [&seen](int i) { seen[i] = EngineGlobals::Instance(); });
  // Without this, a row of nulls would pass the comparison below.
  ASSERT_NE(seen[0], nullptr);
  for (EngineGlobals* globals : seen) EXPECT_EQ(globals, seen[0]);
  EXPECT_EQ(EngineGlobals::Instance(), seen[0]);
}

TEST(EngineGlobals, StartsEmpty) {
  EngineGlobals globals;
  EXPECT_FALSE(globals.initialized);
  EXPECT_EQ(globals.preferences, nullptr);
  EXPECT_EQ(globals.systemProperties, nullptr);
  EXPECT_EQ(globals.FirstController(), nullptr);
}

TEST(EngineGlobals, FirstControllerIsTheLowestAddress) {
  // Controllers are only compared by address here, never used.
  alignas(8) static char storage[3][8];
  // Slots of one array have rising addresses, which separate objects would not guarantee.
  auto* low = reinterpret_cast<UIController*>(storage[0]);
  auto* middle = reinterpret_cast<UIController*>(storage[1]);
  auto* high = reinterpret_cast<UIController*>(storage[2]);
  EngineGlobals globals;
  // Added out of address order, so returning the first one added would fail.
  globals.AddController(high);
  globals.AddController(middle);
  EXPECT_EQ(globals.FirstController(), middle);
  globals.AddController(low);
  globals.AddController(low);  // a set: once
  EXPECT_EQ(globals.controllers.size(), 3u);
  EXPECT_EQ(globals.FirstController(), low);
  globals.RemoveController(low);
  EXPECT_EQ(globals.FirstController(), middle);
  globals.RemoveController(low);  // absent: nothing
  globals.RemoveController(middle);
  globals.RemoveController(high);
  EXPECT_EQ(globals.FirstController(), nullptr);
}

}  // namespace
}  // namespace tesselo
