/*
 * Answers, for one browser page, which feed it offers, which item an element stands for and where
 * the launch icon goes. nativeMode_ picks the source: the script object the page publishes as
 * "pageHandler", or the native web page handlers, used when the page is ready with neither a
 * scraper nor a script object. These objects are also listed weakly in a process-wide registry,
 * through which a feed or property group finds a script for its URL; when none answers, a page is
 * loaded and the request waits until its script object arrives or the page is destroyed.
 */
#include "core/feeds/javascript_page_handler.h"

#include <cmath>
#include <utility>

#include "core/feeds/browser_page.h"
#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/feeds/javascript_content_feed.h"
#include "core/feeds/javascript_property_group.h"
#include "core/feeds/page_loader.h"
#include "core/feeds/web_page_handler.h"
#include "core/foundation/parsed_url.h"
#include "core/foundation/regex.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/service/fargrove_config.h"

namespace tesselo {

const char16 kVideoSiteName[] = u"videoshare";

namespace {

// Every handler made, in creation order; lives for the process.
std::vector<std::weak_ptr<JavaScriptPageHandler>>& Registry() {
  static auto* registry = new std::vector<std::weak_ptr<JavaScriptPageHandler>>;
  return *registry;
}

// Only the pointer is kept, so the list must outlive its use.
const std::vector<WebPageHandler*>* g_test_handlers = nullptr;

// Scraper scripts run inside the user's pages with the page's rights: only
// the vendor's own https hosts may serve them.
bool IsAcceptableScraperUrl(const string16& url) {
  return StartsWithIgnoreCase(url, u"https:") && IsTrustedUrl(url, false);
}

// The fit of a w by h button into the W by H box, keeping the button's aspect,
// centred along the other axis.
void FitIntoBox(float box_w, float box_h, TSRect* rect) {
  // Both heights must be non-zero, and `rect` must start at the box's own origin, since the
  // centring is added to it. A 40 by 20 button in a 100 by 100 box has aspect 2 against 1, so it
  // becomes 100 by 50 and its y grows by 25.
  const double aspect = static_cast<double>(rect->size.w) / rect->size.h;
  if (aspect > static_cast<double>(box_w) / box_h) {
    rect->size.h = static_cast<float>(box_w / aspect);
    rect->size.w = box_w;
    rect->origin.y += (box_h - rect->size.h) * 0.5f;
  } else {
    rect->size.w = static_cast<float>(aspect * box_h);
    rect->size.h = box_h;
    rect->origin.x += (box_w - rect->size.w) * 0.5f;
  }
}

// A script question of a page handler: "feedForUrl" or
// "propertyGroupHandlerForUrl".
using ScriptCall = bool (JavaScriptPageHandler::*)(const string16&, VariantPtr*);

// The first handler of `registry` that covers `url` and whose script answers.
bool FindAnswer(const string16& url, ScriptCall call, VariantPtr* object,
                JavaScriptPageHandlerPtr* handler,
                const std::vector<std::weak_ptr<JavaScriptPageHandler>>& registry) {
  std::string utf8;
  if (!ConvertUtf16ToUtf8(url, &utf8)) return false;
  for (const auto& entry : registry) {
    // The strong reference keeps the candidate alive while its script runs. Outputs are written
    // only when a script answers, and the earliest made handler that answers wins.
    JavaScriptPageHandlerPtr candidate = entry.lock();
    if (!candidate || !candidate->CoversUrl(utf8)) continue;
    VariantPtr answer;
    if (!((*candidate).*call)(url, &answer)) continue;
    *object = answer;
    *handler = candidate;
    return true;
  }
  return false;
}

}  // namespace

// Shrinks the icon until it covers at most a quarter of the element and puts it in the lower left
// corner. The ratio is one of areas, hence the square root for the sides: a 64 by 64 icon on a 64
// by 64 element has ratio 1, scale 0.5, and ends 32 by 32 with y at 32. Without an element or with
// an empty box the size stays.
void AdjustLaunchIconRect(const DomNodePtr& element, TSRect* rect) {
  const DomRect box = element ? element->GetBoundingRect() : DomRect();
  double scale = 1.0;
  if (box.width != 0.0f && box.height != 0.0f) {
    const double ratio = (static_cast<double>(rect->size.w) * rect->size.h) /
                         (static_cast<double>(box.width) * box.height);
    if (ratio > 0.25) scale = std::sqrt(0.25 / ratio);
  }
  rect->size.w = static_cast<float>(rect->size.w * scale);
  rect->size.h = static_cast<float>(rect->size.h * scale);
  rect->origin.x = 0.0f;
  rect->origin.y = box.height - rect->size.h;
}

JavaScriptPageHandler::JavaScriptPageHandler(const string16& page_url)
    : pageUrl_(page_url), trusted_(IsTrustedUrl(page_url, false)) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

JavaScriptPageHandlerPtr JavaScriptPageHandler::Create(const string16& page_url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  InstallScriptLookups();
  JavaScriptPageHandlerPtr handler(new JavaScriptPageHandler(page_url));
  auto& registry = Registry();
  registry.push_back(handler);
  // Dropping dead entries at each creation keeps the registry from growing with each page opened;
  // the new entry survives because `handler` holds it.
  std::erase_if(registry, [](const auto& entry) { return entry.expired(); });
  return handler;
}

JavaScriptPageHandler::~JavaScriptPageHandler() {
  // A page being destroyed takes its load with it.
  PageLoader* loader = PageLoader::Get();
  if (loader && pageId_ != 0 && BrowserPage::FindById(pageId_)) loader->Release(pageId_);
  // Nothing waits here while selfWhilePending_ is set; this is for safety.
  std::vector<HandlerCallback> pending;
  pending.swap(pendingCallbacks_);
  for (const HandlerCallback& callback : pending) callback(nullptr);
}

void JavaScriptPageHandler::InstallScriptLookups() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static bool installed = false;
  // Create calls this for each handler, so the flag keeps later calls from replacing the lookups.
  if (installed) return;
  installed = true;
  // Both kinds are answered by the registry, else by a page loaded for the
  // URL; the answer's holder keeps the page handler.
  using Find = bool (*)(const string16&, VariantPtr*, JavaScriptPageHandlerPtr*);
  auto make = [](Find find, ScriptCall call) {
    ScriptObjectLookup lookup;
    lookup.find = [find](const string16& url, VariantPtr* object, int* page_id,
                         JavaScriptPageHandlerPtr* page_handler) {
      JavaScriptPageHandlerPtr handler;
      if (!find(url, object, &handler)) return false;
      *page_id = handler->pageId();
      *page_handler = handler;
      return true;
    };
    // `request` is the asynchronous half: it puts the same question to the script of the freshly
    // loaded page. Failure is reported as a null object, which JavaScriptContentFeed takes as its
    // cue to finish without script.
    lookup.request = [call](const string16& url, ScriptObjectLookup::Ready ready) {
      RequestPageHandler(url, [call, url, ready](const JavaScriptPageHandlerPtr& handler) {
        VariantPtr object;
        if (handler && ((*handler).*call)(url, &object)) {
          ready(object, handler->pageId(), handler);
        } else {
          ready(nullptr, 0, nullptr);
        }
      });
    };
    return lookup;
  };
  JavaScriptContentFeed::SetScriptFeedLookup(
      make(&JavaScriptPageHandler::FindFeedForUrl, &JavaScriptPageHandler::CallFeedForUrl));
  JavaScriptPropertyGroupWrapper::SetHandlerLookup(
      make(&JavaScriptPageHandler::FindPropertyGroupHandler,
           &JavaScriptPageHandler::CallPropertyGroupHandlerForUrl));
}

