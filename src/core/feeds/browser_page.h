// A browser page as the feeds see it: its URL and document, the feeds found on
// it, what each page handler keeps for it, whether it has something to show,
// and its script page handler, which it creates and forwards the page's
// events and launch questions to. The host's page object implements the part
// that is page script (named script objects, stubs of engine objects) and
// hears the launchable changes.
#ifndef VISTRAMA_CORE_FEEDS_BROWSER_PAGE_H_
#define VISTRAMA_CORE_FEEDS_BROWSER_PAGE_H_

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/feeds/web_page_handler.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/script_page.h"
#include "core/foundation/string16.h"
#include "core/foundation/variant.h"
#include "core/render/geometry.h"

namespace tesselo {

class ContentFeed;
class DomNode;
class JavaScriptPageHandler;

// Pages are made, used and destroyed on the main thread only.
//
// Invariants: a page is found by id and URL while it lives, and no longer
// once its page handler hears of its destruction; `feeds_` never holds one feed
// twice; events and questions reach the page handler only while it lives,
// detached or not.
class BrowserPage : public ScriptPage {
 public:
  using ObjectCallback = std::function<void(const VariantPtr&)>;

  explicit BrowserPage(const string16& url);
  // Drops the page handler; requests still waiting for this page's script
  // end with null.
  ~BrowserPage() override;

  // The live page with that id, or the first in id order with exactly that
  // URL; null when there is none.
  static BrowserPage* FindById(int page_id);
  static BrowserPage* FindByUrl(const string16& url);

  const string16& url() const { return url_; }
  string16 GetUrl() const override { return url_; }

  // The page's document; null until the host has one. The page handlers read
  // it when the page is ready.
  const DomDocumentPtr& document() const { return document_; }
  void SetDocument(const DomDocumentPtr& document) { document_ = document; }

  // Launchable state: OnLaunchableChanged runs when the value changed, or
  // always with `notify_always`.
  bool launchable() const { return launchable_; }
  void SetLaunchable(bool launchable, bool notify_always);

  // Feeds found on the page, in the order found.
  const std::vector<std::shared_ptr<ContentFeed>>& feeds() const { return feeds_; }
  void AddFeed(const std::shared_ptr<ContentFeed>& feed);
  // The first feed whose URL equals `url` ignoring case; null when none.
  std::shared_ptr<ContentFeed> FindFeed(const string16& url) const;

  // The per-page state of a page handler: null until the handler stores one.
  // The page owns the contexts and deletes them with itself.
  WebPageHandler::Context* GetHandlerContext(const WebPageHandler* handler) const;
  void SetHandlerContext(const WebPageHandler* handler,
                         std::unique_ptr<WebPageHandler::Context> context);

  // Calls `callback` once with the object page script registers under
  // `name`: at once when it is there, else when it comes.
  virtual void WhenObjectAvailable(const string16& name, const ObjectCallback& callback) = 0;

  // Page events, forwarded to the page handler.
  void OnPageLoaded();
  // Lets every page handler forget the page and drops the page's feeds.
  virtual void OnPageClosed();
  void OnPageEvent();

  // Launch questions, answered by the page handler; false once it is gone.
  bool GetPageLaunchInfo(string16* feed_url, int* code);
  bool GetImageLaunchInfo(const std::shared_ptr<DomNode>& element, string16* feed_url, int* code,
                          string16* guid);
  // `rect` (element coordinates) comes in with the button's size preset.
  bool GetLaunchRect(const std::shared_ptr<DomNode>& element, TSRect* rect);

  // Hands the page handler out; the page keeps only a weak link afterwards.
  std::shared_ptr<JavaScriptPageHandler> DetachPageHandler();

 protected:
  // Creates the page's handler and attaches it; the concrete page calls this
  // from its constructor, once it answers WhenObjectAvailable.
  void CreatePageHandler();
  // The launchable state was set (see SetLaunchable).
  virtual void OnLaunchableChanged() {}

 private:
  const string16 url_;
  DomDocumentPtr document_;
  bool launchable_ = false;
  std::vector<std::shared_ptr<ContentFeed>> feeds_;
  std::map<const WebPageHandler*, std::unique_ptr<WebPageHandler::Context>> contexts_;
  std::shared_ptr<JavaScriptPageHandler> pageHandler_;
  std::weak_ptr<JavaScriptPageHandler> pageHandlerRef_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_BROWSER_PAGE_H_
