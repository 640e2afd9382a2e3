/*
 * Keeps a payload in a shared array behind a four-byte size word, with the registry doing the
 * mapping. Create or Open sets data_, which marks the object as in use for the copies and for a
 * second attempt; Release clears it. created_ remembers which of the two ran, and so whether
 * Release also removes the segment.
 */
#include "host/flashbridge/ipc/shared_data.h"

#include <cstring>

namespace tesselo {

SharedData::SharedData(uint8_t fill, SharedDataRegistry* registry)
    : registry_(registry), fill_(fill) {}

SharedData::~SharedData() = default;

bool SharedData::Create(std::string_view segment_name, std::string_view object_name,
                        uint64_t payload_size) {
  // The cap is tested before the 4 is added, so the sum cannot wrap and the size fits the 32-bit
  // word.
  if (data_ != nullptr || payload_size > kMaxPayloadSize) return false;
  const SharedArray array = registry_->Get(payload_size + 4, segment_name, object_name, fill_);
  if (!array) return false;
  const uint32_t size_word = static_cast<uint32_t>(payload_size);
  std::memcpy(array.data, &size_word, sizeof(size_word));
  segmentName_ = std::string(segment_name);
  objectName_ = std::string(object_name);
  payloadSize_ = payload_size;
  data_ = array.data;
  created_ = true;
  return true;
}

bool SharedData::Open(std::string_view segment_name, std::string_view object_name) {
  if (data_ != nullptr) return false;
  const SharedArray array = registry_->Open(segment_name, object_name);
  if (!array) return false;
  uint32_t size_word = 0;
  if (array.size >= sizeof(size_word)) std::memcpy(&size_word, array.data, sizeof(size_word));
  // The length is tested first, so the subtraction cannot wrap. An array of 104 bytes admits a
  // size word up to 100; 101 is refused.
  if (array.size < sizeof(size_word) || size_word > array.size - sizeof(size_word)) {
    // The registry already holds the segment, and this object's Release does nothing while data_
    // is null.
    registry_->Release(segment_name, /*remove=*/false);
    return false;
  }
  segmentName_ = std::string(segment_name);
  objectName_ = std::string(object_name);
  payloadSize_ = size_word;
  data_ = array.data;
  created_ = false;
  return true;
}

bool SharedData::CopyIn(std::span<const uint8_t> source) {
  if (data_ == nullptr || payloadSize_ == 0 || source.size() != payloadSize_) return false;
  std::memcpy(GetData(), source.data(), source.size());
  return true;
}

bool SharedData::CopyOut(std::span<uint8_t> destination) const {
  if (data_ == nullptr || payloadSize_ == 0 || destination.size() != payloadSize_) return false;
  std::memcpy(destination.data(), GetData(), destination.size());
  return true;
}

bool SharedData::Release() {
  if (data_ != nullptr) {
    data_ = nullptr;
    payloadSize_ = 0;
    registry_->Release(segmentName_, /*remove=*/created_);
  }
  return true;
}

}  // namespace tesselo