void JavaScriptPageHandler::SetWebPageHandlersForTesting(
    const std::vector<WebPageHandler*>* handlers) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  g_test_handlers = handlers;
}

const std::vector<WebPageHandler*>& JavaScriptPageHandler::Handlers() {
  return g_test_handlers ? *g_test_handlers : WebPageHandler::GetHandlers();
}

// Looked up by id at each use, so callers must expect null once the page has gone.
BrowserPage* JavaScriptPageHandler::Page() const { return BrowserPage::FindById(pageId_); }

void JavaScriptPageHandler::Attach(int page_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  pageId_ = page_id;
  BrowserPage* page = Page();
  if (!page) return;
  // The page's waiting list must not keep the handler.
  std::weak_ptr<JavaScriptPageHandler> weak = weak_from_this();
  page->WhenObjectAvailable(u"pageHandler", [weak](const VariantPtr& value) {
    if (auto handler = weak.lock()) handler->SetScriptHandler(value);
  });
}

void JavaScriptPageHandler::OnPageDestroyed() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // No script object can arrive any more, so the waiting requesters are told null and the
  // handler's hold on itself ends.
  RunPendingCallbacks(nullptr);
}

void JavaScriptPageHandler::RunPendingCallbacks(const JavaScriptPageHandlerPtr& handler) {
  // Taken out first: a callback may queue another request.
  std::vector<HandlerCallback> pending;
  pending.swap(pendingCallbacks_);
  // Ends the handler's hold on itself but keeps it alive until the loop is done; without the
  // local, the handler could be destroyed in the middle of its own method.
  JavaScriptPageHandlerPtr keep = std::move(selfWhilePending_);
  for (const HandlerCallback& callback : pending) callback(handler);
}

