/*
 * Connects a page with its script handler and the feeds found on it. Events and launch questions
 * lock pageHandlerRef_, not pageHandler_, so a handler taken out by DetachPageHandler still gets
 * them while its new owner keeps it. CreatePageHandler sets both pointers; before it runs, events
 * go nowhere and questions are answered with false.
 */
#include "core/feeds/browser_page.h"

#include <algorithm>
#include <utility>

#include "core/feeds/content_feed.h"
#include "core/feeds/javascript_page_handler.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"

namespace tesselo {

BrowserPage::BrowserPage(const string16& url) : url_(url) { VISTRAMA_DCHECK_ON_MAIN_THREAD(); }

BrowserPage::~BrowserPage() {
  // This reference outlasts reset(), so even a handler owned by the page alone still hears
  // OnPageDestroyed, after Unregister.
  std::shared_ptr<JavaScriptPageHandler> handler = pageHandlerRef_.lock();
  pageHandler_.reset();
  // No longer found by id: requests waiting for this page's script end here.
  Unregister();
  if (handler) handler->OnPageDestroyed();
}

BrowserPage* BrowserPage::FindById(int page_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The cast gives null for an unknown id as well as for a script page of another kind.
  return dynamic_cast<BrowserPage*>(ScriptPage::FindById(page_id));
}

BrowserPage* BrowserPage::FindByUrl(const string16& url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (ScriptPage* page : ScriptPage::All()) {
    auto* browser_page = dynamic_cast<BrowserPage*>(page);
    if (browser_page && browser_page->url_ == url) return browser_page;
  }
  return nullptr;
}

void BrowserPage::SetLaunchable(bool launchable, bool notify_always) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const bool changed = launchable_ != launchable;
  // Stored before the hook runs, so an override already reads the new value.
  launchable_ = launchable;
  if (changed || notify_always) OnLaunchableChanged();
}

void BrowserPage::AddFeed(const std::shared_ptr<ContentFeed>& feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Compares pointers: two feed objects with the same URL both get in, and FindFeed returns the
  // earlier one.
  if (!feed || std::find(feeds_.begin(), feeds_.end(), feed) != feeds_.end()) return;
  feeds_.push_back(feed);
}

std::shared_ptr<ContentFeed> BrowserPage::FindFeed(const string16& url) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (const auto& feed : feeds_) {
    if (EqualsIgnoreCase(feed->GetUrl(), url)) return feed;
  }
  return nullptr;
}

WebPageHandler::Context* BrowserPage::GetHandlerContext(const WebPageHandler* handler) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto it = contexts_.find(handler);
  return it == contexts_.end() ? nullptr : it->second.get();
}

void BrowserPage::SetHandlerContext(const WebPageHandler* handler,
                                    std::unique_ptr<WebPageHandler::Context> context) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Replacing a context deletes the old one, so pointers got from GetHandlerContext for this
  // handler end here.
  contexts_[handler] = std::move(context);
}

void BrowserPage::CreatePageHandler() {
  pageHandler_ = JavaScriptPageHandler::Create(url_);
  // Stays empty when Create gives null, which turns the forwarding methods into no-ops.
  pageHandlerRef_ = pageHandler_;
  if (pageHandler_) pageHandler_->Attach(page_id());
}

void BrowserPage::OnPageLoaded() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (auto handler = pageHandlerRef_.lock()) handler->OnPageReady(this);
}

void BrowserPage::OnPageClosed() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The handler hears first, while feeds_ is still filled.
  if (auto handler = pageHandlerRef_.lock()) handler->OnPageUnloaded(this);
  feeds_.clear();
}

void BrowserPage::OnPageEvent() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (auto handler = pageHandlerRef_.lock()) handler->NotifyPage(this);
}

bool BrowserPage::GetPageLaunchInfo(string16* feed_url, int* code) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto handler = pageHandlerRef_.lock();
  // feed_url and code are left untouched here when the handler is gone.
  return handler && handler->GetFeedSpec(this, feed_url, code);
}

bool BrowserPage::GetImageLaunchInfo(const std::shared_ptr<DomNode>& element, string16* feed_url,
                                     int* code, string16* guid) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto handler = pageHandlerRef_.lock();
  return handler && handler->GetElementItem(this, element, feed_url, code, guid);
}

bool BrowserPage::GetLaunchRect(const std::shared_ptr<DomNode>& element, TSRect* rect) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto handler = pageHandlerRef_.lock();
  return handler && handler->GetIconRect(this, element, rect);
}

std::shared_ptr<JavaScriptPageHandler> BrowserPage::DetachPageHandler() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The handler finds its page by id only; it needs no word of this.
  return std::move(pageHandler_);
}

}  // namespace tesselo
