/*
 * Carries one request from its XML envelope to its parsed reply. Send builds the address, checks
 * it, wraps the payload, signs the body, optionally compresses it and starts the platform request;
 * a step that fails goes through Abandon, so the caller hears of it as a posted failure. The reply
 * is parsed on the first GetData or GetErrors call and kept. The correlation counter and the live
 * count are shared by all requests.
 */
#include <atomic>
#include <ctime>

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/content_feed.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/digest.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/gzip.h"
#include "core/foundation/locale.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/foundation/xml_writer.h"
#include "core/service/fargrove_config.h"
#include "core/store/login_manager.h"
#include "core/store/ts_server_api.h"

namespace tesselo {

namespace {

// Read, then advanced, by every envelope; main thread only.
uint64_t g_correlationCounter = 1000;
std::atomic<int> g_liveRequests{0};

}  // namespace

TSServerRequest::TSServerRequest(const string16& type, const string16& method)
    : type_(type), method_(method) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ++g_liveRequests;
}

TSServerRequest::~TSServerRequest() {
  --g_liveRequests;
  // Gives up this object's hold on the platform request, which was taken in Send.
  if (platformRequest_) platformRequest_->Release();
}

uint64_t TSServerRequest::PeekCorrelationCounter() { return g_correlationCounter; }

int TSServerRequest::LiveCount() { return g_liveRequests.load(); }

string16 TSServerRequest::MakeTimestamp() {
  return UInt64ToString(static_cast<uint64_t>(std::time(nullptr)));
}

string16 TSServerRequest::GetLocale() { return DetectLocale(); }

string16 TSServerRequest::BuildEnvelope(const string16& data) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  XmlWriter writer(true, 0);
  writer.WriteDeclaration();
  writer.OpenTag("Request");
  writer.WriteElement("Version", u"1.0.0");
  writer.WriteElement("Type", type_);
  writer.WriteElement("Method", method_);
  // Taken, then advanced: the first envelope carries 1000 and the next 1001. A request abandoned
  // after this point has used up its number, so numbers sent can have gaps.
  writer.WriteUInt64Element("CorrelationId", g_correlationCounter++);
  writer.WriteElement("Timestamp", MakeTimestamp());
  writer.WriteElement("Locale", GetLocale());
  if (data.empty()) {
    writer.WriteElement("Data", data);
  } else {
    writer.OpenTag("Data");
    // The payload is already XML and goes in as it is, between the tags.
    writer.WriteText(data);
    writer.CloseTag();
  }
  writer.CloseTag();
  return writer.GetText();
}

bool TSServerRequest::NeedsSignature() const {
  // These three run before the session has keys to sign with. Reauthenticate, Logout, Merge and
  // the object requests are signed.
  return !(type_ == u"Auth" &&
           (method_ == u"Create" || method_ == u"Challenge" || method_ == u"Authenticate"));
}

bool TSServerRequest::AddSessionSignature(HttpRequest* request, const std::string& body) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const LoginStore& login = LoginManager::Instance()->login();
  if (!request || !LoginManager::IsUsableKey(login.sessionKey_) ||
      !LoginManager::IsUsableKey(login.secretKey_)) {
    return false;
  }
  string16 url;
  // The address is read back from the request itself, so the check covers the one the headers will
  // go to.
  if (!request->GetUrl(&url) || !IsTrustedUrl(url, false)) return false;
  return request->SetRequestHeader(u"Session", login.sessionKey_) &&
         request->SetRequestHeader(u"Signature", HmacSha256Hex(login.secretKey_, body));
}

bool TSServerRequest::AddAnonSignature(const std::string& body) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // True means nothing stands in the way, not that a header was added. A Merge with no kept secret
  // goes out without it; a kept but unusable secret fails the request.
  if (type_ != u"Auth" || method_ != u"Merge") return true;
  const string16& secret = LoginManager::Instance()->anonymous_login().secretKey_;
  if (secret.empty()) return true;
  return LoginManager::IsUsableKey(secret) &&
         platformRequest_->SetRequestHeader(u"AnonSignature", HmacSha256Hex(secret, body));
}

