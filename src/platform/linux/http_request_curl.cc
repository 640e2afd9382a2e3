/*
 * Runs one HTTP, HTTPS or local file request on the shared curl network thread and reports its
 * progress to a listener on the main thread. Create checks the method and URL, Send fixes the
 * deadline, and BeginTransfer builds a spec from the current method, URL, headers and body. The
 * transfer then calls back with a start, data, a redirect or its end; a followed redirect rewrites
 * those same members and calls BeginTransfer again. Body bytes gather in body_, to be taken in
 * pieces or read whole. The members have no lock, hence the main-thread checks.
 */
#include "platform/linux/http_request_curl.h"

#include <algorithm>

#include "core/foundation/config_settings.h"
#include "core/foundation/parsed_url.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/url_escape.h"
#include "core/foundation/utf.h"
#include "core/foundation/utf_lossy.h"

// States of a request: 0 created (started_ once sent) -> 1 response started
// -> 2 on each body chunk -> 3 ended. A redirect hop replaces the transfer
// without a state change. Invariants:
// - After cancelled_ is set no listener call is made and no transfer runs,
//   except the one state-3 call that ends a refused redirect.
// - A failure before any response still goes 1 then 3, so every listener
//   sees the same order; failed_ makes GetStatusCode answer false.
// - The object is deleted only by the task Release posts.

namespace tesselo {

namespace {

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // The punctuation that HTTP allows in a token, which is the form of both methods and header
  // names.
  for (const char* p = "!#$%&'*+-.^_`|~"; *p; ++p) {
    if (c == *p) return true;
  }
  return false;
}

bool IsToken(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

// Header values may not break the request's framing.
bool IsHeaderValue(const std::string& text) {
  // The explicit length 3 keeps the zero byte in the search set; built from the bare literal, the
  // string would stop before it.
  return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// Folds only A to Z, so the result does not depend on the process locale.
bool EqualsIgnoreCaseAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

string16 LowerScheme(const string16& url) {
  string16 scheme = ParsedUrl(url).scheme;
  for (char16& unit : scheme) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16>(unit - u'A' + u'a');
  }
  return scheme;
}

// The local path of a file URL: "file:/p", "file:///p" or
// "file://localhost/p", percent-escapes decoded. Empty when the URL names
// another host or the path is not absolute or holds a zero byte.
std::string FilePathFromUrl(const string16& url) {
  const ParsedUrl parsed(url);
  if ((parsed.parts & ParsedUrl::kAuthority) && !parsed.authority.empty()) {
    string16 host = parsed.authority;
    for (char16& unit : host) {
      if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16>(unit - u'A' + u'a');
    }
    if (host != u"localhost") return std::string();
  }
  std::string path;
  if (!ConvertUtf16ToUtf8(parsed.path, &path)) return std::string();
  path = UrlUnescape(path);
  // Tested after decoding, because "%00" becomes a zero byte only then and would cut the path
  // short as a C string.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return std::string();
  return path;
}

// Header bytes as text: UTF-8 when they are, else one unit per byte.
string16 HeaderText(const std::string& bytes) {
  string16 text;
  if (ConvertUtf8ToUtf16(bytes, &text)) return text;
  text.clear();
  // The cast keeps bytes from 0x80 up from being sign-extended: a lone 0xE9 becomes U+00E9, not
  // U+FFE9.
  for (const char c : bytes) text.push_back(static_cast<unsigned char>(c));
  return text;
}

}  // namespace

HttpRequest* HttpRequestCurl::Create(const string16& method, const string16& url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::string method_text;
  // The token test also keeps blanks and line breaks out of the request line. Methods are then
  // upper-cased, since later code compares them with "POST", "PUT" and "HEAD" exactly.
  if (!ConvertUtf16ToUtf8(method, &method_text) || !IsToken(method_text)) return nullptr;
  for (char& c : method_text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const string16 scheme = LowerScheme(url);
  if (scheme == u"file") {
    const std::string path = FilePathFromUrl(url);
    if (path.empty()) return nullptr;
    return new HttpRequestCurl(method_text, url, true, path);
  }
  if (scheme != u"http" && scheme != u"https") return nullptr;
  std::string utf8;
  if (!ConvertUtf16ToUtf8(url, &utf8)) return nullptr;
  for (const char c : utf8) {
    // Blanks and control characters are refused, not escaped. The cast lets the bytes of non-ASCII
    // characters through, which would be negative where char is signed.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return nullptr;
  }
  return new HttpRequestCurl(method_text, url, false, std::string());
}

HttpRequestCurl::HttpRequestCurl(const std::string& method, const string16& url, bool is_file,
                                 const std::string& file_path)
    : method_(method), url_(url), isFile_(is_file), filePath_(file_path), currentUrl_(url) {
  const ConfigSettings* settings = ConfigSettings::Instance();
  // A zero or negative setting is raised to 1 before the cast, which would turn a negative into a
  // huge limit. The default 64 << 20 is 67108864 bytes.
  maxResponseBytes_ =
      static_cast<uint64_t>(std::max(1, settings->GetInt(u"Http", u"MaxResponseBytes", 64 << 20)));
  connectTimeoutMs_ = 1000L * std::max(1, settings->GetInt(u"Http", u"ConnectTimeoutSeconds", 30));
  idleTimeoutSeconds_ = std::max(1, settings->GetInt(u"Http", u"IdleTimeoutSeconds", 60));
  totalTimeoutMs_ = 1000L * std::max(1, settings->GetInt(u"Http", u"TotalTimeoutSeconds", 300));
}

HttpRequestCurl::~HttpRequestCurl() { StopTransfer(); }

void HttpRequestCurl::SetLimits(uint64_t max_response_bytes, long connect_timeout_ms,
                                long idle_timeout_seconds, long total_timeout_ms) {
  // The limits are read when a transfer begins, so set them before the request is sent. The total
  // time is turned into a deadline in Send, and a later change to it has no effect.
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  maxResponseBytes_ = max_response_bytes;
  connectTimeoutMs_ = connect_timeout_ms;
  idleTimeoutSeconds_ = idle_timeout_seconds;
  totalTimeoutMs_ = total_timeout_ms;
}

void HttpRequestCurl::Release() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The listener is dropped first, so nothing that follows can reach it. Deletion waits for a
  // queued task because a listener may call Release from inside a notification, and the code that
  // made the call still reads members such as cancelled_ afterwards.
  SetListener(nullptr);
  if (started_ && state_ != kStateDone && !cancelled_) Cancel();
  ThreadQueue::Main()->Post([this] { delete this; });
}

bool HttpRequestCurl::SetRequestHeader(const string16& name, const string16& value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A file request has no headers to send, so they are accepted and ignored, even after the start.
  if (isFile_) return true;
  if (started_) return false;
  std::string name_text, value_text;
  if (!ConvertUtf16ToUtf8(name, &name_text) || !ConvertUtf16ToUtf8(value, &value_text)) {
    return false;
  }
  if (!IsToken(name_text) || !IsHeaderValue(value_text)) return false;
  SetHeaderLine(name_text, value_text);
  return true;
}

void HttpRequestCurl::SetHeaderLine(const std::string& name, const std::string& value) {
  // A name is kept once, whatever its case: setting "accept" after "Accept" replaces the value and
  // keeps the first spelling.
  for (auto& header : requestHeaders_) {
    if (EqualsIgnoreCaseAscii(header.first, name)) {
      header.second = value;
      return;
    }
  }
  requestHeaders_.emplace_back(name, value);
}

bool HttpRequestCurl::Start() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // POST and PUT count as having a body even when it is empty, so BeginTransfer still gives them a
  // Content-Type.
  if (method_ == "POST" || method_ == "PUT") return Send(true, std::string());
  return Send(false, std::string());
}

