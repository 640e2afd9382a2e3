/*
 * Forms the names of session objects, instance objects and stream semaphores, and recognises those
 * names again among the entries of the shared-memory folder. Both directions use the same base
 * names and the same check of the session text, and each finished name passes through
 * IpcName::Make, which enforces length and characters. The parser decides what the cleanup of dead
 * sessions may delete, so a change to a format has to be made on both sides.
 */
#include "host/flashbridge/ipc/ipc_names.h"

#include <cstring>

#include "host/flashbridge/ipc/helper_session_id.h"

namespace tesselo {
namespace {

constexpr std::string_view kSemaphorePrefix = "sem.";
constexpr std::string_view kPushSuffix = "PushSemaphore";
constexpr std::string_view kPullSuffix = "PullSemaphore";

// ParseKnownSystemObject walks this table. An object kind left out would not be recognised, and
// its leftovers would stay behind after a crash.
constexpr InstanceObject kInstanceObjects[] = {
    InstanceObject::kSharedSegmentBmp,      InstanceObject::kSharedBufferBmp,
    InstanceObject::kFrameReadySemaphore,   InstanceObject::kFrameNeededSemaphore,
    InstanceObject::kSharedSegmentHttpInfo, InstanceObject::kSharedBufferHttpInfo,
    InstanceObject::kSharedSegmentHttpData, InstanceObject::kSharedBufferHttpData,
};

bool IsSemaphore(SessionObject object) {
  // The wake-up mutexes appear in the folder as "sem." entries, while the queues and conditions
  // are plain shared-memory objects.
  return object == SessionObject::kWakeupHelperMutex || object == SessionObject::kWakeupBridgeMutex;
}

bool IsSemaphore(InstanceObject object) {
  return object == InstanceObject::kFrameReadySemaphore ||
         object == InstanceObject::kFrameNeededSemaphore;
}

// Names of objects inside a segment: as system objects they appear only as a
// stream's semaphores.
bool IsBufferName(InstanceObject object) {
  return object == InstanceObject::kSharedBufferBmp ||
         object == InstanceObject::kSharedBufferHttpInfo ||
         object == InstanceObject::kSharedBufferHttpData;
}

bool ConsumePrefix(std::string_view* text, std::string_view prefix) {
  if (text->substr(0, prefix.size()) != prefix) return false;
  text->remove_prefix(prefix.size());
  return true;
}

bool ConsumeSuffix(std::string_view* text, std::string_view suffix) {
  // The size is compared first because the subtraction would wrap around for a text shorter than
  // the suffix.
  if (text->size() < suffix.size() || text->substr(text->size() - suffix.size()) != suffix)
    return false;
  text->remove_suffix(suffix.size());
  return true;
}

// The digits "%d" prints for an int32: an optional '-', no leading zeros.
bool IsPrintedInt32(std::string_view text) {
  const bool negative = ConsumePrefix(&text, "-");
  if (text.empty() || text.size() > 10) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // "0" is accepted; "-0" and "007" are not, as printing an int32 never gives them.
  if (text[0] == '0') return text.size() == 1 && !negative;
  const std::string_view limit = negative ? "2147483648" : "2147483647";
  // Ten digits against ten digits compare as text just as they do as numbers. "2147483648" is
  // therefore refused, but accepted after a minus sign.
  return text.size() < 10 || text <= limit;
}

}  // namespace

std::optional<IpcName> IpcName::Make(std::string_view text) {
  if (text.empty() || text.size() > kMaxIpcNameLength) return std::nullopt;
  // A NUL would make c_str() end earlier than view(), and a '/' would act as a path separator in
  // the folder.
  if (text.find('\0') != std::string_view::npos || text.find('/') != std::string_view::npos)
    return std::nullopt;
  IpcName name;
  std::memcpy(name.chars_.data(), text.data(), text.size());
  // The buffer is one longer than the limit, so a 66-character name still has room for its NUL at
  // index 66.
  name.chars_[text.size()] = '\0';
  name.length_ = text.size();
  return name;
}

std::string_view BaseNameOf(SessionObject object) {
  switch (object) {
    case SessionObject::kBridge2HelperQueue:
      return "Bridge2HelperMessageQueue";
    case SessionObject::kHelper2BridgeQueue:
      return "Helper2BridgeMessageQueue";
    case SessionObject::kWakeupHelperMutex:
      return "WakeupHelperMutex";
    case SessionObject::kWakeupBridgeMutex:
      return "WakeupBridgeMutex";
    case SessionObject::kWakeupHelperCondition:
      return "WakeupHelperCondition";
    case SessionObject::kWakeupBridgeCondition:
      return "WakeupBridgeCondition";
  }
  return "";
}

std::optional<IpcName> SessionObjectName(SessionObject object, std::string_view session_text) {
  if (!IsValidSessionText(session_text)) return std::nullopt;
  std::string text(BaseNameOf(object));
  text += '-';
  text += session_text;
  return IpcName::Make(text);
}

std::string_view BaseNameOf(InstanceObject object) {
  switch (object) {
    case InstanceObject::kSharedSegmentBmp:
      return "SharedSegmentBmp";
    case InstanceObject::kSharedBufferBmp:
      return "SharedBufferBmp";
    case InstanceObject::kFrameReadySemaphore:
      return "FrameReadySemaphore";
    case InstanceObject::kFrameNeededSemaphore:
      return "FrameNeededSemaphore";
    case InstanceObject::kSharedSegmentHttpInfo:
      return "SharedSegmentHttpInfo";
    case InstanceObject::kSharedBufferHttpInfo:
      return "SharedBufferHttpInfo";
    case InstanceObject::kSharedSegmentHttpData:
      return "SharedSegmentHttpData";
    case InstanceObject::kSharedBufferHttpData:
      return "SharedBufferHttpData";
  }
  return "";
}

std::optional<IpcName> InstanceObjectName(InstanceObject object, std::string_view session_text,
                                          int32_t id) {
  if (!IsValidSessionText(session_text)) return std::nullopt;
  std::string text(BaseNameOf(object));
  text += '-';
  text += session_text;
  text += '-';
  // A negative id brings its own '-': session 12 and id -3 give "SharedSegmentBmp-12--3".
  text += std::to_string(id);
  return IpcName::Make(text);
}

std::optional<IpcName> StreamSemaphoreName(std::string_view object_name, StreamSemaphore which) {
  std::string text(object_name);
  // No dash goes before the suffix: "SharedBufferBmp-12-5" becomes
  // "SharedBufferBmp-12-5PushSemaphore". Make refuses a result that is too long.
  text += which == StreamSemaphore::kPush ? kPushSuffix : kPullSuffix;
  return IpcName::Make(text);
}

std::optional<KnownSystemObject> ParseKnownSystemObject(std::string_view entry) {
  std::string_view name = entry;
  const bool semaphore = ConsumePrefix(&name, kSemaphorePrefix);
  // Checked after "sem." is gone, because the length limit counts the name without it.
  const std::optional<IpcName> ipc_name = IpcName::Make(name);
  if (!ipc_name) return std::nullopt;

  for (const SessionObject object : kSessionObjects) {
    std::string_view rest = name;
    if (!ConsumePrefix(&rest, BaseNameOf(object)) || !ConsumePrefix(&rest, "-")) continue;
    // The entry's kind must fit the object's, so a queue name behind "sem." is refused.
    if (IsSemaphore(object) != semaphore || !IsValidSessionText(rest)) continue;
    return KnownSystemObject{*ipc_name, semaphore, std::string(rest)};
  }
  for (const InstanceObject object : kInstanceObjects) {
    std::string_view rest = name;
    if (!ConsumePrefix(&rest, BaseNameOf(object)) || !ConsumePrefix(&rest, "-")) continue;
    bool expect_semaphore = IsSemaphore(object);
    if (IsBufferName(object)) {
      // At most one suffix is taken off. "sem.SharedBufferBmp-12-5PushSemaphore" leaves "12-5", so
      // session 12 and id 5; a second suffix would stay in the id and fail the number check.
      if (!ConsumeSuffix(&rest, kPushSuffix) && !ConsumeSuffix(&rest, kPullSuffix)) continue;
      expect_semaphore = true;
    }
    if (expect_semaphore != semaphore) continue;
    // Session text holds no dash, so the first one ends it and any further dash belongs to the id:
    // "12--3" splits into "12" and "-3".
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos) continue;
    const std::string_view session_text = rest.substr(0, dash);
    if (!IsValidSessionText(session_text) || !IsPrintedInt32(rest.substr(dash + 1))) continue;
    return KnownSystemObject{*ipc_name, semaphore, std::string(session_text)};
  }
  return std::nullopt;
}

}  // namespace tesselo