void TSServerRequest::Abandon() {
  TSServerApi::TSServerListener* listener = listener_;
  listener_ = nullptr;
  // The platform request must not call a listener that is gone.
  if (platformRequest_) platformRequest_->SetListener(nullptr);
  // Last, as the listener deletes itself and drops its hold on this request; no member may be
  // touched afterwards.
  listener->Abandon();
}

void TSServerRequest::Send(const string16& data) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A request is sent once: after a start platformRequest_ is set, and after Abandon listener_ is
  // null, so a second call does nothing.
  if (platformRequest_ || !listener_ || type_.empty() || method_.empty()) return;
  const string16 base =
      FargroveConfig::Instance()->GetServiceUrl(type_ == u"Auth" ? kServiceLogin : kServiceSharing);
  // Gives the base followed by, say, "Messages/Send/". No slash is put in before the type, so the
  // base has to end in one.
  const string16 url = base + type_ + u"/" + method_ + u"/";
  // The base addresses come from downloaded configuration: the session's
  // keys and the login conversation go only to the vendor's own hosts.
  if (base.empty() || !IsTrustedUrl(url, false)) return Abandon();
  platformRequest_ = HttpRequest::Create(u"POST", url);
  if (!platformRequest_) return Abandon();
  // Attached before the start, so that no state change is missed.
  platformRequest_->SetListener(listener_);
  // Built once, since a second envelope would have another number. Both signatures cover these
  // UTF-8 bytes before any compression.
  std::string body = Utf16ToUtf8(BuildEnvelope(data));
  if (NeedsSignature() && !AddSessionSignature(platformRequest_, body)) return Abandon();
  if (!AddAnonSignature(body)) return Abandon();
  if (!platformRequest_->SetRequestHeader(u"Content-Type", u"application/x-www-form-urlencoded")) {
    return Abandon();
  }
  // Off unless configured. The body is swapped only after the header is accepted, so header and
  // content agree.
  if (ConfigSettings::Instance()->GetBool(u"TSServerRequest", u"Gzip", false)) {
    std::string compressed;
    GzipString(body, &compressed);
    if (compressed.empty() || !platformRequest_->SetRequestHeader(u"Content-Encoding", u"gzip")) {
      return Abandon();
    }
    body.swap(compressed);
  }
  if (!platformRequest_->StartWithData(body.data(), static_cast<uint32_t>(body.size()))) {
    return Abandon();
  }
}

void TSServerRequest::ReadReply() {
  if (replyRead_) return;
  // Set before the checks, so a failed read is not tried again. Asking for data before the request
  // is done would therefore leave the reply unread for good.
  replyRead_ = true;
  if (!platformRequest_ || platformRequest_->GetState() != HttpRequest::kStateDone) return;
  const std::vector<char>* buffer = platformRequest_->GetResponseBuffer();
  // An oversized reply is no usable reply: it is not parsed at all.
  if (!buffer || buffer->empty() || buffer->size() > kMaxReplyBytes) return;
  DomDocumentPtr document = DomDocument::ParseXml(reinterpret_cast<const uint8_t*>(buffer->data()),
                                                  buffer->size(), string16(), 0);
  DomNodePtr root = document ? document->GetDocumentElement() : nullptr;
  if (!root) return;
  if (DomNodePtr id = FindChildElementByName(root, u"CorrelationId")) {
    correlationId_ = StringToUInt64(GetNodeText(id));
  }
  errors_ = FindChildElementByName(root, u"Errors");
  // Even an empty Errors element keeps Data from being read.
  if (!errors_) data_ = FindChildElementByName(root, u"Data");
}

const DomNodePtr& TSServerRequest::GetData() {
  // The first caller does the parsing; for a List reply that is DispatchReply on the worker.
  ReadReply();
  return data_;
}

const DomNodePtr& TSServerRequest::GetErrors() {
  ReadReply();
  return errors_;
}

}  // namespace tesselo