void JavaScriptPageHandler::SetScriptHandler(const VariantPtr& value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!IsObjectVariant(value)) return;
  scriptHandler_ = value;
  // The script takes over even if OnPageReady had already chosen the native handlers.
  nativeMode_ = false;
  BrowserPage* page = Page();
  // Only the presence of "launchable" counts, whatever its value.
  if (page && scriptHandler_->GetProperty(u"launchable")) page->SetLaunchable(true, false);
  AddScriptEventListener(scriptHandler_, u"launchableChanged", GetLaunchableListener(),
                         u"launchableChanged", page);
  // Last, because the callbacks may put their questions to scriptHandler_ at once.
  RunPendingCallbacks(shared_from_this());
}

ObjectWrapperPtr JavaScriptPageHandler::GetLaunchableListener() {
  if (launchableListener_) return launchableListener_;
  launchableListener_ = ObjectWrapper::Create();
  // The listener lives in the page; it must not keep the handler.
  std::weak_ptr<JavaScriptPageHandler> weak = weak_from_this();
  launchableListener_->AddProperty(u"launchableChanged", [weak](const VariantPtr& args) {
    if (auto handler = weak.lock()) handler->OnLaunchableChanged(args);
  });
  return launchableListener_;
}

void JavaScriptPageHandler::OnLaunchableChanged(const VariantPtr& args) {
  if (!IsArrayVariant(args) || args->GetLength() < 1) return;
  BrowserPage* page = Page();
  if (!page) return;
  VariantPtr value = args->GetElement(0);
  page->SetLaunchable(value && value->GetBool(), false);
}

void JavaScriptPageHandler::OnPageReady(BrowserPage* page) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!page) return;
  // On a repeated call a script that went in is not injected again, while a failed injection left
  // the flag false and is tried once more.
  if (!scraperInjected_) {
    string16 script_url;
    std::string url_regex;
    const bool found =
        FargroveConfig::Instance()->FindScraper(page->url(), &script_url, &url_regex) &&
        IsAcceptableScraperUrl(script_url);
    if (found) {
      // CoversUrl matches other URLs against this pattern, so a page with a scraper can answer for
      // more than its own address.
      scraperUrlRegex_ = url_regex;
      const DomDocumentPtr& document = page->document();
      scraperInjected_ = document && document->InjectScript(script_url) != nullptr;
    } else if (!scriptHandler_) {
      // Reached only when no acceptable scraper is configured and the page has not published a
      // script object itself.
      nativeMode_ = true;
    }
  }
  if (!nativeMode_) return;
  for (WebPageHandler* handler : Handlers()) handler->ScanPage(page);
}

void JavaScriptPageHandler::NotifyPage(BrowserPage* page) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!page || !nativeMode_) return;
  for (WebPageHandler* handler : Handlers()) handler->NotifyPage(page);
}

void JavaScriptPageHandler::OnPageUnloaded(BrowserPage* page) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!page || !nativeMode_) return;
  for (WebPageHandler* handler : Handlers()) handler->ForgetPage(page);
}

std::shared_ptr<ContentFeed> JavaScriptPageHandler::GetFeed(BrowserPage* page) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!nativeMode_) {
    VariantPtr script_feed;
    if (!scriptHandler_ || !CallFeedForUrl(string16(), &script_feed)) return nullptr;
    // Script mode builds a new feed at each call, and that feed keeps this handler.
    return JavaScriptContentFeed::CreateForPageHandler(shared_from_this(), script_feed);
  }
  if (!page) return nullptr;
  for (WebPageHandler* handler : Handlers()) {
    std::shared_ptr<ContentFeed> feed;
    if (handler->GetPageFeed(page, &feed)) return feed;
  }
  return nullptr;
}

