/*
 * Sorts record kinds by number and reads and writes typed fields in the fixed-size byte record.
 * Integers are moved byte by byte with shifts, so the layout is little-endian on any host and a
 * field needs no alignment. Accessors repeat their range check in plain code after the DCHECK, so
 * the bounds hold even where the macro does not stop the program. SetText leaves a terminator in
 * each field it writes, and GetText refuses a field without one.
 */
#include "host/flashbridge/ipc/helper_message.h"

#include <algorithm>
#include <cstring>

#include "core/foundation/thread_check.h"

namespace tesselo {

// Tests ranges, not single kinds: 5 goes to the helper, 104 to the engine, 202 either way, while 9
// and 100 are unknown. A kind added at the end of a range must move that range's upper bound.
HelperMessageDirection DirectionOf(int32_t kind) {
  if (kind >= kMsgShutdown && kind <= kMsgSetUserAgent) return HelperMessageDirection::kToHelper;
  if (kind >= kMsgHelperExiting && kind <= kMsgInstanceFailed)
    return HelperMessageDirection::kToEngine;
  if (kind >= kMsgPing && kind <= kMsgQuit) return HelperMessageDirection::kEitherWay;
  return HelperMessageDirection::kUnknown;
}

// Stream end and stream finished are left out because they carry a stream id and an instance id of
// 0. A new kind counts as false until it is listed.
bool IsAboutKnownInstance(int32_t kind) {
  switch (kind) {
    case kMsgDestroyInstance:
    case kMsgStreamStart:
    case kMsgInstanceEvent:
    case kMsgSetInstanceValue:
    case kMsgInstanceCreated:
    case kMsgInstanceDestroyed:
    case kMsgUrlRequest:
    case kMsgReleaseSharedData:
    case kMsgOpenUrl:
    case kMsgInstanceReady:
    case kMsgInstanceFailed:
      return true;
    default:
      return false;
  }
}

unsigned PriorityOf(int32_t kind) { return kind == kMsgInstanceEvent ? 2 : 0; }

HelperMessage::HelperMessage(int32_t kind, int32_t instance_id) {
  SetInt32(0, kind);
  SetInt32(4, instance_id);
}

std::optional<HelperMessage> HelperMessage::FromBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() != kHelperMessageSize) return std::nullopt;
  HelperMessage message;
  std::memcpy(message.bytes_.data(), bytes.data(), kHelperMessageSize);
  return message;
}

void HelperMessage::SetUint8(size_t offset, uint8_t value) {
  VISTRAMA_DCHECK(Fits(offset, 1));
  if (Fits(offset, 1)) bytes_[offset] = value;
}

void HelperMessage::SetUint16(size_t offset, uint16_t value) {
  VISTRAMA_DCHECK(Fits(offset, 2));
  if (!Fits(offset, 2)) return;
  // Lowest byte first: 0x1234 is stored as 0x34, then 0x12.
  for (size_t i = 0; i < 2; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void HelperMessage::SetUint32(size_t offset, uint32_t value) {
  VISTRAMA_DCHECK(Fits(offset, 4));
  if (!Fits(offset, 4)) return;
  for (size_t i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void HelperMessage::SetUint64(size_t offset, uint64_t value) {
  VISTRAMA_DCHECK(Fits(offset, 8));
  if (!Fits(offset, 8)) return;
  for (size_t i = 0; i < 8; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint8_t HelperMessage::GetUint8(size_t offset) const {
  VISTRAMA_DCHECK(Fits(offset, 1));
  return Fits(offset, 1) ? bytes_[offset] : 0;
}

uint16_t HelperMessage::GetUint16(size_t offset) const {
  VISTRAMA_DCHECK(Fits(offset, 2));
  if (!Fits(offset, 2)) return 0;
  return static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
}

uint32_t HelperMessage::GetUint32(size_t offset) const {
  VISTRAMA_DCHECK(Fits(offset, 4));
  if (!Fits(offset, 4)) return 0;
  uint32_t value = 0;
  // The cast comes before the shift because a byte promotes to int, and 0x80 or more shifted by 24
  // would reach the sign bit.
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes_[offset + i]) << (8 * i);
  return value;
}

uint64_t HelperMessage::GetUint64(size_t offset) const {
  VISTRAMA_DCHECK(Fits(offset, 8));
  if (!Fits(offset, 8)) return 0;
  uint64_t value = 0;
  for (size_t i = 0; i < 8; ++i) value |= static_cast<uint64_t>(bytes_[offset + i]) << (8 * i);
  return value;
}

void HelperMessage::SetText(size_t offset, size_t width, std::string_view text) {
  VISTRAMA_DCHECK(width > 0 && Fits(offset, width));
  if (width == 0 || !Fits(offset, width)) return;
  // Without a NUL, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('\0'));
  // One byte is kept for the terminator. With width 3, the bytes 61 C3 A9 start at length 2; the
  // byte there, A9, continues a character, so the loop steps back to 1 and only 61 is stored.
  size_t length = std::min(text.size(), width - 1);
  // A cut inside a character goes back to where that character starts.
  if (length < text.size()) {
    while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(bytes_.data() + offset, text.data(), length);
  bytes_[offset + length] = 0;
}

std::optional<std::string> HelperMessage::GetText(size_t offset, size_t width) const {
  VISTRAMA_DCHECK(Fits(offset, width));
  if (!Fits(offset, width)) return std::nullopt;
  const uint8_t* begin = bytes_.data() + offset;
  // The search is bounded by the width. A NUL in the first byte gives an empty text, which is not
  // the same as no text.
  const void* nul = std::memchr(begin, 0, width);
  if (nul == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(begin),
                     static_cast<const uint8_t*>(nul) - begin);
}

void HelperMessage::SetBytes(size_t offset, std::span<const uint8_t> bytes) {
  VISTRAMA_DCHECK(Fits(offset, bytes.size()));
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!Fits(offset, bytes.size()) || bytes.empty()) return;
  std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
}

std::span<const uint8_t> HelperMessage::GetBytes(size_t offset, size_t count) const {
  VISTRAMA_DCHECK(Fits(offset, count));
  if (!Fits(offset, count)) return {};
  // A view into this record, not a copy: it must not outlive the record, and later writes show
  // through it.
  return std::span<const uint8_t>(bytes_.data() + offset, count);
}

}  // namespace tesselo
