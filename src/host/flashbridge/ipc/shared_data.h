// A named byte array of known size in a shared segment of its own.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_IPC_SHARED_DATA_H_
#define VISTRAMA_HOST_FLASHBRIDGE_IPC_SHARED_DATA_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/flashbridge/ipc/shared_data_registry.h"

namespace tesselo {

// The shared array is a uint32 payload size followed by the payload; the
// creator (the engine) writes the size, the opener (the helper) reads it and
// checks it against the array it found, so a wrong size never reads past the
// array. Destruction alone does not release the segment: Release does (and
// removes it from the system when this object created it). One thread at a
// time; no exception leaves.
class SharedData {
 public:
  // The largest payload.
  static constexpr uint64_t kMaxPayloadSize = SharedDataRegistry::kMaxArraySize - 4;

  // `fill`: every byte of a created array starts as it. The registry is
  // kept as a raw pointer (the process's by default) and must outlive this.
  explicit SharedData(uint8_t fill = 0,
                      SharedDataRegistry* registry = SharedDataRegistry::OfProcess());
  virtual ~SharedData();
  SharedData(const SharedData&) = delete;
  SharedData& operator=(const SharedData&) = delete;

  // The engine: an array of payload + 4 bytes from the registry's Get.
  // False for a payload over kMaxPayloadSize or when the registry fails; a
  // second Create or Open without Release fails too.
  bool Create(std::string_view segment_name, std::string_view object_name, uint64_t payload_size);
  // The helper: the array from the registry's Open, whose first word must
  // leave room for the payload it announces.
  bool Open(std::string_view segment_name, std::string_view object_name);

  uint64_t GetSize() const { return payloadSize_; }
  // The payload; null when not created or opened.
  uint8_t* GetData() const { return data_ == nullptr ? nullptr : data_ + 4; }

  // Copy the whole payload from or to a buffer of exactly its size; false
  // for an empty payload or a buffer of another size.
  bool CopyIn(std::span<const uint8_t> source);
  bool CopyOut(std::span<uint8_t> destination) const;

  // Forgets the array and releases its segment through the registry
  // (removed from the system when this object created it). True.
  bool Release();

  const std::string& segment_name() const { return segmentName_; }
  const std::string& object_name() const { return objectName_; }

 private:
  SharedDataRegistry* const registry_;
  const uint8_t fill_;
  std::string segmentName_;
  std::string objectName_;
  uint64_t payloadSize_ = 0;
  uint8_t* data_ = nullptr;  // the whole array, size word first
  bool created_ = false;
};

// The HTTP header segments' type; the same object under its own name.
class DataSegment : public SharedData {
 public:
  using SharedData::SharedData;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_SHARED_DATA_H_
