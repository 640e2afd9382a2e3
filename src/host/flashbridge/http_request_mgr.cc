/*
 * Carries out HTTP requests for the helper's instances and relays the answers through shared
 * memory. StartRequest checks a request and files it in entries_ under its id; the request's
 * callbacks then lead to Open, which sets up the header segment and the data channel and announces
 * the stream, to Pump, which queues body bytes, and to Finish, which ends the stream. Messages to
 * the helper leave through the link. An entry outlives Finish and holds its shared memory until a
 * Remove method drops it. Main thread.
 */
#include "host/flashbridge/http_request_mgr.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/foundation/raw_http_response.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "host/flashbridge/ipc/helper_message_fields.h"
#include "host/flashbridge/ipc/ipc_names.h"

namespace tesselo {
namespace {

std::string LowerAscii(std::string text) {
  // Through unsigned char, because tolower is undefined for the negative values that bytes above
  // 127 have where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool HasControlBreak(const std::string& text) {
  // The explicit length 3 keeps the NUL in the set; a plain C string would end before it.
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool IsHttpUrl(const std::string& url) {
  const std::string lower = LowerAscii(url.substr(0, 8));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// The header block of a POST ends at its first blank line; none, or a NUL
// before it, and the block does not parse.
bool HasHeaderBlock(const std::vector<uint8_t>& data) {
  const std::string text(data.begin(), data.end());
  size_t end = text.find("\r\n\r\n");
  if (end == std::string::npos) end = text.find("\r\n\n");
  if (end == std::string::npos) return false;
  // A NUL after the blank line belongs to the body, which may be binary. In "A: 1\r\n\r\n" the
  // block ends at 4, so a NUL at 2 refuses it and one at 9 does not.
  return text.find('\0') == std::string::npos || text.find('\0') > end;
}

}  // namespace

HttpRequestMgr* HttpRequestMgr::Instance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Made at the first call and never deleted, so the pointer given to the bridge stays good to the
  // end of the process.
  static HttpRequestMgr* relay = [] {
    PluginBridge* bridge = PluginBridge::Instance();
    Link link;
    link.send = [bridge](const HelperMessage& message) {
      // The message is captured by value, since the task may run after the caller's own is gone.
      bridge->PostTask([bridge, message] { bridge->SendMessage(message); });
    };
    link.session_text = [bridge] { return bridge->GetSessionText(); };
    auto* made = new HttpRequestMgr(std::move(link));
    bridge->SetHttpRelay(made);
    return made;
  }();
  return relay;
}

HttpRequestMgr::HttpRequestMgr(Link link) : link_(std::move(link)) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

HttpRequestMgr::~HttpRequestMgr() { RemoveAll(); }

// Names are compared without regard to case: "Cookie" and "Proxy-Authorization" are dropped,
// "Content-Type" passes. Dropping "connection" also keeps a movie from replacing the "close" that
// StartRequest sets.
bool HttpRequestMgr::IsRelayableHeader(const std::string& name) {
  static const char* const kDropped[] = {"cookie",     "host",           "authorization",
                                         "referer",    "content-length", "transfer-encoding",
                                         "connection", "expect"};
  const std::string lower = LowerAscii(name);
  if (lower.empty()) return false;
  for (const char* dropped : kDropped) {
    if (lower == dropped) return false;
  }
  return lower.rfind("x-vistrama-", 0) != 0 && lower.rfind("proxy-", 0) != 0;
}

// Answers with a stream start of status 400 under the request's own id. No entry is made, and no
// end message follows.
void HttpRequestMgr::RefuseRequest(int32_t instance_id, int32_t request_id, const std::string& url,
                                   uint64_t notify) {
  StreamStartFields fields;
  fields.instance_id = instance_id;
  fields.status = 400;
  fields.stream_id = request_id;
  fields.notify = notify;
  fields.url = url;
  link_.send(EncodeStreamStart(fields));
}

void HttpRequestMgr::StartRequest(int32_t instance_id, int32_t request_id, int32_t method,
                                  const std::string& url, std::vector<uint8_t> body,
                                  uint64_t notify) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A live id is refused without touching its entry.
  if (entries_.count(request_id) != 0 || !IsHttpUrl(url)) {
    RefuseRequest(instance_id, request_id, url, notify);
    return;
  }
  RawHttpResponse block;
  const bool post = method == HttpRequest::kPost;
  if (post) {
    // A POST's bytes carry their own headers before the body. For other methods `body` is ignored.
    if (!HasHeaderBlock(body)) {
      RefuseRequest(instance_id, request_id, url, notify);
      return;
    }
    ParseRawHttpResponse(body, &block);
    for (const auto& [name, value] : block.headers) {
      // A line break or NUL inside a field could split it into further headers, so one such field
      // refuses the whole request, even if its name would have been dropped later.
      if (HasControlBreak(name) || HasControlBreak(value)) {
        RefuseRequest(instance_id, request_id, url, notify);
        return;
      }
    }
  }
  HttpRequest::CreateOptions options;
  // The plug-in's requests go to whatever host its movie names: the
  // installation's client headers stay with the engine's own requests.
  options.product_headers = false;
  HttpRequest* request =
      HttpRequest::Create(HttpRequest::GetMethodName(method), Utf8ToUtf16(url), options);
  if (request == nullptr) {
    RefuseRequest(instance_id, request_id, url, notify);
    return;
  }
  Entry& entry = entries_[request_id];
  entry.request = request;
  // On the heap, so the address given to the request as user data holds until the entry is
  // removed.
  entry.record = std::make_unique<Record>(Record{instance_id, request_id, notify});
  request->SetUserData(entry.record.get());
  request->SetRequestHeader(u"Connection", u"close");
  // The entry, user data and listener are in place before the start, so that even a callback
  // during it finds its entry.
  request->SetListener(this);
  bool started = false;
  if (post) {
    for (const auto& [name, value] : block.headers) {
      if (IsRelayableHeader(name)) request->SetRequestHeader(Utf8ToUtf16(name), Utf8ToUtf16(value));
    }
    // An empty vector may give a null pointer; this gives StartWithData a real address with length
    // 0.
    static const uint8_t kNone = 0;
    started = request->StartWithData(block.body.empty() ? &kNone : block.body.data(),
                                     static_cast<uint32_t>(block.body.size()));
  } else {
    started = request->Start();
  }
  if (!started) {
    // Looked up again by id, not through `entry`, and RemoveEntry accepts a missing one, so an
    // entry already gone does no harm here.
    RemoveEntry(entries_.find(request_id));
    RefuseRequest(instance_id, request_id, url, notify);
  }
}

// Maps a callback's request back to its entry. The pointer comparison rejects a request whose id
// now belongs to another; null tells the callbacks to do nothing.
HttpRequestMgr::Entry* HttpRequestMgr::Find(HttpRequest* request) {
  const auto* record = static_cast<const Record*>(request->GetUserData());
  if (record == nullptr) return nullptr;
  const auto found = entries_.find(record->request_id);
  if (found == entries_.end() || found->second.request != request) return nullptr;
  return &found->second;
}

void HttpRequestMgr::OnHttpRequestDataReceived(HttpRequest* request) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Entry* entry = Find(request);
  if (entry == nullptr) return;
  uint32_t status = 0;
  request->GetStatusCode(&status);
  // Bodies of error answers (400 and up) are not relayed; the helper gets their status and
  // headers.
  if (status > 399) return;
  Pump(*entry);
}

