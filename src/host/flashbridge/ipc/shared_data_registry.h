// The process's open shared segments, by name.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_IPC_SHARED_DATA_REGISTRY_H_
#define VISTRAMA_HOST_FLASHBRIDGE_IPC_SHARED_DATA_REGISTRY_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tesselo {

// An array of bytes inside a shared segment: where it is mapped here, and its
// size. Valid until its segment is released.
struct SharedArray {
  uint8_t* data = nullptr;
  uint64_t size = 0;
  explicit operator bool() const { return data != nullptr; }
};

// Managed shared-memory segments of the interprocess library, each holding
// one named array. The engine creates (Get), the helper opens (Open); either
// releases. Sizes are 64-bit and capped, so no product of a movie's width and
// height can wrap into a small segment. Names are those of IpcName (at most
// 66 characters). Any thread; one mutex guards the map. No exception leaves.
class SharedDataRegistry {
 public:
  // The largest array a segment is made for.
  static constexpr uint64_t kMaxArraySize = uint64_t{256} * 1024 * 1024;

  // The process's registry: made on first use, never destroyed.
  static SharedDataRegistry* OfProcess();

  // A registry of its own, for tests that play both processes; it unmaps
  // (without removing) what it still holds when destroyed.
  SharedDataRegistry();
  ~SharedDataRegistry();
  SharedDataRegistry(const SharedDataRegistry&) = delete;
  SharedDataRegistry& operator=(const SharedDataRegistry&) = delete;

  // floor(max(size, 512) x 2.1): room for the array and the segment's own
  // bookkeeping.
  static uint64_t SegmentSizeFor(uint64_t array_size);

  // The engine: removes any system object left under `segment_name`, creates
  // a segment of SegmentSizeFor(size) bytes create-only with mode 0600,
  // registers it, and constructs in it an array of `size` bytes named
  // `object_name`, every byte `fill`. Nothing for size 0, a size over
  // kMaxArraySize, a bad name or one this registry already holds, or any
  // failure of the library; when only the construction failed the segment
  // stays registered (Release it).
  SharedArray Get(uint64_t size, std::string_view segment_name, std::string_view object_name,
                  uint8_t fill);
  // The helper: opens the existing segment (never creates), finds the array
  // and registers the segment. Nothing when either is missing or the name is
  // already held here.
  SharedArray Open(std::string_view segment_name, std::string_view object_name);
  // Unmaps the segment and forgets it; with `remove` (the engine) also
  // removes it from the system. Only names this registry holds are touched,
  // so a name from the peer cannot remove anything else. False for those.
  bool Release(std::string_view segment_name, bool remove);

  bool Holds(std::string_view segment_name) const;

 private:
  struct Segment;
  mutable std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Segment>, std::less<>> segments_;  // Guarded by mutex_.
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_SHARED_DATA_REGISTRY_H_
