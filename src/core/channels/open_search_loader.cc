// A loader is fetching (request_ set, listener calls expected), finished
// (request released, the report made once) or detached (request released, no
// provider, no report). It never deletes itself: the owner posts that.
#include "core/channels/open_search_loader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/foundation/decimal_text.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/render/bitmap.h"
#include "core/render/ui_part.h"

namespace tesselo {
namespace {

constexpr int64_t kWantedIconSide = 20;

// The description comes from a third party, while its template becomes a feed
// the engine loads and its image a bitmap it fetches: anything but http(s),
// such as "file:", would read local files.
bool IsWebUrl(const string16& url) {
  return StartsWithIgnoreCase(url, u"http://") || StartsWithIgnoreCase(url, u"https://");
}

// The leading decimal number of a size attribute, 0 when it has none. More
// digits than an int holds give a size that is never chosen, where reading
// them would wrap around to a small number.
int64_t ReadSide(const string16& text) {
  const char16* end = nullptr;
  const int value = ParseDecimal(text.c_str(), &end);
  if (end - text.c_str() > 9) return INT32_MAX;
  return value;
}

bool IsIconType(const string16& type) {
  return type == u"image/png" || type == u"image/jpeg" || type == u"image/jpg" ||
         type == u"image/gif";
}

}  // namespace

OpenSearchLoader::OpenSearchLoader(const string16& description_url, bool make_default,
                                   OpenSearchProvider* provider)
    : makeDefault_(make_default), provider_(provider) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  request_ = HttpRequest::Create(u"GET", description_url);
  if (!request_) return;
  request_->SetListener(this);
  request_->SetRequestHeader(u"Connection", u"close");
  if (!request_->Start()) {
    request_->Release();
    request_ = nullptr;
  }
}

OpenSearchLoader::~OpenSearchLoader() { Detach(); }

void OpenSearchLoader::Detach() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  listener_ = nullptr;
  provider_ = nullptr;
  if (request_) {
    request_->SetListener(nullptr);
    request_->Release();
    request_ = nullptr;
  }
}

void OpenSearchLoader::OnHttpRequestStateChanged(HttpRequest* request) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (request != request_) return;
  if (request->GetReceivedLength() > kMaxDescriptionBytes) {
    Finish(false);
    return;
  }
  if (request->GetState() != HttpRequest::kStateDone) return;
  uint32_t status = 0;
  const std::vector<char>* body = request->GetResponseBuffer();
  Finish(request->GetStatusCode(&status) && status < 400 && body && !body->empty());
}

void OpenSearchLoader::Finish(bool usable_response) {
  if (usable_response && provider_) {
    const std::vector<char>& body = *request_->GetResponseBuffer();
    DomDocumentPtr document = DomDocument::ParseXml(reinterpret_cast<const uint8_t*>(body.data()),
                                                    body.size(), string16(), 0);
    DomNodePtr root = document ? document->GetDocumentElement() : nullptr;
    if (root && root->GetNodeName() == u"OpenSearchDescription") {
      loaded_ = ApplyDescription(root, provider_);
    }
  }
  request_->SetListener(nullptr);
  request_->Release();
  request_ = nullptr;
  if (listener_) listener_->OnOpenSearchLoaded(this);
}

bool OpenSearchLoader::ApplyDescription(const DomNodePtr& root, OpenSearchProvider* provider) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  string16 short_name;
  string16 url_template;
  string16 icon_url;
  int64_t best_side = 0;
  for (DomNodePtr node = root->GetFirstChild(); node; node = node->GetNextSibling()) {
    const string16 name = node->GetNodeName();
    if (name == u"ShortName") {
      short_name = node->GetTextContent();
    } else if (name == u"Url") {
      if (node->GetAttribute(u"type") == u"application/rss+xml") {
        url_template = node->GetAttribute(u"template");
      }
    } else if (name == u"Image" && best_side != kWantedIconSide) {
      if (!IsIconType(node->GetAttribute(u"type"))) continue;
      const int64_t side =
          std::max(ReadSide(node->GetAttribute(u"width")), ReadSide(node->GetAttribute(u"height")));
      // Ties keep the earlier image.
      if (std::llabs(kWantedIconSide - side) < std::llabs(kWantedIconSide - best_side)) {
        icon_url = node->GetTextContent();
        best_side = side;
      }
    }
  }
  if (best_side <= 0 || short_name.empty() || url_template.empty() || icon_url.empty()) {
    return false;
  }
  if (!IsWebUrl(url_template) || !IsWebUrl(icon_url)) return false;
  provider->set_name(short_name);
  // The template replaces the current URL only; the kept one stays.
  provider->LegacySearchProvider::SetUrl(url_template);
  provider->SetIcon(UIPart::FromBitmap(Bitmap::Load(icon_url, 0)));
  return true;
}

}  // namespace tesselo