bool JavaScriptPageHandler::GetFeedSpec(BrowserPage* page, string16* feed_url, int* source) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Cleared first, so that a false return leaves an empty URL and source 0.
  feed_url->clear();
  *source = 0;
  // In script mode this attaches a whole feed just to read its source and address; when it is
  // released, its destructor queues the script's "dispose".
  std::shared_ptr<ContentFeed> feed = GetFeed(page);
  if (!feed) return false;
  *source = feed->source();
  // A quick-rules feed is named by the page's URL, with pageUrl_ standing in when no page is
  // given. A script feed's own URL may lack the prefix, so it is added here.
  if (*source == kContentSourceQuickRules) {
    *feed_url = page ? page->url() : pageUrl_;
  } else if (*source == kContentSourceJavaScript) {
    *feed_url = EnsurePrefix(feed->GetUrl(), kJsFeedPrefix);
  } else {
    *feed_url = feed->GetUrl();
  }
  return true;
}

bool JavaScriptPageHandler::GetElementItem(BrowserPage* page, const DomNodePtr& element,
                                           string16* feed_url, int* source, string16* item_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  feed_url->clear();
  *source = 0;
  item_id->clear();
  if (!nativeMode_) {
    VariantPtr descriptor = FindScriptElement(element ? element->ToVariant() : nullptr);
    if (!IsObjectVariant(descriptor)) return false;
    GetVariantString(descriptor->GetProperty(u"id"), item_id);
    string16 feed_uri;
    if (GetVariantString(descriptor->GetProperty(u"feedUri"), &feed_uri)) {
      *feed_url = EnsurePrefix(feed_uri, kJsFeedPrefix);
    }
    *source = kContentSourceJavaScript;
    // Both parts are needed. On false the outputs may be partly filled, so callers must go by the
    // return value.
    return !feed_url->empty() && !item_id->empty();
  }
  if (!page) return false;
  const PageElementInfo info(element, page->url());
  for (WebPageHandler* handler : Handlers()) {
    std::shared_ptr<ContentFeed> feed;
    std::shared_ptr<ContentItem> item;
    if (!handler->AcceptsImage(page, info) || !handler->GetImageItem(page, info, &feed, &item)) {
      continue;
    }
    if (item) *item_id = item->guid_;
    *source = feed ? feed->source() : 0;
    if (*source == kContentSourceQuickRules) {
      *feed_url = page->url();
    } else if (feed) {
      *feed_url = feed->GetUrl();
    }
    // The first handler that accepts the image and finds an item ends the search, even when its
    // answer is incomplete and false is returned.
    return !feed_url->empty() && !item_id->empty() && *source != 0;
  }
  return false;
}

VariantPtr JavaScriptPageHandler::FindScriptElement(const VariantPtr& node_value) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!scriptHandler_) return nullptr;
  // Read from the script at each call, so changes the script makes to "elements" count at once.
  // Entries that are not objects are skipped, so a non-null result is an object.
  VariantPtr elements = scriptHandler_->GetProperty(u"elements");
  if (!IsArrayVariant(elements)) return nullptr;
  const size_t count = elements->GetLength();
  for (size_t i = 0; i < count; ++i) {
    VariantPtr descriptor = elements->GetElement(i);
    if (!IsObjectVariant(descriptor)) continue;
    VariantPtr element = descriptor->GetProperty(u"element");
    if (element && VariantEquals(element, node_value)) return descriptor;
  }
  return nullptr;
}

bool JavaScriptPageHandler::GetIconRect(BrowserPage* page, const DomNodePtr& element,
                                        TSRect* rect) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!nativeMode_) {
    VariantPtr descriptor = FindScriptElement(element ? element->ToVariant() : nullptr);
    if (!descriptor) return false;
    VariantPtr box = descriptor->GetProperty(u"iconRect");
    // Anything but exactly four entries counts as no box, and the default corner is used.
    if (!IsArrayVariant(box) || box->GetLength() != 4) {
      AdjustLaunchIconRect(element, rect);
      return true;
    }
    auto field = [&box](size_t i) {
      VariantPtr value = box->GetElement(i);
      return static_cast<float>(value ? value->GetInt32() : 0);
    };
    rect->origin.x = field(0);
    rect->origin.y = field(1);
    const float box_w = field(2);
    const float box_h = field(3);
    // A zero side leaves the button's size alone: [10, 20, 0, 0] only moves it to (10, 20). The
    // test also keeps zero out of the divisions in FitIntoBox.
    if (box_w != 0.0f && box_h != 0.0f && rect->size.w != 0.0f && rect->size.h != 0.0f) {
      FitIntoBox(box_w, box_h, rect);
    }
    return true;
  }
  if (!page) return false;
  const PageElementInfo info(element, page->url());
  for (WebPageHandler* handler : Handlers()) {
    if (!handler->AcceptsImage(page, info)) continue;
    AdjustLaunchIconRect(element, rect);
    // Must follow AdjustLaunchIconRect, which sets x to 0; here x ends at 15.
    if (EqualsIgnoreCase(info.pageUrl.GetSiteName(), kVideoSiteName)) rect->origin.x += 15.0f;
    return true;
  }
  return false;
}

