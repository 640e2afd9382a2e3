/*
 * Builds requests through the installed factory and gives them the client headers, leaving the
 * transport to the factory's implementation. Create normalises the method, asks the factory for
 * the object, records whether client headers are wanted and sets them before the caller can start
 * the request. The redirect veto and the sources of the header values are process-wide and
 * replaceable from any thread, one held in an atomic, the other behind a mutex.
 */
#include "core/foundation/http_request.h"

#include <atomic>
#include <mutex>
#include <string>

#include "core/foundation/build_info.h"
#include "core/foundation/config_cookie_source.h"
#include "core/foundation/instance_id.h"
#include "core/foundation/locale.h"
#include "core/foundation/storage.h"
#include "core/foundation/system_facts.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"

namespace tesselo {

namespace {

std::atomic<HttpRequest::RedirectVeto> g_redirect_veto{nullptr};

std::mutex& SourcesMutex() {
  static std::mutex mutex;
  return mutex;
}

HttpRequest::ProductInfoSources& Sources() {  // Guarded by SourcesMutex().
  static HttpRequest::ProductInfoSources sources;
  return sources;
}

}  // namespace

HttpRequest* HttpRequest::Create(const string16& method, const string16& url) {
  return Create(method, url, CreateOptions());
}

HttpRequest* HttpRequest::Create(const string16& method, const string16& url,
                                 const CreateOptions& options) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (method.empty() || url.empty()) return nullptr;
  HttpRequestFactory* factory = HttpRequestFactory::Get();
  if (!factory) return nullptr;
  // Changes ASCII letters only: "post" becomes "POST", while units outside a to z, accented
  // letters included, stay as they are.
  string16 upper = method;
  for (char16& unit : upper) {
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16>(unit - u'a' + u'A');
  }
  HttpRequest* request = factory->Create(upper, url);
  if (request) {
    // Must come before AddProductHeaders, which reads this flag: it starts as true, so a request
    // meant to carry no client headers would otherwise get them.
    request->productHeaders_ = options.product_headers;
    request->AddProductHeaders(url);
  }
  return request;
}

void HttpRequest::SetRedirectVeto(RedirectVeto veto) { g_redirect_veto.store(veto); }

bool HttpRequest::IsRedirectVetoed(const string16& url) {
  // Loaded once, so the null test and the call use the same pointer even if another thread resets
  // the veto in between.
  const RedirectVeto veto = g_redirect_veto.load();
  return veto && veto(url);
}

void HttpRequest::SetProductInfoSources(const ProductInfoSources& sources) {
  std::lock_guard<std::mutex> lock(SourcesMutex());
  Sources() = sources;
}

string16 HttpRequest::GetMethodName(int method) {
  switch (method) {
    case kGet:
      return u"GET";
    case kHead:
      return u"HEAD";
    case kPost:
      return u"POST";
    case kPut:
      return u"PUT";
    default:
      return string16();
  }
}

std::vector<std::pair<string16, string16>> HttpRequest::GetProductHeaders(const string16& url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<std::pair<string16, string16>> headers;
  if (!IsTrustedUrl(url, false)) return headers;
  // Copied under the lock but called after it is released: the mutex is not recursive, so a source
  // that called SetProductInfoSources would otherwise deadlock.
  ProductInfoSources sources;
  {
    std::lock_guard<std::mutex> lock(SourcesMutex());
    sources = Sources();
  }
  const string16 locale = sources.locale ? sources.locale() : DetectLocale();
  const bool flash = sources.flash_available ? sources.flash_available() : IsFlashPluginAvailable();
  const string16 cookie =
      sources.config_cookie ? sources.config_cookie() : ConfigCookieSource::Get()->GetCookie();
  headers.emplace_back(u"X-Vistrama-Version", GetClientVersion());
  headers.emplace_back(u"X-Vistrama-Guid", GetInstanceId());
  headers.emplace_back(u"X-Vistrama-Locale", locale);
  headers.emplace_back(u"X-Vistrama-Partner", GetDownloadPartnerId());
  headers.emplace_back(u"X-Vistrama-HasFlash", flash ? u"1" : u"0");
  headers.emplace_back(u"X-Vistrama-ClientType", u"kProductDesktop");
  headers.emplace_back(u"X-Vistrama-Cookie", cookie);
  return headers;
}

bool HttpRequest::StartWithBody(const string16& body) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::string utf8;
  // A body that fails to convert starts nothing. The length passed on counts UTF-8 bytes, not
  // UTF-16 units: "é" is one unit but two bytes.
  if (!ConvertUtf16ToUtf8(body, &utf8)) return false;
  // A non-null pointer even for an empty body: null means "no body".
  return StartWithData(utf8.data(), static_cast<uint32_t>(utf8.size()));
}

void HttpRequest::AddProductHeaders(const string16& url) {
  if (!productHeaders_) return;
  for (const auto& [name, value] : GetProductHeaders(url)) SetRequestHeader(name, value);
}

void HttpRequest::NotifyStateChanged() {
  if (listener_) listener_->OnHttpRequestStateChanged(this);
}

void HttpRequest::NotifyDataReceived() {
  if (listener_) listener_->OnHttpRequestDataReceived(this);
}

}  // namespace tesselo
