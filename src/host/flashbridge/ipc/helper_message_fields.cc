/*
 * Translates between typed field structs and raw records, with the byte offsets of each kind fixed
 * here. An encoder starts from a zero-filled record with the kind and instance id in its head,
 * then sets its fields. A decoder checks the kind first and then refuses unterminated texts and
 * the few values it has limits for, so a caller gets a complete struct or nothing. IsWellFormed
 * runs the same decoders and drops their results, so its verdict cannot drift from theirs. Helpers
 * for event coordinates and movie URLs are kept alongside.
 */
#include "host/flashbridge/ipc/helper_message_fields.h"

#include <cmath>

namespace tesselo {
namespace {

// Byte offsets from the start of the record.
namespace create_instance {
// These offsets are the format both programs share, so moving one breaks a peer built with the old
// value. Bodies begin at 8, after the two int32 of the head. The gap to the next offset is the
// room a text has: 256 bytes here, 2096 for the URL and 1024 for each shared name. A wider field
// would overwrite its neighbour.
constexpr size_t kMimeType = 8;
constexpr size_t kMovieUrl = 264;
constexpr size_t kWidth = 2360;
constexpr size_t kHeight = 2364;
constexpr size_t kSegmentName = 2368;
constexpr size_t kBufferName = 3392;
constexpr size_t kTransparent = 4416;
}  // namespace create_instance

namespace stream_start {
constexpr size_t kStatus = 8;
constexpr size_t kStreamId = 12;
constexpr size_t kNotify = 16;
// The 64-bit kNotify fills 16 to 23, so the URL begins at 24.
constexpr size_t kUrl = 24;
constexpr size_t kContentType = 2120;
}  // namespace stream_start

namespace stream_end {
constexpr size_t kStatus = 8;
constexpr size_t kStreamId = 12;
constexpr size_t kTotal = 16;
}  // namespace stream_end

namespace instance_event {
constexpr size_t kWhat = 8;
// Packed without padding: the 16-bit kWhat ends at 10, so this 32-bit field is not aligned. The
// bytewise accessors allow that; overlaying a plain struct on the record would not match.
constexpr size_t kMessage = 10;
constexpr size_t kWhen = 14;
constexpr size_t kWhereV = 18;
constexpr size_t kWhereH = 20;
constexpr size_t kModifiers = 22;
constexpr size_t kPointX = 24;
constexpr size_t kPointY = 28;
}  // namespace instance_event

namespace instance_value {
constexpr size_t kKey = 8;
constexpr size_t kValue = 16;
}  // namespace instance_value

constexpr size_t kUserAgent = 8;
constexpr size_t kInstanceResult = 8;

namespace url_request {
constexpr size_t kRequestId = 8;
constexpr size_t kMethod = 12;
constexpr size_t kUrl = 16;
constexpr size_t kBodyLength = 2112;
constexpr size_t kBody = 2116;
constexpr size_t kNotify = 6216;
// The body runs from 2116 to 6215, which fixes its limit at 4100 bytes, and the 8 bytes of kNotify
// then end at 6224, exactly the record size. A longer body needs a larger record.
static_assert(kBody + kMaxRequestBodyLength == kNotify);
}  // namespace url_request

constexpr size_t kReleaseName = 8;

namespace open_url {
constexpr size_t kUrl = 8;
constexpr size_t kNewWindow = 2104;
constexpr size_t kNewWindowAlso = 2105;
}  // namespace open_url

constexpr size_t kFinishedStreamId = 8;

bool IsKind(const HelperMessage& message, int32_t kind) { return message.kind() == kind; }

}  // namespace

// The head id is -1 for the three kinds tested here and 0 for others, so a ping carries -1 and a
// pong 0. The decoders in this code do not test the id.
HelperMessage MakeHeadOnlyMessage(int32_t kind) {
  const bool about_no_instance = kind == kMsgSetUserAgent || kind == kMsgPing || kind == kMsgQuit;
  return HelperMessage(kind, about_no_instance ? -1 : 0);
}

// For kinds whose whole content is the head, such as kMsgDestroyInstance; the body stays zero.
// Neither argument is checked.
HelperMessage MakeInstanceMessage(int32_t kind, int32_t instance_id) {
  return HelperMessage(kind, instance_id);
}

// Cannot fail: a text too long for its field is cut by SetText without notice, so the receiver may
// decode a shorter URL or name than was given here.
HelperMessage EncodeCreateInstance(const CreateInstanceFields& fields) {
  using namespace create_instance;
  HelperMessage message(kMsgCreateInstance, fields.instance_id);
  message.SetText(kMimeType, kMimeTypeWidth, fields.mime_type);
  message.SetText(kMovieUrl, kUrlWidth, fields.movie_url);
  message.SetUint32(kWidth, fields.width);
  message.SetUint32(kHeight, fields.height);
  message.SetText(kSegmentName, kSharedNameWidth, fields.segment_name);
  message.SetText(kBufferName, kSharedNameWidth, fields.buffer_name);
  message.SetBool(kTransparent, fields.transparent);
  return message;
}

std::optional<CreateInstanceFields> DecodeCreateInstance(const HelperMessage& message) {
  using namespace create_instance;
  if (!IsKind(message, kMsgCreateInstance)) return std::nullopt;
  auto mime_type = message.GetText(kMimeType, kMimeTypeWidth);
  auto movie_url = message.GetText(kMovieUrl, kUrlWidth);
  auto segment_name = message.GetText(kSegmentName, kSharedNameWidth);
  auto buffer_name = message.GetText(kBufferName, kSharedNameWidth);
  // Only a missing terminator is refused. A zero-filled field decodes as an empty text, so a
  // caller that needs a name must test for that.
  if (!mime_type || !movie_url || !segment_name || !buffer_name) return std::nullopt;
  CreateInstanceFields fields;
  fields.instance_id = message.instance_id();
  fields.mime_type = std::move(*mime_type);
  fields.movie_url = std::move(*movie_url);
  // Width and height pass unchecked, zero and very large values included; check them before
  // computing a buffer size.
  fields.width = message.GetUint32(kWidth);
  fields.height = message.GetUint32(kHeight);
  fields.segment_name = std::move(*segment_name);
  fields.buffer_name = std::move(*buffer_name);
  fields.transparent = message.GetBool(kTransparent);
  return fields;
}

HelperMessage EncodeStreamStart(const StreamStartFields& fields) {
  using namespace stream_start;
  HelperMessage message(kMsgStreamStart, fields.instance_id);
  message.SetInt32(kStatus, fields.status);
  message.SetInt32(kStreamId, fields.stream_id);
  message.SetUint64(kNotify, fields.notify);
  message.SetText(kUrl, kUrlWidth, fields.url);
  message.SetText(kContentType, kContentTypeWidth, fields.content_type);
  return message;
}

std::optional<StreamStartFields> DecodeStreamStart(const HelperMessage& message) {
  using namespace stream_start;
  if (!IsKind(message, kMsgStreamStart)) return std::nullopt;
  auto url = message.GetText(kUrl, kUrlWidth);
  auto content_type = message.GetText(kContentType, kContentTypeWidth);
  // Status, stream id and notify take any value; only the two texts can make this fail.
  if (!url || !content_type) return std::nullopt;
  StreamStartFields fields;
  fields.instance_id = message.instance_id();
  fields.status = message.GetInt32(kStatus);
  fields.stream_id = message.GetInt32(kStreamId);
  fields.notify = message.GetUint64(kNotify);
  fields.url = std::move(*url);
  fields.content_type = std::move(*content_type);
  return fields;
}

HelperMessage EncodeStreamEnd(const StreamEndFields& fields) {
  using namespace stream_end;
  // The head id is 0 because the record is about a stream, which the receiver finds by stream_id.
  HelperMessage message(kMsgStreamEnd, 0);
  message.SetInt32(kStatus, fields.status);
  message.SetInt32(kStreamId, fields.stream_id);
  message.SetInt32(kTotal, fields.total);
  return message;
}

std::optional<StreamEndFields> DecodeStreamEnd(const HelperMessage& message) {
  using namespace stream_end;
  if (!IsKind(message, kMsgStreamEnd)) return std::nullopt;
  StreamEndFields fields;
  fields.status = message.GetInt32(kStatus);
  fields.stream_id = message.GetInt32(kStreamId);
  fields.total = message.GetInt32(kTotal);
  // Only the decoder enforces this. EncodeStreamEnd writes a negative total as given, and the
  // receiver then finds the record malformed.
  if (fields.total < 0) return std::nullopt;
  return fields;
}

// Rounds to the nearest integer, halves away from zero (-2.5 gives -3), then wraps to 16 bits
// instead of clamping. What cannot be converted becomes 0.
int16_t MovieCoordinate(double pixels) {
  if (!std::isfinite(pixels)) return 0;
  const double rounded = std::round(pixels);
  // Converted only inside the range of int64, whose low 16 bits are kept.
  const double limit = 9.2e18;
  // Converting a double outside the int64 range is undefined, and the limit lies just below 2^63,
  // about 9.223e18.
  if (rounded >= limit || rounded <= -limit) return 0;
  // The step through uint16_t keeps the value modulo 65536: 40000 stays 40000 there and reads as
  // -25536 once signed.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int64_t>(rounded)));
}

// Mind the order: y goes to where_v and x to where_h. The rest of the event is left alone.
void SetEventLocation(EventRecordFields* event, double x, double y) {
  event->where_v = MovieCoordinate(y);
  event->where_h = MovieCoordinate(x);
}

HelperMessage EncodeInstanceEvent(const InstanceEventFields& fields) {
  using namespace instance_event;
  HelperMessage message(kMsgInstanceEvent, fields.instance_id);
  message.SetUint16(kWhat, fields.event.what);
  message.SetUint32(kMessage, fields.event.message);
  message.SetUint32(kWhen, fields.event.when);
  message.SetInt16(kWhereV, fields.event.where_v);
  message.SetInt16(kWhereH, fields.event.where_h);
  message.SetUint16(kModifiers, fields.event.modifiers);
  // The point travels in full 32-bit width beside the 16-bit where pair, which may have wrapped.
  // Nothing here makes the two agree.
  message.SetInt32(kPointX, fields.point_x);
  message.SetInt32(kPointY, fields.point_y);
  return message;
}

std::optional<InstanceEventFields> DecodeInstanceEvent(const HelperMessage& message) {
  using namespace instance_event;
  // The kind is the only thing that can fail: every bit pattern is accepted in the fields, so
  // their meaning is for the receiver to check.
  if (!IsKind(message, kMsgInstanceEvent)) return std::nullopt;
  InstanceEventFields fields;
  fields.instance_id = message.instance_id();
  fields.event.what = message.GetUint16(kWhat);
  fields.event.message = message.GetUint32(kMessage);
  fields.event.when = message.GetUint32(kWhen);
  fields.event.where_v = message.GetInt16(kWhereV);
  fields.event.where_h = message.GetInt16(kWhereH);
  fields.event.modifiers = message.GetUint16(kModifiers);
  fields.point_x = message.GetInt32(kPointX);
  fields.point_y = message.GetInt32(kPointY);
  return fields;
}

HelperMessage EncodeSetInstanceValue(const InstanceValueFields& fields) {
  HelperMessage message(kMsgSetInstanceValue, fields.instance_id);
  message.SetInt64(instance_value::kKey, fields.key);
  message.SetInt64(instance_value::kValue, fields.value);
  return message;
}

// Key and value come back as plain 64-bit numbers; an unfamiliar key is not refused here.
std::optional<InstanceValueFields> DecodeSetInstanceValue(const HelperMessage& message) {
  if (!IsKind(message, kMsgSetInstanceValue)) return std::nullopt;
  InstanceValueFields fields;
  fields.instance_id = message.instance_id();
  fields.key = message.GetInt64(instance_value::kKey);
  fields.value = message.GetInt64(instance_value::kValue);
  return fields;
}

HelperMessage EncodeSetUserAgent(std::string_view user_agent) {
  // Goes through MakeHeadOnlyMessage to get the head id of -1 that this kind carries.
  HelperMessage message = MakeHeadOnlyMessage(kMsgSetUserAgent);
  message.SetText(kUserAgent, kUserAgentWidth, user_agent);
  return message;
}

std::optional<std::string> DecodeSetUserAgent(const HelperMessage& message) {
  if (!IsKind(message, kMsgSetUserAgent)) return std::nullopt;
  // An empty user agent comes back as an empty string; nothing means another kind or an
  // unterminated field.
  return message.GetText(kUserAgent, kUserAgentWidth);
}

HelperMessage EncodeInstanceCreated(const InstanceResultFields& fields) {
  HelperMessage message(kMsgInstanceCreated, fields.instance_id);
  message.SetBool(kInstanceResult, fields.result);
  return message;
}

HelperMessage EncodeInstanceDestroyed(const InstanceResultFields& fields) {
  HelperMessage message(kMsgInstanceDestroyed, fields.instance_id);
  message.SetBool(kInstanceResult, fields.result);
  return message;
}

// Both result kinds share one body, so one decoder serves them. The struct does not say which it
// was; the caller has to look at the message's kind.
std::optional<InstanceResultFields> DecodeInstanceResult(const HelperMessage& message) {
  if (!IsKind(message, kMsgInstanceCreated) && !IsKind(message, kMsgInstanceDestroyed))
    return std::nullopt;
  return InstanceResultFields{message.instance_id(), message.GetBool(kInstanceResult)};
}

// Unlike the other encoders this one can refuse, because a shortened body would be a different
// request. The URL is still cut to its field like any text.
std::optional<HelperMessage> EncodeUrlRequest(const UrlRequestFields& fields) {
  using namespace url_request;
  if (fields.method != kRequestMethodGet && fields.method != kRequestMethodPost)
    return std::nullopt;
  // Compared as size_t before the size is narrowed to int32_t below, so a huge body cannot wrap
  // into a small length.
  if (fields.body.size() > static_cast<size_t>(kMaxRequestBodyLength)) return std::nullopt;
  // DecodeUrlRequest has the same rule, so a GET with a body would be turned down by the receiver
  // anyway.
  if (fields.method == kRequestMethodGet && !fields.body.empty()) return std::nullopt;
  HelperMessage message(kMsgUrlRequest, fields.instance_id);
  message.SetInt32(kRequestId, fields.request_id);
  message.SetInt32(kMethod, fields.method);
  message.SetText(kUrl, kUrlWidth, fields.url);
  message.SetInt32(kBodyLength, static_cast<int32_t>(fields.body.size()));
  // For an empty body this writes nothing, and the length of 0 is what tells the receiver so.
  message.SetBytes(kBody, fields.body);
  message.SetUint64(kNotify, fields.notify);
  return message;
}

std::optional<UrlRequestFields> DecodeUrlRequest(const HelperMessage& message) {
  using namespace url_request;
  if (!IsKind(message, kMsgUrlRequest)) return std::nullopt;
  const int32_t method = message.GetInt32(kMethod);
  if (method != kRequestMethodGet && method != kRequestMethodPost) return std::nullopt;
  const int32_t body_length = message.GetInt32(kBodyLength);
  // Both bounds matter: -1 would become an enormous size_t in the GetBytes call, and 4101 would
  // take in the first byte of kNotify.
  if (body_length < 0 || body_length > kMaxRequestBodyLength) return std::nullopt;
  if (method == kRequestMethodGet && body_length != 0) return std::nullopt;
  auto url = message.GetText(kUrl, kUrlWidth);
  if (!url) return std::nullopt;
  UrlRequestFields fields;
  fields.instance_id = message.instance_id();
  fields.request_id = message.GetInt32(kRequestId);
  fields.method = method;
  fields.url = std::move(*url);
  const auto body = message.GetBytes(kBody, static_cast<size_t>(body_length));
  // GetBytes gives a view into the message, so the bytes are copied to let the fields outlive it.
  fields.body.assign(body.begin(), body.end());
  fields.notify = message.GetUint64(kNotify);
  return fields;
}

HelperMessage EncodeReleaseSharedData(const ReleaseSharedDataFields& fields) {
  HelperMessage message(kMsgReleaseSharedData, fields.instance_id);
  message.SetText(kReleaseName, kSharedNameWidth, fields.segment_name);
  return message;
}

std::optional<ReleaseSharedDataFields> DecodeReleaseSharedData(const HelperMessage& message) {
  if (!IsKind(message, kMsgReleaseSharedData)) return std::nullopt;
  auto name = message.GetText(kReleaseName, kSharedNameWidth);
  // An empty name passes this test, since a zero-filled field is a terminated text.
  if (!name) return std::nullopt;
  return ReleaseSharedDataFields{message.instance_id(), std::move(*name)};
}

HelperMessage EncodeOpenUrl(const OpenUrlFields& fields) {
  using namespace open_url;
  HelperMessage message(kMsgOpenUrl, fields.instance_id);
  message.SetText(kUrl, kUrlWidth, fields.url);
  message.SetBool(kNewWindow, fields.new_window);
  message.SetBool(kNewWindowAlso, fields.new_window_also);
  return message;
}

std::optional<OpenUrlFields> DecodeOpenUrl(const HelperMessage& message) {
  using namespace open_url;
  if (!IsKind(message, kMsgOpenUrl)) return std::nullopt;
  auto url = message.GetText(kUrl, kUrlWidth);
  if (!url) return std::nullopt;
  // Each flag is one byte, and any value but 0 counts as set.
  return OpenUrlFields{message.instance_id(), std::move(*url), message.GetBool(kNewWindow),
                       message.GetBool(kNewWindowAlso)};
}

HelperMessage EncodeStreamFinished(int32_t stream_id) {
  // As with stream end, the head id is 0 and the stream id in the body identifies the subject.
  HelperMessage message(kMsgStreamFinished, 0);
  message.SetInt32(kFinishedStreamId, stream_id);
  return message;
}

std::optional<int32_t> DecodeStreamFinished(const HelperMessage& message) {
  if (!IsKind(message, kMsgStreamFinished)) return std::nullopt;
  // Any int32 is returned, negative ones included; whether such a stream exists is for the caller
  // to find out.
  return message.GetInt32(kFinishedStreamId);
}

// Judges the body alone. Whether the kind may come from this sender is DirectionOf's question, and
// whether its instance must be known is IsAboutKnownInstance's. Texts and bodies are copied during
// the test, so decoding afterwards does that work a second time.
bool IsWellFormed(const HelperMessage& message) {
  switch (message.kind()) {
    case kMsgShutdown:
    case kMsgDestroyInstance:
    case kMsgHelperExiting:
    case kMsgInstanceReady:
    case kMsgInstanceFailed:
    case kMsgPing:
    case kMsgPong:
    case kMsgQuit:
      // No fields are read for these kinds, so stray bytes after the head do not make them
      // malformed.
      return true;
    case kMsgCreateInstance:
      return DecodeCreateInstance(message).has_value();
    case kMsgStreamStart:
      return DecodeStreamStart(message).has_value();
    case kMsgStreamEnd:
      return DecodeStreamEnd(message).has_value();
    case kMsgInstanceEvent:
      return DecodeInstanceEvent(message).has_value();
    case kMsgSetInstanceValue:
      return DecodeSetInstanceValue(message).has_value();
    case kMsgSetUserAgent:
      return DecodeSetUserAgent(message).has_value();
    case kMsgInstanceCreated:
    case kMsgInstanceDestroyed:
      return DecodeInstanceResult(message).has_value();
    case kMsgUrlRequest:
      return DecodeUrlRequest(message).has_value();
    case kMsgReleaseSharedData:
      return DecodeReleaseSharedData(message).has_value();
    case kMsgOpenUrl:
      return DecodeOpenUrl(message).has_value();
    case kMsgStreamFinished:
      return DecodeStreamFinished(message).has_value();
    default:
      // A new kind is rejected until it gets a case here, even if it already has an encoder and a
      // decoder.
      return false;
  }
}

// Splits at a single '#': "a.swf#x=1" gives "a.swf" and "x=1", and "a.swf#" gives "a.swf" and an
// empty but present second part. Without a '#' the whole URL comes back with no second part.
MovieUrlParts SplitMovieUrl(std::string_view url) {
  const size_t first = url.find('#');
  if (first == std::string_view::npos) return {std::string(url), std::nullopt};
  // With two or more marks, everything from the first on is dropped: "a.swf#x#y" gives "a.swf" and
  // no second part.
  if (url.find('#', first + 1) != std::string_view::npos)
    return {std::string(url.substr(0, first)), std::nullopt};
  return {std::string(url.substr(0, first)), std::string(url.substr(first + 1))};
}

}  // namespace tesselo