void HttpRequestMgr::OnHttpRequestStateChanged(HttpRequest* request) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Entry* entry = Find(request);
  if (entry == nullptr) return;
  switch (request->GetState()) {
    case HttpRequest::kStateReceiving:
      if (!entry->opened) Open(*entry);
      break;
    case HttpRequest::kStateDone:
      // A request can finish without having been seen receiving; opening it here keeps the start
      // message ahead of the end.
      if (!entry->opened) Open(*entry);
      Finish(*entry);
      break;
    default:
      break;
  }
}

void HttpRequestMgr::Open(Entry& entry) {
  // Set before anything can fail, so a failed set-up is not tried again. The entry then has no
  // channel, Pump does nothing, and Finish still reports the end.
  entry.opened = true;
  HttpRequest* request = entry.request;
  const Record& record = *entry.record;
  const std::string session = link_.session_text();
  string16 header_text16;
  request->GetResponseHeaders(&header_text16);
  const std::string header_text = Utf16ToUtf8(header_text16);

  // The four names come from the session and the request id, which is why two live requests may
  // not share an id.
  const auto info_segment =
      InstanceObjectName(InstanceObject::kSharedSegmentHttpInfo, session, record.request_id);
  const auto info_object =
      InstanceObjectName(InstanceObject::kSharedBufferHttpInfo, session, record.request_id);
  const auto data_segment =
      InstanceObjectName(InstanceObject::kSharedSegmentHttpData, session, record.request_id);
  const auto data_object =
      InstanceObjectName(InstanceObject::kSharedBufferHttpData, session, record.request_id);
  if (!info_segment || !info_object || !data_segment || !data_object) return;

  auto headers = std::make_unique<DataSegment>(0, link_.registry);
  std::vector<uint8_t> payload(header_text.begin(), header_text.end());
  // The closing NUL is part of the segment's size: 200 bytes of header text make a segment of 201.
  payload.push_back(0);
  if (!headers->Create(info_segment->view(), info_object->view(), payload.size()) ||
      !headers->CopyIn(payload)) {
    headers->Release();
    return;
  }
  const uint32_t expected = request->GetExpectedLength();
  // The channel's total is a signed 32-bit number: 0xFFFFFFFF becomes 0, and 3,000,000,000 is held
  // at 2,147,483,647.
  const int32_t total =
      expected == 0xFFFFFFFFu ? 0 : static_cast<int32_t>(std::min<uint32_t>(expected, INT32_MAX));
  auto channel = std::make_unique<DataStream>(0, link_.registry);
  if (!channel->OpenForWriting(data_segment->view(), data_object->view(), kChannelCapacity,
                               total)) {
    channel->Destroy();
    headers->Release();
    return;
  }
  // Handed over once both exist, so an entry has either both objects or neither. The start message
  // goes out after that, when the helper can find them by name.
  entry.headers = std::move(headers);
  entry.channel = std::move(channel);

  uint32_t status = 0;
  request->GetStatusCode(&status);
  StreamStartFields fields;
  fields.instance_id = record.instance_id;
  fields.status = static_cast<int32_t>(status);
  fields.stream_id = record.request_id;
  fields.notify = record.notify;
  string16 final_url;
  request->GetFinalUrl(&final_url);
  // The record's fields cut longer texts at a character's start.
  fields.url = Utf16ToUtf8(final_url);
  string16 content_type;
  if (request->GetResponseHeader(u"Content-Type", &content_type)) {
    fields.content_type = Utf16ToUtf8(content_type);
  }
  link_.send(EncodeStreamStart(fields));
  // Bytes that came before the channel opened.
  if (status <= 399) Pump(entry);
}

