#include "core/layout/create_layout_request.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>

#include "core/feeds/content_feed.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/foundation/worker_pool.h"
#include "core/layout/layout_parser.h"

// States of a create request: waiting for the style sheet (a listener of
// loader_) -> preparing parameters (main) -> transforming (pool) ->
// completing (main), which either waits again for the next fallback style
// sheet or tells the listener. Passes: the chosen sheet, then at most the
// remote default and the local default, in that order and never back.
// Invariants:
// - one thread at a time touches the fields; hand-overs are posted tasks;
// - layouts_ only grows, and an id keeps its first layout;
// - a sheet named by feed content is used only when trusted, when it is one
//   of the engine's resources, or when it is a file: sheet of a local feed's
//   item (a remote feed must not make the engine read local files);
// - a released request skips the rest of its work and completes.

namespace vistrama_layout {

using tesselo::ContentFeedPtr;
using tesselo::DomDocument;
using tesselo::DomDocumentPtr;
using tesselo::DomNodePtr;
using tesselo::EngineGlobals;
using tesselo::string16;
using tesselo::XsltLoader;

const tesselo::char16 kLocalDefaultStyleSheetUrl[] = u"resource:/default.xslt";

namespace {

constexpr tesselo::char16 kChromeLayoutIds[][11] = {u"background", u"foreground", u"nav-bar"};
constexpr char kPlaceholderItem[] = "<?xml version=\"1.0\"?><item/>";

struct DefaultSheets {
  std::mutex mutex;
  string16 testUrl;  // guarded by mutex
};

DefaultSheets& GetDefaultSheets() {
  static DefaultSheets* sheets = new DefaultSheets;
  return *sheets;
}

struct ExpandedSheets {
  string16 remote;
  string16 local;
};

// The remote and local defaults, expanded at each use: the resource folder
// and the locale they depend on are read then.
ExpandedSheets ExpandDefaultSheets() {
  const string16 remote = GetDefaultStyleSheetUrl();
  return ExpandedSheets{remote.empty() ? string16() : XsltLoader::ExpandUrl(remote),
                        XsltLoader::ExpandUrl(kLocalDefaultStyleSheetUrl)};
}

bool IsFileUrl(const string16& url) { return tesselo::StartsWithIgnoreCase(url, u"file:"); }

bool IsLocalSource(tesselo::ContentSources source) {
  return source == tesselo::kContentSourceLocalFolder || source == tesselo::kContentSourceIPhoto;
}

}  // namespace

string16 GetDefaultStyleSheetUrl() {
  {
    DefaultSheets& sheets = GetDefaultSheets();
    std::lock_guard<std::mutex> lock(sheets.mutex);
    if (!sheets.testUrl.empty()) return sheets.testUrl;
  }
  const string16 host = tesselo::GetVendorHost();
  if (host.empty()) return string16();
  return u"https://" + host + u"/layout/default.xslt";
}

void SetDefaultStyleSheetUrlForTesting(const string16& url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  DefaultSheets& sheets = GetDefaultSheets();
  std::lock_guard<std::mutex> lock(sheets.mutex);
  sheets.testUrl = url;
}

CreateLayoutRequest::~CreateLayoutRequest() = default;

void CreateLayoutRequest::Start(const tesselo::ContentItemPtr& item, int state,
                                bool require_chrome_layouts) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  BeginJob();
  item_ = item;
  const ContentFeedPtr feed = item_ ? item_->GetFeed() : nullptr;
  if (item_) {
    // The override counts when present, even empty.
    if (!item_->Get(tesselo::kItemXmlOverrideKey, &xml_)) xml_ = item_->mediaRssXml_;
    baseUrl_ = item_->pageUrl_;
  }
  if (feed) {
    feedData_ = feed->GetFeedData();
    // The copy still shares the feed document's name dictionary; a document
    // of its own lets workers move copies of it freely.
    if (feedData_) DomDocument::CreateEmpty()->SetDocumentElement(feedData_);
  }
  state_ = state >= 0 && state < kLayoutStateCount ? state : 0;
  requireChromeLayouts_ = require_chrome_layouts;

