// Registry of render-resource instances.
//
// Invariants:
// - An id's entry exists exactly while it has at least one instance, except
//   during a per-window pass (iterating_), when entries that became empty are
//   kept and their ids queued in deferredIds_; the pass erases them after it
//   has walked the table, so the table never changes shape while walked.
// - Passes walk copies of instance lists, since deleting an instance removes
//   it from the live list; an instance is touched only while still listed.
#include "core/render/render_resource.h"

#include <algorithm>
#include <atomic>

#include "core/foundation/thread_check.h"

namespace tesselo {
namespace {

constexpr uint32_t kCounterMask = 0x00FFFFFFu;
constexpr size_t kInitialListCapacity = 8;

std::atomic<uint32_t> g_id_counter{0};

}  // namespace

uint32_t NewRenderResourceId(uint32_t kind) {
  uint32_t counter = 0;
  // Increment modulo 2^24, skipping 0, in one atomic step.
  uint32_t current = g_id_counter.load(std::memory_order_relaxed);
  do {
    counter = (current + 1) & kCounterMask;
    if (counter == 0) counter = 1;
  } while (!g_id_counter.compare_exchange_weak(current, counter, std::memory_order_relaxed));
  return (kind << 24) | counter;
}

uint32_t SetRenderResourceCounterForTesting(uint32_t counter) {
  return g_id_counter.exchange(counter & kCounterMask, std::memory_order_relaxed);
}

RenderResource::~RenderResource() { RenderResourceRegistry::Instance()->DestroyAll(*this); }

RenderResourceInstance::RenderResourceInstance(Window* window, uint32_t kind, uint32_t resource_id)
    : kind_(kind), window_(window), resourceId_(resource_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  RenderResourceRegistry::Instance()->Add(this);
}

RenderResourceInstance::~RenderResourceInstance() {
  RenderResourceRegistry::Instance()->Remove(this);
}

RenderResourceRegistry* RenderResourceRegistry::Instance() {
  // Guarded creation: a function-local static is constructed exactly once.
  static RenderResourceRegistry* const instance = new RenderResourceRegistry();
  return instance;
}

RenderResourceRegistry::Table& RenderResourceRegistry::TableFor(uint32_t resource_id) {
  return RenderResourceKindOf(resource_id) == kRenderResourceMipTextures ? mipTable_ : otherTable_;
}

const RenderResourceRegistry::Table& RenderResourceRegistry::TableFor(uint32_t resource_id) const {
  return RenderResourceKindOf(resource_id) == kRenderResourceMipTextures ? mipTable_ : otherTable_;
}

RenderResourceInstance* RenderResourceRegistry::FindInstance(const Window* window,
                                                             const RenderResource& resource) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (resource.id() == 0) return nullptr;
  const Table& table = TableFor(resource.id());
  auto entry = table.find(resource.id());
  if (entry == table.end()) return nullptr;
  for (RenderResourceInstance* instance : entry->second) {
    if (instance->window() == window) return instance;
  }
  return nullptr;
}

void RenderResourceRegistry::Add(RenderResourceInstance* instance) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  InstanceList& list = TableFor(instance->resource_id())[instance->resource_id()];
  if (list.empty()) list.reserve(kInitialListCapacity);
  list.push_back(instance);
}

void RenderResourceRegistry::Remove(RenderResourceInstance* instance) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Table& table = TableFor(instance->resource_id());
  auto entry = table.find(instance->resource_id());
  if (entry == table.end()) return;
  InstanceList& list = entry->second;
  auto it = std::find(list.begin(), list.end(), instance);
  if (it != list.end()) list.erase(it);
  if (!list.empty()) return;
  if (iterating_) {
    deferredIds_.push_back(instance->resource_id());
  } else {
    table.erase(entry);
  }
}

void RenderResourceRegistry::DestroyAll(const RenderResource& resource) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (resource.id() == 0) return;
  Table& table = TableFor(resource.id());
  auto entry = table.find(resource.id());
  if (entry == table.end()) return;
  const InstanceList copy = entry->second;
  for (RenderResourceInstance* instance : copy) delete instance;
  if (iterating_) {
    // A resource dying from inside a window pass: leave the erase to the pass.
    deferredIds_.push_back(resource.id());
  } else {
    table.erase(resource.id());
  }
}

void RenderResourceRegistry::ReleaseWindow(const Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ReleaseWindowIn(mipTable_, window);
  ReleaseWindowIn(otherTable_, window);
}

void RenderResourceRegistry::ReleaseWindowIn(Table& table, const Window* window) {
  iterating_ = true;
  for (auto& [id, list] : table) {
    const InstanceList copy = list;
    for (RenderResourceInstance* instance : copy) {
      // An instance released earlier in the pass may have taken others with it.
      if (std::find(list.begin(), list.end(), instance) == list.end()) continue;
      if (instance->window() != window) continue;
      instance->ReleaseGpu(true);
      delete instance;
    }
  }
  for (uint32_t id : deferredIds_) {
    auto entry = table.find(id);
    if (entry != table.end() && entry->second.empty()) table.erase(entry);
  }
  deferredIds_.clear();
  iterating_ = false;
}

size_t RenderResourceRegistry::InstanceCount(uint32_t resource_id) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const Table& table = TableFor(resource_id);
  auto entry = table.find(resource_id);
  return entry == table.end() ? 0 : entry->second.size();
}

}  // namespace tesselo
