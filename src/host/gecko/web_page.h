// The engine's object for one browser page: it owns the page's script page
// handler, keeps the feeds found on the page, tells its delegate whether the
// page has something to show, and is where page script and the engine meet
// (named script objects, the built-in objects, stubs of engine objects).
//
// On this platform the browser's page is stood in for by a libxml2 HTML
// document given by the host (or a test), and page script by in-memory script
// values (core/foundation/in_memory_variant.h).
#ifndef VISTRAMA_HOST_GECKO_WEB_PAGE_H_
#define VISTRAMA_HOST_GECKO_WEB_PAGE_H_

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/feeds/web_page_handler.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/object_wrapper.h"
#include "core/foundation/script_page.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/foundation/variant.h"
#include "core/render/geometry.h"

namespace tesselo {

class ContentFeed;
class DomNode;
class JavaScriptPageHandler;

// Pages are made, used and destroyed on the main thread only; the registry and
// the id counter are not locked.
//
// Invariants: a page is in the registry from the end of its construction to
// the start of its destruction; its ids are never reused; `feeds_` never holds
// one feed twice; once the page handler is detached nothing is forwarded to it.
class WebPage : public ScriptPage, public sigslot::has_slots<> {
 public:
  // Told when the page's launchable state may have changed. Not owned by the
  // page; it must outlive the page or be cleared with set_delegate.
  class Delegate {
   public:
    virtual void OnLaunchableChanged(WebPage* page) = 0;

   protected:
    ~Delegate() = default;
  };

  // The host's handle of the page's browser window; opaque to the engine.
  using WindowHandle = std::shared_ptr<void>;
  using ObjectCallback = std::function<void(const VariantPtr&)>;

  // Registers the page and creates and attaches its page handler; the
  // delegate (may be null) hears once that the page exists.
  WebPage(const string16& url, Delegate* delegate, WindowHandle window);
  ~WebPage() override;

  // The live page with that id, or the first in id order with exactly that
  // URL; null when there is none.
  static WebPage* FindById(int page_id);
  static WebPage* FindByUrl(const string16& url);

  const string16& url() const { return url_; }
  const WindowHandle& window() const { return window_; }
  void set_delegate(Delegate* delegate) { delegate_ = delegate; }

  // The page's document; null until the host has one. The page handlers read
  // it when the page is ready.
  const DomDocumentPtr& document() const { return document_; }
  void SetDocument(const DomDocumentPtr& document) { document_ = document; }

  // ScriptPage:
  string16 GetUrl() const override { return url_; }
  VariantPtr WrapObject(const ObjectWrapperPtr& object) override;

  // Launchable state: notifies the delegate when the value changed, or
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

  // Page events from the host, forwarded to the page handler.
  void OnPageLoaded();
  // Hides the launch button for the page, lets every page handler forget the
  // page and drops the page's feeds.
  void OnPageClosed();
  void OnPageEvent();

  // Launch questions, answered by the page handler; false once it is gone.
  bool GetPageLaunchInfo(string16* feed_url, int* code);
  bool GetImageLaunchInfo(const std::shared_ptr<DomNode>& element, string16* feed_url, int* code,
                          string16* guid);
  // `rect` (element coordinates) comes in with the button's size preset.
  bool GetLaunchRect(const std::shared_ptr<DomNode>& element, TSRect* rect);

  // Hands the page handler out; the page keeps only a weak link afterwards.
  std::shared_ptr<JavaScriptPageHandler> DetachPageHandler();

  // Objects registered by page script. The first registration of a name
  // wins; callbacks waiting for it run once, in the order they were queued.
  void RegisterObject(const string16& name, const VariantPtr& value);
  void WhenObjectAvailable(const string16& name, const ObjectCallback& callback);
  // The script object `name`, else the stub of the built-in `name`, else null.
  VariantPtr GetObject(const string16& name);
  ObjectWrapperPtr GetBuiltin(const string16& name);
  void SetBuiltin(const string16& name, const ObjectWrapperPtr& object);
  // The value kept by the built-in "objectHolder".
  VariantPtr GetHeldValue() const { return heldValue_; }
  void SetHeldValue(const VariantPtr& value) { heldValue_ = value; }

  // The script stub of `object` in `page`; null without a page or a stub
  // builder.
  static VariantPtr WrapObject(const ObjectWrapperPtr& object, WebPage* page);
  // The live engine object whose stub is `stub`; null otherwise.
  ObjectWrapperPtr FindWrapperForStub(const VariantPtr& stub) const;
  // Makes `target` call the entry `method_name` of `listener` on
  // `event_name`; nothing when `target` has no "addEventListener".
  static void AddEventListener(const VariantPtr& target, const string16& event_name,
                               const ObjectWrapperPtr& listener, const string16& method_name,
                               WebPage* page);

 private:
  void InstallBuiltins();
  VariantPtr FindStub(const ObjectWrapper* object) const;

  const string16 url_;
  const WindowHandle window_;
  Delegate* delegate_;
  bool launchable_ = false;
  std::vector<std::shared_ptr<ContentFeed>> feeds_;
  std::shared_ptr<JavaScriptPageHandler> pageHandler_;
  std::weak_ptr<JavaScriptPageHandler> pageHandlerRef_;
  std::map<string16, VariantPtr> scriptObjects_;
  std::map<string16, ObjectWrapperPtr> builtins_;
  std::multimap<string16, ObjectCallback> waiting_;
  std::vector<std::pair<std::weak_ptr<ObjectWrapper>, VariantPtr>> stubs_;
  VariantPtr heldValue_;
  bool builtinsInstalled_ = false;
  DomDocumentPtr document_;
  std::map<const WebPageHandler*, std::unique_ptr<WebPageHandler::Context>> contexts_;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_WEB_PAGE_H_