bool JavaScriptPageHandler::CallScriptMethod(const char16* name, const string16& url,
                                             VariantPtr* out) {
  if (!scriptHandler_) return false;
  BrowserPage* page = Page();
  VariantPtr method = scriptHandler_->GetProperty(name);
  if (!page || !method) return false;
  VariantPtr result =
      method->Call(scriptHandler_, Variant::CreateArray({Variant::CreateString(url)}), page);
  // Null, text and numbers count as no answer, and `out` stays untouched.
  if (!IsObjectVariant(result)) return false;
  *out = result;
  return true;
}

bool JavaScriptPageHandler::CallFeedForUrl(const string16& url, VariantPtr* out) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return CallScriptMethod(u"feedForUrl", url, out);
}

bool JavaScriptPageHandler::CallPropertyGroupHandlerForUrl(const string16& url, VariantPtr* out) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return CallScriptMethod(u"propertyGroupHandlerForUrl", url, out);
}

bool JavaScriptPageHandler::CoversUrl(const std::string& url) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // With trusted_ set the handler is asked about every URL; without it only about URLs that match
  // its scraper's pattern, and with no pattern about none.
  if (trusted_) return true;
  if (scraperUrlRegex_.empty()) return false;
  string16 pattern, text;
  if (!ConvertUtf8ToUtf16(scraperUrlRegex_, &pattern) || !ConvertUtf8ToUtf16(url, &text)) {
    return false;
  }
  return Regex(pattern).Matches(text);
}

bool JavaScriptPageHandler::FindFeedForUrl(const string16& url, VariantPtr* feed_object,
                                           JavaScriptPageHandlerPtr* handler) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A copy: script called on the way may create pages and handlers.
  const auto registry = Registry();
  return FindAnswer(url, &JavaScriptPageHandler::CallFeedForUrl, feed_object, handler, registry);
}

bool JavaScriptPageHandler::FindPropertyGroupHandler(const string16& url,
                                                     VariantPtr* handler_object,
                                                     JavaScriptPageHandlerPtr* handler) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const auto registry = Registry();
  return FindAnswer(url, &JavaScriptPageHandler::CallPropertyGroupHandlerForUrl, handler_object,
                    handler, registry);
}

void JavaScriptPageHandler::RequestPageHandler(const string16& url, HandlerCallback callback) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  PageLoader* loader = PageLoader::Get();
  if (!loader) return;
  PageLoader::PageCallback ready = [callback = std::move(callback)](BrowserPage* page) {
    OnPageLoadedForHandler(callback, page);
  };
  // A load that cannot start calls back with null at once, before this method returns.
  if (!loader->Load(url, ready)) ready(nullptr);
}

void JavaScriptPageHandler::OnPageLoadedForHandler(const HandlerCallback& callback,
                                                   BrowserPage* page) {
  // The page gives up its reference: from now on the requester keeps the
  // handler, and through it the host's load of the page.
  JavaScriptPageHandlerPtr handler = page ? page->DetachPageHandler() : nullptr;
  if (!handler) {
    callback(nullptr);
    return;
  }
  // The page is loaded but its script has not published "pageHandler" yet. The page gave up its
  // reference, so the handler holds itself while the callback waits; RunPendingCallbacks breaks
  // that cycle when the script object arrives or the page is destroyed.
  if (!handler->scriptHandler_) {
    handler->pendingCallbacks_.push_back(callback);
    handler->selfWhilePending_ = handler;
    return;
  }
  // If the callback keeps no reference, the handler can go when this method returns, and its
  // destructor then releases the page load.
  callback(handler);
}

}  // namespace tesselo
