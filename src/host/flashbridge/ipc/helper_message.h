// The fixed-size record the engine and the helper program exchange.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_MESSAGE_H_
#define VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_MESSAGE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tesselo {

inline constexpr size_t kHelperMessageSize = 6224;

// The kinds of record: 1 to 8 go from the engine to the helper, 101 to 109
// from the helper to the engine, 201 to 203 either way. A record of any other
// kind is ignored by both receivers.
enum HelperMessageKind : int32_t {
  kMsgShutdown = 1,
  kMsgCreateInstance = 2,
  kMsgDestroyInstance = 3,
  kMsgStreamStart = 4,
  kMsgStreamEnd = 5,
  kMsgInstanceEvent = 6,
  kMsgSetInstanceValue = 7,
  kMsgSetUserAgent = 8,
  kMsgHelperExiting = 101,
  kMsgInstanceCreated = 102,
  kMsgInstanceDestroyed = 103,
  kMsgUrlRequest = 104,
  kMsgReleaseSharedData = 105,
  kMsgOpenUrl = 106,
  kMsgStreamFinished = 107,
  kMsgInstanceReady = 108,
  kMsgInstanceFailed = 109,
  kMsgPing = 201,
  kMsgPong = 202,
  kMsgQuit = 203,
};

// Who sends a kind.
enum class HelperMessageDirection { kUnknown, kToHelper, kToEngine, kEitherWay };
HelperMessageDirection DirectionOf(int32_t kind);

// Whether a record of `kind` is about an instance its receiver made or was
// told of before (not kMsgCreateInstance, which makes one): a receiver drops
// such a record when it knows no instance of that id.
bool IsAboutKnownInstance(int32_t kind);

// The queue priority a record of `kind` is sent with: 2 for an input event,
// so it overtakes waiting records, 0 for every other kind.
unsigned PriorityOf(int32_t kind);

// 6224 bytes laid out by byte offset, integers little-endian, zero-filled
// before any field is set, so every byte a kind does not use is 0. Head:
// int32 kind at 0, int32 instance id at 4. A value type; any thread.
//
// Field access takes offsets and widths inside the record; a field that would
// reach past its end is a programming error: it is not written, and reads as
// zero (or as no text).
class HelperMessage {
 public:
  HelperMessage() = default;
  HelperMessage(int32_t kind, int32_t instance_id);

  // A copy of exactly kHelperMessageSize bytes; nothing for any other size.
  static std::optional<HelperMessage> FromBytes(std::span<const uint8_t> bytes);

  int32_t kind() const { return GetInt32(0); }
  int32_t instance_id() const { return GetInt32(4); }

  const std::array<uint8_t, kHelperMessageSize>& bytes() const { return bytes_; }
  // For a receive straight into the record.
  uint8_t* data() { return bytes_.data(); }

  void SetUint8(size_t offset, uint8_t value);
  void SetBool(size_t offset, bool value) { SetUint8(offset, value ? 1 : 0); }
  void SetUint16(size_t offset, uint16_t value);
  void SetInt16(size_t offset, int16_t value) { SetUint16(offset, static_cast<uint16_t>(value)); }
  void SetUint32(size_t offset, uint32_t value);
  void SetInt32(size_t offset, int32_t value) { SetUint32(offset, static_cast<uint32_t>(value)); }
  void SetUint64(size_t offset, uint64_t value);
  void SetInt64(size_t offset, int64_t value) { SetUint64(offset, static_cast<uint64_t>(value)); }

  uint8_t GetUint8(size_t offset) const;
  // Any byte but 0 reads as true.
  bool GetBool(size_t offset) const { return GetUint8(offset) != 0; }
  uint16_t GetUint16(size_t offset) const;
  int16_t GetInt16(size_t offset) const { return static_cast<int16_t>(GetUint16(offset)); }
  uint32_t GetUint32(size_t offset) const;
  int32_t GetInt32(size_t offset) const { return static_cast<int32_t>(GetUint32(offset)); }
  uint64_t GetUint64(size_t offset) const;
  int64_t GetInt64(size_t offset) const { return static_cast<int64_t>(GetUint64(offset)); }

  // Writes `text` (UTF-8, up to its first NUL) NUL-terminated into the field
  // of `width` bytes: a text of the width or longer is cut to width - 1
  // bytes, backed off to the start of a UTF-8 sequence so no character is
  // split. The rest of the field stays as it was (zero in a new record).
  void SetText(size_t offset, size_t width, std::string_view text);
  // The text up to the first NUL inside the field; nothing when the field
  // holds no NUL at all (a sender always terminates its texts), so nothing
  // past the width is ever read.
  std::optional<std::string> GetText(size_t offset, size_t width) const;

  // Raw bytes, for the request body.
  void SetBytes(size_t offset, std::span<const uint8_t> bytes);
  std::span<const uint8_t> GetBytes(size_t offset, size_t count) const;

  friend bool operator==(const HelperMessage&, const HelperMessage&) = default;

 private:
  static bool Fits(size_t offset, size_t width) {
    return offset <= kHelperMessageSize && width <= kHelperMessageSize - offset;
  }

  std::array<uint8_t, kHelperMessageSize> bytes_{};
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_MESSAGE_H_
