/*
 * Checks how render resource ids are built and how the process-wide registry tracks a resource's
 * instances in each window. An instance can be found from the moment it is constructed and is gone
 * once deleted, so the tests create instances with a bare new and often drop the pointer.
 * Destroying a resource, or releasing a window, deletes the instances concerned. The registry and
 * the id counter outlive each test, so what one test leaves in them is visible to the next.
 */
#include "core/render/render_resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "core/render/window.h"
#include "render/fake_window.h"
#include "support/threads_started_together.h"

namespace tesselo {
namespace {

// An instance that records its release and can run a hook from it.
class FakeInstance : public RenderResourceInstance {
 public:
  FakeInstance(Window* window, uint32_t kind, uint32_t id, std::vector<FakeInstance*>* log)
      : RenderResourceInstance(window, kind, id), log_(log) {}

  // The registry has to call this before it deletes the instance: a virtual call from the base
  // destructor would no longer reach this override, and neither the log nor the hook would run.
  void ReleaseGpu(bool context_going) override {
    releasedWith_ = context_going;
    if (log_) log_->push_back(this);
    if (on_release) on_release();
  }
  void Restore() override {}
  bool UploadAll() override { return false; }

  std::function<void()> on_release;
  bool releasedWith_ = false;

 private:
  // Not owned and may be null; otherwise it must outlive the instance, which writes to it on
  // release.
  std::vector<FakeInstance*>* log_;
};

class FakeResource : public RenderResource {
 public:
  explicit FakeResource(uint32_t kind) : RenderResource(kind) { set_id(NewRenderResourceId(kind)); }
};

TEST(RenderResourceId, KindInTopByteAndCounterBelow) {
  const uint32_t first = NewRenderResourceId(kRenderResourceMipTextures);
  const uint32_t second = NewRenderResourceId(kRenderResourceVertexBuffer);
  EXPECT_EQ(first >> 24, 1u);
  EXPECT_EQ(second >> 24, 2u);
  EXPECT_NE(first & 0xFFFFFFu, 0u);
  EXPECT_EQ(second & 0xFFFFFFu, (first & 0xFFFFFFu) + 1);
  EXPECT_EQ(RenderResourceKindOf(NewRenderResourceId(kRenderResourceBitmapTexture)), 0u);
}

TEST(RenderResourceId, CounterWrapsWithinItsBitsAndSkipsZero) {
  // The setter returns the former counter. From 0xFFFFFE the next id takes 0xFFFFFF, the one after
  // it wraps past 0 to 1, and the third gets 2 although its kind differs, because the kinds share
  // one counter.
  const uint32_t before = SetRenderResourceCounterForTesting(0xFFFFFEu);
  EXPECT_EQ(NewRenderResourceId(2), 0x02FFFFFFu);
  // The counter must not carry into the kind byte, nor give the bare kind.
  EXPECT_EQ(NewRenderResourceId(2), 0x02000001u);
  EXPECT_EQ(NewRenderResourceId(0), 0x00000002u);
  // Later tests' resources must not take ids of ones cached earlier.
  SetRenderResourceCounterForTesting(before);
}

TEST(RenderResourceId, UniqueAcrossThreads) {
  constexpr int kThreads = 8;
  constexpr int kIdsPerThread = 5000;
  std::vector<std::vector<uint32_t>> ids(kThreads);
  // Each thread fills only its own inner vector and the outer one is never resized, so no lock is
  // needed.
  testing_support::RunThreadsTogether(kThreads, [&ids](int t) {
    ids[t].reserve(kIdsPerThread);
    for (int i = 0; i < kIdsPerThread; ++i) {
      ids[t].push_back(NewRenderResourceId(static_cast<uint32_t>(t % 3)));
    }
  });
  // Only the low 24 bits are collected, so ids of different kinds must not share a counter value
  // either. The 8 x 5000 = 40000 ids are far fewer than 24 bits can hold, so a wrap cannot cause a
  // repeat.
  std::set<uint32_t> counters;
  for (int t = 0; t < kThreads; ++t) {
    for (uint32_t id : ids[t]) {
      EXPECT_EQ(id >> 24, static_cast<uint32_t>(t % 3));
      counters.insert(id & 0xFFFFFFu);
    }
  }
  EXPECT_EQ(counters.size(), static_cast<size_t>(kThreads * kIdsPerThread));
}

TEST(RenderResourceRegistry, FindsOnlyTheInstanceOfTheAskedWindow) {
  RenderResourceRegistry* registry = RenderResourceRegistry::Instance();
  RecordingWindow window_a;
  RecordingWindow window_b;
  // Declared after the windows, so it is destroyed first and its instances are deleted while their
  // windows still exist.
  FakeResource resource(kRenderResourceVertexBuffer);
  auto* in_a = new FakeInstance(&window_a, 2, resource.id(), nullptr);
  EXPECT_EQ(registry->FindInstance(&window_a, resource), in_a);
  EXPECT_EQ(registry->FindInstance(&window_b, resource), nullptr);
  auto* in_b = new FakeInstance(&window_b, 2, resource.id(), nullptr);
  EXPECT_EQ(registry->FindInstance(&window_b, resource), in_b);
  EXPECT_EQ(registry->InstanceCount(resource.id()), 2u);

  // A resource without an id has no instances, even if some were made for 0.
  struct Unassigned : RenderResource {
    Unassigned() : RenderResource(2) {}
  } unassigned;
  auto* for_zero = new FakeInstance(&window_a, 2, 0, nullptr);
  EXPECT_EQ(registry->FindInstance(&window_a, unassigned), nullptr);
  delete for_zero;
}

TEST(RenderResourceRegistry, DestroyingTheResourceDeletesEveryInstance) {
  RenderResourceRegistry* registry = RenderResourceRegistry::Instance();
  RecordingWindow window_a;
  RecordingWindow window_b;
  // Other tests may have left entries behind, so only the difference from this count means
  // anything.
  const size_t entries_before = registry->EntryCount();
  uint32_t id = 0;
  {
    FakeResource resource(kRenderResourceMipTextures);
    id = resource.id();
    new FakeInstance(&window_a, 0, id, nullptr);
    new FakeInstance(&window_b, 0, id, nullptr);
    // Two instances of one resource in different windows share a single entry.
    EXPECT_EQ(registry->EntryCount(), entries_before + 1);
  }
  // ASan reports the instances if they leak.
  EXPECT_EQ(registry->InstanceCount(id), 0u);
  EXPECT_EQ(registry->EntryCount(), entries_before);
}

TEST(RenderResourceRegistry, ReleaseWindowDeletesOnlyThatWindowsInstancesInBothTables) {
  RenderResourceRegistry* registry = RenderResourceRegistry::Instance();
  RecordingWindow window_a;
  RecordingWindow window_b;
  // Declared before the resources, so it is still there when their destructors delete the
  // remaining instances that log to it.
  std::vector<FakeInstance*> released;
  FakeResource mip(kRenderResourceMipTextures);
  FakeResource vertices(kRenderResourceVertexBuffer);
  auto* mip_a = new FakeInstance(&window_a, 0, mip.id(), &released);
  auto* mip_b = new FakeInstance(&window_b, 0, mip.id(), &released);
  auto* vertices_a = new FakeInstance(&window_a, 2, vertices.id(), &released);

  registry->ReleaseWindow(&window_a);

  // Kind-1 ids first, then the rest; each released with "context going".
  ASSERT_EQ(released.size(), 2u);
  // Only addresses are compared here; both instances have already been deleted.
  EXPECT_EQ(released[0], mip_a);
  EXPECT_EQ(released[1], vertices_a);
  EXPECT_EQ(registry->FindInstance(&window_a, mip), nullptr);
  EXPECT_EQ(registry->FindInstance(&window_b, mip), mip_b);
  EXPECT_FALSE(mip_b->releasedWith_);
  EXPECT_EQ(registry->InstanceCount(vertices.id()), 0u);
}

TEST(RenderResourceRegistry, ErasureDuringAWindowPassIsDeferredUntilThePassEnds) {
  RenderResourceRegistry* registry = RenderResourceRegistry::Instance();
  RecordingWindow window_a;
  RecordingWindow window_b;
  FakeResource first(kRenderResourceVertexBuffer);
  FakeResource second(kRenderResourceVertexBuffer);
  const size_t entries_before = registry->EntryCount();
  auto* second_in_b = new FakeInstance(&window_b, 2, second.id(), nullptr);
  new FakeInstance(&window_a, 2, second.id(), nullptr);
  auto* first_in_a = new FakeInstance(&window_a, 2, first.id(), nullptr);
  ASSERT_EQ(registry->EntryCount(), entries_before + 2);

  // Releasing window A's instance of the first resource also drops window B's
  // instance of the second (as a shared texture might). Whatever order the
  // pass takes, no entry may vanish while the table is walked.
  size_t entries_seen_during_pass = 0;
  // The hard order is the second resource first: its instance in window A goes, then this hook
  // deletes the one in window B and empties that entry in the middle of the walk. In the other
  // order the entry still holds window A's instance when the hook runs. Both must show two entries
  // here.
  first_in_a->on_release = [&] {
    delete second_in_b;
    entries_seen_during_pass = registry->EntryCount();
  };
  registry->ReleaseWindow(&window_a);

  EXPECT_EQ(entries_seen_during_pass, entries_before + 2);
  EXPECT_EQ(registry->InstanceCount(first.id()), 0u);
  EXPECT_EQ(registry->InstanceCount(second.id()), 0u);
  EXPECT_EQ(registry->EntryCount(), entries_before);

  // Outside a pass an emptied entry goes at once.
  auto* again = new FakeInstance(&window_a, 2, first.id(), nullptr);
  EXPECT_EQ(registry->EntryCount(), entries_before + 1);
  delete again;
  EXPECT_EQ(registry->EntryCount(), entries_before);
}

}  // namespace
}  // namespace tesselo