void HttpRequestMgr::Pump(Entry& entry) {
  // Before Open the bytes stay in the request, untouched, and Open pumps them itself.
  if (!entry.channel) return;
  // Taken from the request, each byte is kept once: in the channel's queue
  // until the helper read it.
  std::vector<char> taken;
  std::span<const uint8_t> fresh;
  if (entry.request->TakeReceivedBytes(&taken)) {
    fresh = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(taken.data()), taken.size());
  } else {
    const std::vector<char>* buffer = entry.request->GetResponseBuffer();
    if (buffer == nullptr) return;
    // This path leaves the bytes in the request's buffer, so `relayed` marks where to go on: with
    // 1000 relayed and 1500 received, the 500 bytes from offset 1000 are queued.
    const size_t received = std::min<size_t>(entry.request->GetReceivedLength(), buffer->size());
    if (received <= static_cast<size_t>(entry.relayed)) return;
    fresh =
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(buffer->data()) + entry.relayed,
                                 received - static_cast<size_t>(entry.relayed));
  }
  if (fresh.empty()) return;
  // Keeps `relayed` from passing INT32_MAX; bytes beyond that are not queued.
  fresh =
      fresh.first(std::min<size_t>(fresh.size(), static_cast<size_t>(INT32_MAX - entry.relayed)));
  entry.channel->QueueWrite(DataStreamIOState::ForWrite(fresh, nullptr));
  entry.relayed += static_cast<int32_t>(fresh.size());
}

void HttpRequestMgr::Finish(Entry& entry) {
  // The stream end is sent once, however often the request reports that it is done.
  if (entry.done) return;
  entry.done = true;
  uint32_t status = 0;
  const bool answered = entry.request->GetStatusCode(&status);
  // Takes what is left before the end is queued, so the last bytes come ahead of it and count in
  // `total`.
  if (answered && status <= 399) Pump(entry);
  if (entry.channel) entry.channel->QueueEnd(DataStreamIOState::ForEnd(nullptr));
  StreamEndFields fields;
  // A transfer that failed has no status: 0, which the helper takes as a
  // failed stream.
  fields.status = answered ? static_cast<int32_t>(status) : 0;
  fields.stream_id = entry.record->request_id;
  fields.total = entry.relayed;
  link_.send(EncodeStreamEnd(fields));
}

void HttpRequestMgr::RemoveEntry(std::map<int32_t, Entry>::iterator entry) {
  if (entry == entries_.end()) return;
  Entry& value = entry->second;
  if (value.request != nullptr) {
    // Cleared before the release: the request may live on elsewhere, and a late callback would
    // otherwise follow a pointer to the record erased below.
    value.request->SetUserData(nullptr);
    value.request->Release();
  }
  if (value.channel) value.channel->Destroy();
  if (value.headers) value.headers->Release();
  entries_.erase(entry);
}

void HttpRequestMgr::Remove(int32_t request_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  RemoveEntry(entries_.find(request_id));
}

void HttpRequestMgr::RemoveForInstance(int32_t instance_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    // Taken before the removal, which invalidates the iterator of the erased entry but no other.
    const auto next = std::next(entry);
    if (entry->second.record->instance_id == instance_id) RemoveEntry(entry);
    entry = next;
  }
}

void HttpRequestMgr::RemoveAll() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  while (!entries_.empty()) RemoveEntry(entries_.begin());
}

}  // namespace tesselo