bool HttpRequestCurl::StartWithData(const void* data, uint32_t length) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (started_ || !data || (method_ != "POST" && method_ != "PUT")) return false;
  return Send(true, std::string(static_cast<const char*>(data), length));
}

bool HttpRequestCurl::Send(bool has_body, std::string body) {
  // A request is sent at most once, and one cancelled before its start can never be sent.
  if (started_ || cancelled_) return false;
  started_ = true;
  deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalTimeoutMs_);
  hasBody_ = has_body;
  upload_ = std::move(body);
  BeginTransfer();
  return true;
}

void HttpRequestCurl::BeginTransfer() {
  CurlTransferSpec spec;
  spec.isFile = isFile_;
  if (isFile_) {
    spec.url = filePath_;
  } else {
    spec.url = Utf16ToUtf8(currentUrl_);
  }
  spec.method = method_;
  spec.hasBody = hasBody_ && !isFile_;
  // Copied, not moved: a redirect that keeps the method, such as 307, sends the same body again.
  spec.body = upload_;
  bool has_content_type = false;
  for (const auto& [name, value] : requestHeaders_) {
    // An empty Content-Type value counts as none, so the default line below is still added.
    if (EqualsIgnoreCaseAscii(name, "Content-Type") && !value.empty()) has_content_type = true;
    spec.headerLines.push_back(name + ": " + value);
  }
  if (spec.hasBody && !has_content_type) spec.headerLines.push_back("Content-Type: text/plain");
  spec.connectTimeoutMs = connectTimeoutMs_;
  spec.idleTimeoutSeconds = idleTimeoutSeconds_;
  // One deadline for the request: each redirect hop gets what is left of it.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline_ - std::chrono::steady_clock::now());
  // At least 1 ms, so a deadline that has already passed never yields a zero or negative limit.
  // With a total of 300 s and a redirect after 20 s, the next hop gets about 280 s.
  spec.totalTimeoutMs = std::max<long>(1, static_cast<long>(left.count()));
  spec.maxBodyBytes = maxResponseBytes_;
  transfer_ = CurlNetworkThread::Instance()->Start(std::move(spec), this);
}