  string16 url = item_ ? item_->stylesheetUrl_ : string16();
  if (url.empty() && feed) {
    if (const tesselo::ContentItemPtr& feed_item = feed->feedItem())
      url = feed_item->stylesheetUrl_;
    if (url.empty()) url = GetDefaultStyleSheetUrl();
    // A build without the vendor's host has no remote default.
    if (url.empty()) url = kLocalDefaultStyleSheetUrl;
  }
  string16 expanded;
  if (!AcceptsStyleSheet(url, &expanded)) {
    Complete();  // no loader_: straight to the listener, without layouts
    return;
  }
  loader_ = XsltLoader::GetExpanded(expanded);
  if (!loader_) {
    Complete();
    return;
  }
  loader_->AddListener(this);
}

bool CreateLayoutRequest::AcceptsStyleSheet(const string16& url, string16* expanded_url) const {
  if (url.empty()) return false;
  string16& expanded = *expanded_url;
  expanded = XsltLoader::ExpandUrl(url);
  if (expanded.empty()) return false;
  // "resource:/" names a file below the resource folder and nothing else;
  // other "resource:" forms resolve to whatever follows, so they are judged
  // by what they expand to, like any other URL.
  if (tesselo::StartsWithIgnoreCase(url, u"resource:/")) return true;
  if (tesselo::IsTrustedUrl(expanded, false)) return true;
  if (!IsFileUrl(expanded)) return false;
  const ContentFeedPtr feed = item_ ? item_->GetFeed() : nullptr;
  return feed && IsLocalSource(feed->source());
}

void CreateLayoutRequest::OnXsltLoaded(XsltLoader* loader) {
  loader->GetTransform();  // compiles here, off the main thread
  // On the main thread only from inside Start or Complete, the sheet being
  // ready already: going round the main loop would only add a pass.
  if (tesselo::ThreadQueue::Main()->IsCurrentThread()) {
    PrepareParameters();
    return;
  }
  tesselo::ThreadQueue::Main()->Post([this] { PrepareParameters(); });
}

void CreateLayoutRequest::PrepareParameters() {
  tesselo::XslTransform* transform = loader_->GetTransform();
  if (!transform || released()) {
    Complete();
    return;
  }
  std::vector<string16> names;
  transform->GetParameterNames(&names);
  parameters_.clear();
  for (const string16& name : names) {
    string16 value;
    if (ResolveParameter(name, &value)) parameters_.emplace_back(name, value);
    if (std::find(usedParameters_.begin(), usedParameters_.end(), name) == usedParameters_.end()) {
      usedParameters_.push_back(name);
    }
  }
  tesselo::GetXsltWorkerPool()->Post([this] { RunTransform(); });
}

bool CreateLayoutRequest::ResolveParameter(const string16& name, string16* value) const {
  if (item_ && item_->Get(name, value)) return true;
  if (const ContentFeedPtr feed = item_ ? item_->GetFeed() : nullptr) {
    if (feed->Get(name, value)) return true;
  }
  EngineGlobals* globals = EngineGlobals::Instance();
  if (globals->preferences && globals->preferences->Get(name, value)) return true;
  return globals->systemProperties && globals->systemProperties->Get(name, value);
}

void CreateLayoutRequest::RunTransform() {
  // The documents are freed before the completion is posted, not after: once
  // it is, the process may end, and libxml2's teardown at exit must not meet
  // a worker still inside it.
  if (!released()) {
    TransformItem(xml_);
    if (state_ == kLayoutStatePlaceholder && !layouts_.count(string16())) {
      TransformItem(tesselo::Utf8ToUtf16(kPlaceholderItem));
    }
  }
  PostComplete();
}

DomDocumentPtr ParseItemText(const string16& text, const string16& base_url) {
  // A buffer grown past this by a large item is not kept.
  constexpr size_t kKeptBytes = 256 * 1024;
  thread_local std::string utf8;
  // Text that is not UTF-16 empties the buffer, and nothing is parsed.
  tesselo::ConvertUtf16ToUtf8(text, &utf8);
  DomDocumentPtr document =
      DomDocument::ParseXml(utf8, base_url, DomDocument::kKeepBlanks | DomDocument::kMergeCdata);
  if (utf8.capacity() > kKeptBytes) std::string().swap(utf8);
  return document;
}

