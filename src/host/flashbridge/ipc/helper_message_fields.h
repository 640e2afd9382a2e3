// The fields of each kind of HelperMessage, built into records and read back
// by byte offset. Encoders zero-fill and cut texts to their width; decoders
// treat the record as hostile: a text without its NUL, a body length outside
// 0..4100 or a method other than GET and POST refuse the whole record.
// Plain functions on values; any thread.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_MESSAGE_FIELDS_H_
#define VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_MESSAGE_FIELDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/flashbridge/ipc/helper_message.h"

namespace tesselo {

// Widths of the text fields, terminating NUL included.
inline constexpr size_t kMimeTypeWidth = 256;
inline constexpr size_t kUrlWidth = 2096;
inline constexpr size_t kSharedNameWidth = 1024;
inline constexpr size_t kContentTypeWidth = 256;
inline constexpr size_t kUserAgentWidth = 1024;
// The room for a request body.
inline constexpr int32_t kMaxRequestBodyLength = 4100;

// The methods a URL request may ask for (HttpRequest::Method's values).
inline constexpr int32_t kRequestMethodGet = 0;
inline constexpr int32_t kRequestMethodPost = 2;

// A record of a kind without fields, with the instance id that kind carries
// when it is about no instance: -1 for kMsgSetUserAgent, kMsgPing and
// kMsgQuit, 0 for the others.
HelperMessage MakeHeadOnlyMessage(int32_t kind);
// kMsgDestroyInstance, kMsgInstanceReady, kMsgInstanceFailed.
HelperMessage MakeInstanceMessage(int32_t kind, int32_t instance_id);

// kMsgCreateInstance (2).
struct CreateInstanceFields {
  int32_t instance_id = 0;
  std::string mime_type;
  // The movie URL, flash variables after a '#' (SplitMovieUrl).
  std::string movie_url;
  uint32_t width = 0;        // movie pixels
  uint32_t height = 0;       // movie pixels
  std::string segment_name;  // of the frame buffer's shared segment
  std::string buffer_name;   // of the frame buffer in that segment
  bool transparent = false;
  friend bool operator==(const CreateInstanceFields&, const CreateInstanceFields&) = default;
};
HelperMessage EncodeCreateInstance(const CreateInstanceFields& fields);
std::optional<CreateInstanceFields> DecodeCreateInstance(const HelperMessage& message);

// kMsgStreamStart (4).
struct StreamStartFields {
  int32_t instance_id = 0;
  int32_t status = 0;  // HTTP status; 400 when the request failed before a response
  int32_t stream_id = 0;
  uint64_t notify = 0;
  std::string url;  // final URL, or the requested one in the failure form
  std::string content_type;
  friend bool operator==(const StreamStartFields&, const StreamStartFields&) = default;
};
HelperMessage EncodeStreamStart(const StreamStartFields& fields);
std::optional<StreamStartFields> DecodeStreamStart(const HelperMessage& message);

// kMsgStreamEnd (5); instance id 0. A negative total is refused.
struct StreamEndFields {
  int32_t status = 0;
  int32_t stream_id = 0;
  int32_t total = 0;  // body bytes relayed
  friend bool operator==(const StreamEndFields&, const StreamEndFields&) = default;
};
HelperMessage EncodeStreamEnd(const StreamEndFields& fields);
std::optional<StreamEndFields> DecodeStreamEnd(const HelperMessage& message);

// The 16-byte packed input event record at offset 8 of kMsgInstanceEvent.
struct EventRecordFields {
  uint16_t what = 0;
  uint32_t message = 0;
  uint32_t when = 0;
  int16_t where_v = 0;  // movie pixels, y
  int16_t where_h = 0;  // movie pixels, x
  uint16_t modifiers = 0;
  friend bool operator==(const EventRecordFields&, const EventRecordFields&) = default;
};
// A location in movie pixels as the record carries it: rounded, then cut to
// its low 16 bits; 0 for a value that is not finite.
int16_t MovieCoordinate(double pixels);
// Sets where from a location in movie pixels (where.v = y, where.h = x).
void SetEventLocation(EventRecordFields* event, double x, double y);

// kMsgInstanceEvent (6), sent with priority 2.
struct InstanceEventFields {
  int32_t instance_id = 0;
  EventRecordFields event;
  // A point handed to the instance ahead of the event; the engine sends 0, 0.
  int32_t point_x = 0;
  int32_t point_y = 0;
  friend bool operator==(const InstanceEventFields&, const InstanceEventFields&) = default;
};
HelperMessage EncodeInstanceEvent(const InstanceEventFields& fields);
std::optional<InstanceEventFields> DecodeInstanceEvent(const HelperMessage& message);

// kMsgSetInstanceValue (7).
struct InstanceValueFields {
  int32_t instance_id = 0;
  int64_t key = 0;
  int64_t value = 0;
  friend bool operator==(const InstanceValueFields&, const InstanceValueFields&) = default;
};
HelperMessage EncodeSetInstanceValue(const InstanceValueFields& fields);
std::optional<InstanceValueFields> DecodeSetInstanceValue(const HelperMessage& message);

// kMsgSetUserAgent (8); instance id -1.
HelperMessage EncodeSetUserAgent(std::string_view user_agent);
std::optional<std::string> DecodeSetUserAgent(const HelperMessage& message);

// kMsgInstanceCreated (102): created and started; kMsgInstanceDestroyed
// (103): the hosted instance's stop result.
struct InstanceResultFields {
  int32_t instance_id = 0;
  bool result = false;
  friend bool operator==(const InstanceResultFields&, const InstanceResultFields&) = default;
};
HelperMessage EncodeInstanceCreated(const InstanceResultFields& fields);
HelperMessage EncodeInstanceDestroyed(const InstanceResultFields& fields);
// Either kind.
std::optional<InstanceResultFields> DecodeInstanceResult(const HelperMessage& message);

// kMsgUrlRequest (104). The body travels only with POST, at most
// kMaxRequestBodyLength bytes; an encoder given more sends nothing.
struct UrlRequestFields {
  int32_t instance_id = 0;
  int32_t request_id = 0;
  int32_t method = kRequestMethodGet;
  std::string url;
  std::vector<uint8_t> body;
  uint64_t notify = 0;
  friend bool operator==(const UrlRequestFields&, const UrlRequestFields&) = default;
};
std::optional<HelperMessage> EncodeUrlRequest(const UrlRequestFields& fields);
std::optional<UrlRequestFields> DecodeUrlRequest(const HelperMessage& message);

// kMsgReleaseSharedData (105).
struct ReleaseSharedDataFields {
  int32_t instance_id = 0;
  std::string segment_name;
  friend bool operator==(const ReleaseSharedDataFields&, const ReleaseSharedDataFields&) = default;
};
HelperMessage EncodeReleaseSharedData(const ReleaseSharedDataFields& fields);
std::optional<ReleaseSharedDataFields> DecodeReleaseSharedData(const HelperMessage& message);

// kMsgOpenUrl (106). Both flags are set for a "_blank" or "_new" target.
struct OpenUrlFields {
  int32_t instance_id = 0;
  std::string url;
  bool new_window = false;       // offset 2104
  bool new_window_also = false;  // offset 2105
  friend bool operator==(const OpenUrlFields&, const OpenUrlFields&) = default;
};
HelperMessage EncodeOpenUrl(const OpenUrlFields& fields);
std::optional<OpenUrlFields> DecodeOpenUrl(const HelperMessage& message);

// kMsgStreamFinished (107); instance id 0.
HelperMessage EncodeStreamFinished(int32_t stream_id);
std::optional<int32_t> DecodeStreamFinished(const HelperMessage& message);

// Whether a record is of a known kind and its decoder takes it.
bool IsWellFormed(const HelperMessage& message);

// The movie URL of kMsgCreateInstance and its flash variables: with exactly
// one '#', the text before it and the text after it (empty after a final
// '#'); with none, the whole URL and no variables; with more than one, the
// text before the first and no variables.
struct MovieUrlParts {
  std::string movie_url;
  std::optional<std::string> flashvars;
};
MovieUrlParts SplitMovieUrl(std::string_view url);

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_MESSAGE_FIELDS_H_