void HttpRequestCurl::StopTransfer() {
  if (!transfer_) return;
  CurlNetworkThread::Instance()->Cancel(transfer_);
  transfer_.reset();
}

void HttpRequestCurl::Cancel() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Set before the transfer is stopped, so that a callback still on its way returns at its first
  // check. No listener call is made here.
  cancelled_ = true;
  StopTransfer();
}

void HttpRequestCurl::OnTransferStarted(long status, HeaderList headers, int64_t content_length) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (cancelled_) return;
  body_ = std::make_unique<std::vector<char>>();
  taken_ = 0;
  httpStatus_ = status;
  responseHeaders_ = std::move(headers);
  // 0xFFFFFFFF is kept free as the mark for an unknown length, which GetStatusCode tests. A
  // negative length fails the first test, so the cast only sees real sizes.
  if (content_length >= 0 && static_cast<uint64_t>(content_length) < 0xFFFFFFFFu) {
    expectedLength_ = static_cast<uint32_t>(content_length);
    // The announced length is the peer's word: reserve no more than the bound.
    body_->reserve(std::min<uint64_t>(expectedLength_, maxResponseBytes_));
  }
  state_ = kStateStarted;
  NotifyStateChanged();
}

void HttpRequestCurl::OnTransferData(std::string bytes) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (cancelled_) return;
  state_ = kStateReceiving;
  NotifyStateChanged();
  // The listener may have cancelled during the state call, so the flag is read again before the
  // bytes are stored. They are in the buffer by the time NotifyDataReceived runs.
  if (cancelled_ || !body_ || bytes.empty()) return;
  body_->insert(body_->end(), bytes.begin(), bytes.end());
  NotifyDataReceived();
}

void HttpRequestCurl::OnTransferRedirect(long status, std::string location) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (cancelled_) return;
  // The old hop is dropped before anything else, since transfer_ holds a single transfer and
  // BeginTransfer overwrites it.
  StopTransfer();
  string16 target;
  if (!ConvertUtf8ToUtf16(location, &target) || ++redirectCount_ > kMaxRedirects) {
    Finish(false);
    return;
  }
  target = ResolveUrl(currentUrl_, target);
  const string16 scheme = LowerScheme(target);
  // Checked again for each hop, so a server cannot redirect the request to a local file.
  if (scheme != u"http" && scheme != u"https") {
    Finish(false);
    return;
  }
  if (HttpRequest::IsRedirectVetoed(target)) {
    // A refused redirect ends the request cancelled, so every getter answers
    // false; the listener still hears that it ended once, or whoever waits on
    // it (a document loader, a bitmap's fetch slot) would wait forever.
    cancelled_ = true;
    state_ = kStateDone;
    NotifyStateChanged();
    return;
  }
  redirected_ = true;
  currentUrl_ = target;
  // 303 turns everything but HEAD into GET; 301 and 302 do so only for POST. A PUT answered with
  // 302 is therefore repeated as PUT with its body, while a POST becomes a GET and loses its body
  // and Content-Type.
  if ((status == 303 && method_ != "HEAD") ||
      ((status == 301 || status == 302) && method_ == "POST")) {
    method_ = "GET";
    hasBody_ = false;
    upload_.clear();
    requestHeaders_.erase(std::remove_if(requestHeaders_.begin(), requestHeaders_.end(),
                                         [](const auto& h) {
                                           return EqualsIgnoreCaseAscii(h.first, "Content-Type");
                                         }),
                          requestHeaders_.end());
  }
  // The client headers belong to the hop's own host.
  requestHeaders_.erase(std::remove_if(requestHeaders_.begin(), requestHeaders_.end(),
                                       [](const auto& h) {
                                         return h.first.size() >= 11 &&
                                                EqualsIgnoreCaseAscii(h.first.substr(0, 11),
                                                                      "X-Vistrama-");
                                       }),
                        requestHeaders_.end());
  // Asked for anew with the target URL, after those of the previous hop were removed above.
  if (product_headers()) {
    for (const auto& [name, value] : HttpRequest::GetProductHeaders(target)) {
      SetHeaderLine(Utf16ToUtf8(name), Utf16ToUtf8(value));
    }
  }
  BeginTransfer();
}