DomDocumentPtr CreateLayoutRequest::BuildInput(const string16& text) const {
  const DomNodePtr feed_data = feedData_ ? feedData_->CloneNode(true) : nullptr;
  if (text.empty()) {
    DomDocumentPtr document = DomDocument::CreateEmpty();
    DomNodePtr root = feed_data
                          ? feed_data
                          : document->CreateElementNS(tesselo::kLayoutNamespaceUri, u"vs:feedData");
    if (!root) return nullptr;
    document->SetDocumentElement(root);
    return document;
  }
  DomDocumentPtr document = ParseItemText(text, baseUrl_);
  DomNodePtr root = document ? document->GetDocumentElement() : nullptr;
  if (!root) return nullptr;
  root->SetAttributeNS(tesselo::kLayoutNamespaceUri, u"vs:state", kLayoutStateNames[state_]);
  if (feed_data) root->AppendChild(feed_data);
  return document;
}

void CreateLayoutRequest::TransformItem(const string16& text) {
  const DomDocumentPtr input = BuildInput(text);
  if (!input) return;
  tesselo::XslTransform* transform = loader_->GetTransform();
  if (!transform) return;
  const tesselo::XslParameters* parameters = &parameters_;
  tesselo::XslParameters file_parameters;
  if (IsFileUrl(loader_->url())) {
    file_parameters = parameters_;
    for (auto& [name, value] : file_parameters) {
      if (name == u"sys.locale") value = u"default";
    }
    parameters = &file_parameters;
  }
  const DomDocumentPtr output = transform->Transform(input, *parameters);
  if (DomNodePtr root = output ? output->GetDocumentElement() : nullptr) CollectLayouts(root);
}

void CreateLayoutRequest::CollectLayouts(const DomNodePtr& element) {
  // Depth first in document order, without recursion: a hostile sheet may
  // nest layout sets deeply.
  std::vector<DomNodePtr> pending{element};
  while (!pending.empty()) {
    const DomNodePtr node = std::move(pending.back());
    pending.pop_back();
    const string16 name = node->GetLocalName();
    const string16 namespace_uri = node->GetNamespaceUri();
    if (name == u"window" && namespace_uri == kXulNamespaceUri) {
      const string16 id = node->GetAttribute(u"id");
      if (layouts_.count(id)) continue;  // the first layout of an id wins
      if (std::shared_ptr<VsLayout> layout = ParseLayout(node, baseUrl_, loader_->url())) {
        layouts_.emplace(id, std::move(layout));
      }
    } else if (name == u"layoutSet" && namespace_uri == tesselo::kLayoutNamespaceUri) {
      const size_t first = pending.size();
      for (DomNodePtr child = node->GetFirstChildElement(); child;
           child = child->GetNextSiblingElement()) {
        pending.push_back(child);
      }
      std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    }
  }
}

bool CreateLayoutRequest::IsLayoutMissing() const {
  if (!xml_.empty() && !layouts_.count(string16())) return true;
  if (!requireChromeLayouts_) return false;
  for (const tesselo::char16* id : kChromeLayoutIds) {
    if (!layouts_.count(id)) return true;
  }
  return false;
}

void CreateLayoutRequest::Complete() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!loader_ || released() || !IsLayoutMissing()) {
    LayoutRequest::Complete();
    return;
  }
  const ExpandedSheets defaults = ExpandDefaultSheets();
  const string16& current = loader_->url();
  string16 next;
  if (current == defaults.local) {
    next.clear();  // the last resort failed too
  } else if (current == defaults.remote || defaults.remote.empty()) {
    next = defaults.local;
  } else {
    next = defaults.remote;
  }
  // Already expanded: the loader's URL is `next` itself, so the next pass
  // knows which default it tried.
  std::shared_ptr<XsltLoader> loader = next.empty() ? nullptr : XsltLoader::GetExpanded(next);
  if (!loader) {
    LayoutRequest::Complete();
    return;
  }
  loader_ = std::move(loader);
  loader_->AddListener(this);
}

}  // namespace vistrama_layout
