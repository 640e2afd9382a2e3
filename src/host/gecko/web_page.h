// The engine's object for one browser page: the page as the feeds see it
// (core/feeds/browser_page.h), plus where page script and the engine meet
// (named script objects, the built-in objects, stubs of engine objects) and
// the delegate that hears whether the page has something to show.
//
// On this platform the browser's page is stood in for by a libxml2 HTML
// document given by the host (or a test), and page script by in-memory script
// values (core/foundation/in_memory_variant.h).
#ifndef VISTRAMA_HOST_GECKO_WEB_PAGE_H_
#define VISTRAMA_HOST_GECKO_WEB_PAGE_H_

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/feeds/browser_page.h"
#include "core/foundation/in_memory_variant.h"
#include "core/foundation/object_wrapper.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/foundation/variant.h"

namespace tesselo {

// Main thread only, like every page.
class WebPage : public BrowserPage, public sigslot::has_slots<> {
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

  // Registers the page and creates and attaches its page handler; the
  // delegate (may be null) hears once that the page exists.
  WebPage(const string16& url, Delegate* delegate, WindowHandle window);

  // The live page with that id; null when there is none.
  static WebPage* FindById(int page_id);

  const WindowHandle& window() const { return window_; }
  void set_delegate(Delegate* delegate) { delegate_ = delegate; }

  // ScriptPage:
  VariantPtr WrapObject(const ObjectWrapperPtr& object) override;
  // The built-in "objectHolder".
  ObjectWrapperPtr GetObjectHolder() override;
  // Page script is the in-memory stand-in (InMemoryScriptRunner), run with
  // the page's URL as principal, unless a library installed its own
  // evaluator; false while the page has no document, as a browser page has
  // no script context before it.
  bool EvaluatePageScript(const string16& text, const string16& source_name,
                          int first_line) override;
  // How a library's build evaluates page script: in the browser's script
  // context of `page`, with the page's own principal; true when it ran to
  // its end. Null (the default) keeps the in-memory stand-in. Set when the
  // library is loaded, before any page exists.
  using ScriptEvaluator = bool (*)(WebPage* page, const string16& text);
  static void SetScriptEvaluator(ScriptEvaluator evaluator);
  // What the page was asked to evaluate, oldest first (the most recent few).
  const std::vector<EvaluatedPageScript>& evaluated_scripts() const {
    return scriptRunner_.evaluated();
  }

  // BrowserPage: the first registration of a name wins; callbacks waiting
  // for it run once, in the order they were queued.
  void WhenObjectAvailable(const string16& name, const ObjectCallback& callback) override;
  // Hides the launch button for the page first.
  void OnPageClosed() override;

  // Objects registered by page script.
  void RegisterObject(const string16& name, const VariantPtr& value);
  // The script object `name`, else the stub of the built-in `name`, else null.
  // The built-ins are entered once, on the first call of RegisterObject,
  // GetObject or GetBuiltin: "objectHolder" (stub: the integer 0), then
  // "stats" (SharedStatsLog::CreateScriptObject), "cookieJar"
  // (CookieJar::GetScriptObject) and "experiments"
  // (FargroveConfig::CreateExperimentsObject), each for this page's URL where
  // it takes one; a maker that answers null enters nothing.
  VariantPtr GetObject(const string16& name);
  ObjectWrapperPtr GetBuiltin(const string16& name);
  // Enters `object` unless it is null or the name is taken.
  void SetBuiltin(const string16& name, const ObjectWrapperPtr& object);
  // The value kept by the built-in "objectHolder".
  VariantPtr GetHeldValue() const { return heldValue_; }
  void SetHeldValue(const VariantPtr& value) { heldValue_ = value; }

  // The script stub of `object` in `page`; null without a page or a stub
  // builder.
  static VariantPtr WrapObject(const ObjectWrapperPtr& object, WebPage* page);
  // The live engine object whose stub is `stub`; null otherwise. The object
  // holder answers only an integer 0 (IsObjectHolderStub), every other object
  // only its own stub value.
  ObjectWrapperPtr FindWrapperForStub(const VariantPtr& stub) const;

 protected:
  // BrowserPage: tells the delegate.
  void OnLaunchableChanged() override;

 private:
  void InstallBuiltins();
  VariantPtr FindStub(const ObjectWrapper* object) const;

  const WindowHandle window_;
  Delegate* delegate_;
  std::map<string16, VariantPtr> scriptObjects_;
  std::map<string16, ObjectWrapperPtr> builtins_;
  std::multimap<string16, ObjectCallback> waiting_;
  std::vector<std::pair<std::weak_ptr<ObjectWrapper>, VariantPtr>> stubs_;
  VariantPtr heldValue_;
  // The holder's entry in stubs_.
  VariantPtr holderStub_;
  InMemoryScriptRunner scriptRunner_;
  bool builtinsInstalled_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_WEB_PAGE_H_
