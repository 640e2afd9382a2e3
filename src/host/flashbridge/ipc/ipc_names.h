// The names of the named objects a helper session uses: every one carries the
// session text, so the objects of two sessions never meet.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_IPC_IPC_NAMES_H_
#define VISTRAMA_HOST_FLASHBRIDGE_IPC_IPC_NAMES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesselo {

// The longest name a session forms: a stream semaphore of a 20-digit session
// and the most negative instance id,
// "SharedBufferHttpData-18446744073709551615--2147483648PullSemaphore".
inline constexpr size_t kMaxIpcNameLength = 66;

// A name of at most kMaxIpcNameLength characters in a fixed buffer, NUL
// terminated. A name that would not fit is refused, never cut. A value type.
class IpcName {
 public:
  // Nothing for an empty text, one longer than kMaxIpcNameLength, or one
  // holding a NUL or a '/'.
  static std::optional<IpcName> Make(std::string_view text);

  const char* c_str() const { return chars_.data(); }
  std::string_view view() const { return std::string_view(chars_.data(), length_); }
  size_t size() const { return length_; }

  friend bool operator==(const IpcName& a, const IpcName& b) { return a.view() == b.view(); }

 private:
  IpcName() = default;

  std::array<char, kMaxIpcNameLength + 1> chars_{};
  size_t length_ = 0;
};

// The six objects of a session, named base "-" session text. The engine
// creates them; the helper only opens them.
enum class SessionObject {
  kBridge2HelperQueue,
  kHelper2BridgeQueue,
  kWakeupHelperMutex,
  kWakeupBridgeMutex,
  kWakeupHelperCondition,
  kWakeupBridgeCondition,
};
inline constexpr SessionObject kSessionObjects[] = {
    SessionObject::kBridge2HelperQueue,    SessionObject::kHelper2BridgeQueue,
    SessionObject::kWakeupHelperMutex,     SessionObject::kWakeupBridgeMutex,
    SessionObject::kWakeupHelperCondition, SessionObject::kWakeupBridgeCondition,
};
std::string_view BaseNameOf(SessionObject object);
// Nothing when the session text is not valid (IsValidSessionText).
std::optional<IpcName> SessionObjectName(SessionObject object, std::string_view session_text);

// Objects of one instance or request, named "%s-%s-%d" from the base, the
// session text and the signed id.
enum class InstanceObject {
  kSharedSegmentBmp,
  kSharedBufferBmp,
  kFrameReadySemaphore,
  kFrameNeededSemaphore,
  kSharedSegmentHttpInfo,
  kSharedBufferHttpInfo,
  kSharedSegmentHttpData,
  kSharedBufferHttpData,
};
std::string_view BaseNameOf(InstanceObject object);
std::optional<IpcName> InstanceObjectName(InstanceObject object, std::string_view session_text,
                                          int32_t id);

// A data stream's two semaphores: its object name followed by
// "PushSemaphore" or "PullSemaphore".
enum class StreamSemaphore { kPush, kPull };
std::optional<IpcName> StreamSemaphoreName(std::string_view object_name, StreamSemaphore which);

// An entry of the shared-memory folder (/dev/shm) read as a system object of
// one of the formats above: the session text it carries and whether it is a
// named semaphore ("sem." entry: the mutexes and semaphores) or a
// shared-memory object (queues, conditions, segments). Nothing for any other
// entry, a look-alike included ("Bridge2HelperMessageQueue-12x",
// "SharedSegmentBmp-12-007", a mutex's name without "sem.").
struct KnownSystemObject {
  IpcName name;  // without "sem."
  bool semaphore = false;
  std::string session_text;
};
std::optional<KnownSystemObject> ParseKnownSystemObject(std::string_view entry);

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_IPC_NAMES_H_
