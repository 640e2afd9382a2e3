/*
 * Creates or opens shared segments and keeps each one mapped in a table by name. The table entry
 * owns the mapping that a returned SharedArray points into, so the pointer dies with Release. Get
 * and Open refuse a name the table already holds, which keeps it to one mapping per registry. Bad
 * names and library exceptions come back as an empty array.
 */
#include "host/flashbridge/ipc/shared_data_registry.h"

#include <algorithm>
#include <new>
#include <optional>

#include <boost/interprocess/managed_shared_memory.hpp>

#include "host/flashbridge/ipc/interprocess_support.h"
#include "host/flashbridge/ipc/ipc_names.h"

namespace tesselo {

namespace bi = boost::interprocess;

struct SharedDataRegistry::Segment {
  bi::managed_shared_memory memory;
};

SharedDataRegistry* SharedDataRegistry::OfProcess() {
  static SharedDataRegistry* const registry = new SharedDataRegistry;
  return registry;
}

SharedDataRegistry::SharedDataRegistry() = default;
SharedDataRegistry::~SharedDataRegistry() = default;

// An array of 100 bytes counts as 512 and gets 512 * 21 / 10 = 1075 bytes; one of 1000 gets 2100.
// At the cap the product is 5637144576, which needs the 64-bit type.
uint64_t SharedDataRegistry::SegmentSizeFor(uint64_t array_size) {
  // 2.1 as 21 / 10, exact in integers for every capped size.
  return std::max<uint64_t>(std::min(array_size, kMaxArraySize), 512) * 21 / 10;
}

SharedArray SharedDataRegistry::Get(uint64_t size, std::string_view segment_name,
                                    std::string_view object_name, uint8_t fill) {
  if (size == 0 || size > kMaxArraySize) return {};
  const std::optional<IpcName> segment = IpcName::Make(segment_name);
  const std::optional<IpcName> object = IpcName::Make(object_name);
  if (!segment || !object) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  // Tested before the removal below, which would otherwise take the system name away from a
  // segment still in use here.
  if (segments_.count(segment_name) > 0) return {};
  bi::shared_memory_object::remove(segment->c_str());
  auto entry = std::make_unique<Segment>();
  try {
    entry->memory =
        bi::managed_shared_memory(bi::create_only, segment->c_str(), SegmentSizeFor(size), nullptr,
                                  ipc_internal::OwnerOnly());
  } catch (const std::exception&) {
    return {};
  }
  Segment& registered = *entry;
  // Registered before the array is constructed, so that after a failure there Release still finds
  // the segment. The entry owns a heap object, so the reference taken above survives the move.
  segments_.emplace(std::string(segment_name), std::move(entry));
  try {
    uint8_t* data = registered.memory.construct<uint8_t>(object->c_str(), std::nothrow)[size](fill);
    if (data == nullptr) return {};
    return SharedArray{data, size};
  } catch (const std::exception&) {
    return {};
  }
}

SharedArray SharedDataRegistry::Open(std::string_view segment_name, std::string_view object_name) {
  const std::optional<IpcName> segment = IpcName::Make(segment_name);
  const std::optional<IpcName> object = IpcName::Make(object_name);
  if (!segment || !object) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  if (segments_.count(segment_name) > 0) return {};
  auto entry = std::make_unique<Segment>();
  SharedArray array;
  try {
    entry->memory = bi::managed_shared_memory(bi::open_only, segment->c_str());
    const auto found = entry->memory.find<uint8_t>(object->c_str());
    // Returning here destroys the local entry, which unmaps the segment; nothing was registered
    // yet.
    if (found.first == nullptr || found.second == 0) return {};
    array = SharedArray{found.first, found.second};
  } catch (const std::exception&) {
    return {};
  }
  segments_.emplace(std::string(segment_name), std::move(entry));
  return array;
}

bool SharedDataRegistry::Release(std::string_view segment_name, bool remove) {
  // The entry is moved out under the lock and destroyed after it, so other threads do not wait for
  // the unmapping.
  std::unique_ptr<Segment> segment;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = segments_.find(segment_name);
    if (it == segments_.end()) return false;
    segment = std::move(it->second);
    segments_.erase(it);
  }
  segment.reset();  // unmaps
  if (remove) {
    if (const std::optional<IpcName> name = IpcName::Make(segment_name))
      bi::shared_memory_object::remove(name->c_str());
  }
  return true;
}

bool SharedDataRegistry::Holds(std::string_view segment_name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return segments_.count(segment_name) > 0;
}

}  // namespace tesselo