void HttpRequestCurl::OnTransferDone(bool ok, std::string error) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (cancelled_) return;
  // The transfer has ended by itself, so the handle is dropped without a Cancel.
  transfer_.reset();
  Finish(ok);
}

void HttpRequestCurl::Finish(bool ok) {
  // Set before any notification, so GetStatusCode already answers false when the listener hears of
  // state 1.
  if (!ok) failed_ = true;
  if (state_ == 0) {
    body_ = std::make_unique<std::vector<char>>();
    state_ = kStateStarted;
    NotifyStateChanged();
    // The listener may cancel or release the request during the state 1 call; it must then not
    // hear of state 3.
    if (cancelled_) return;
  }
  state_ = kStateDone;
  NotifyStateChanged();
}

uint32_t HttpRequestCurl::GetReceivedLength() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Counts bytes already taken as well as those still held: 10 taken and 5 waiting give 15. Capped
  // at the largest 32-bit value.
  return body_ ? static_cast<uint32_t>(std::min<uint64_t>(taken_ + body_->size(), 0xFFFFFFFFu)) : 0;
}

bool HttpRequestCurl::TakeReceivedBytes(std::vector<char>* bytes) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!body_ || cancelled_) return false;
  bytes->clear();
  // The swap hands the bytes over without a copy and leaves body_ empty but not null, so later
  // chunks can still be appended.
  bytes->swap(*body_);
  taken_ += bytes->size();
  return true;
}

bool HttpRequestCurl::GetStatusCode(uint32_t* status) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  *status = 0;
  if (!CanReadResponse() || failed_) return false;
  if (isFile_) {
    // A file has no status of its own: 200 is reported only once all of its announced bytes have
    // arrived, so it stays false while the read is under way.
    if (expectedLength_ == 0xFFFFFFFF || GetReceivedLength() != expectedLength_) return false;
    *status = 200;
    return true;
  }
  if (httpStatus_ <= 0) return false;
  *status = static_cast<uint32_t>(httpStatus_);
  return true;
}

bool HttpRequestCurl::GetResponseHeaders(string16* headers) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!CanReadResponse() || isFile_) return false;
  headers->clear();
  for (const auto& [name, value] : responseHeaders_) {
    // Headers without a value are left out. The list ends with a blank line, as a raw header block
    // does.
    if (value.empty()) continue;
    *headers += HeaderText(name) + u": " + HeaderText(value) + u"\r\n";
  }
  *headers += u"\r\n";
  return true;
}

bool HttpRequestCurl::GetResponseHeader(const string16& name, string16* value) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!CanReadResponse() || isFile_) return false;
  value->clear();
  const std::string wanted = Utf16ToUtf8(name);
  for (const auto& header : responseHeaders_) {
    if (!EqualsIgnoreCaseAscii(header.first, wanted)) continue;
    // Repeated headers join into one value: "a" and "b" give "a, b". A name that is not present
    // still answers true, with an empty value.
    if (!value->empty()) *value += u", ";
    *value += HeaderText(header.second);
  }
  return true;
}

bool HttpRequestCurl::GetResponseText(string16* text) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!CanReadResponse()) return false;
  *text = body_ ? Utf8ToUtf16Lossy(body_->data(), body_->size()) : string16();
  return true;
}

bool HttpRequestCurl::GetResponseBody(std::vector<char>* body) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Only bytes that TakeReceivedBytes has not already removed are copied.
  if (!CanReadResponse() || !body_) return false;
  *body = *body_;
  return true;
}

std::unique_ptr<std::vector<char>> HttpRequestCurl::TakeResponseBody() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Only at the end, because the move leaves body_ null: from then on GetReceivedLength answers 0
  // and GetResponseBody false.
  if (state_ != kStateDone || cancelled_) return nullptr;
  return std::move(body_);
}

bool HttpRequestCurl::GetUrl(string16* url) const {
  // The URL as given to Create, available in every state; GetFinalUrl answers the one reached
  // after redirects.
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  *url = url_;
  return true;
}

bool HttpRequestCurl::GetFinalUrl(string16* url) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!CanReadResponse()) return false;
  *url = redirected_ ? currentUrl_ : url_;
  return true;
}

}  // namespace tesselo
