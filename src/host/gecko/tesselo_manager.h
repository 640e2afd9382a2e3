// The manager service the browser makes once, when the profile is ready: it
// follows the browser's pages for the extension's script (one WebPage per
// HTML document), ends the engine at "quit-application" and hears the
// pages' hover events. Browser main thread only; the count is plain.
#ifndef VISTRAMA_HOST_GECKO_TESSELO_MANAGER_H_
#define VISTRAMA_HOST_GECKO_TESSELO_MANAGER_H_

#include <map>
#include <memory>

#include "core/foundation/string16.h"
#include "host/gecko/tesselo_interfaces.h"
#include "host/gecko/web_page.h"
#include "host/xpc/xpc_services.h"

namespace tesselo {

class TesseloManager final : public XpcObject<ITesseloManager, nsIObserver, nsIDOMEventListener> {
 public:
  // One registered page. Owns its WebPage; holds the page's window and
  // document.
  class PageInfo final : public WebPage::Delegate {
   public:
    PageInfo(nsIDOMWindow* window, nsIDOMDocument* document);
    ~PageInfo();

    WebPage* page() const { return page_.get(); }
    nsIDOMWindow* window() const { return window_.get(); }
    nsIDOMDocument* document() const { return document_.get(); }
    bool mouse_over() const { return mouseOver_; }
    void set_mouse_over(bool over) { mouseOver_ = over; }
    void SetPage(std::unique_ptr<WebPage> page) { page_ = std::move(page); }

    // WebPage::Delegate: the extension's button shows the page's state.
    void OnLaunchableChanged(WebPage* page) override;

   private:
    std::unique_ptr<WebPage> page_;
    bool mouseOver_ = false;
    XpcPtr<nsIDOMWindow> window_;
    XpcPtr<nsIDOMDocument> document_;
  };

  // The module's constructor of the service.
  static nsresult Construct(nsISupports* outer, const nsID& iid, void** result);

  // The one manager, or null.
  static TesseloManager* Get();
  // The page registered for `document`, or null (also without a manager).
  static WebPage* FindPage(nsIDOMDocument* document);

  // Registers with the observer service for "quit-application" and becomes
  // the process's manager.
  TesseloManager();

  // The browser's user agent, empty until the first page was added.
  const string16& user_agent() const { return userAgent_; }
  size_t page_count() const { return pages_.size(); }

  // ITesseloManager.
  nsresult AddPage(nsIDOMWindow* window, nsIDOMDocument* document) override;
  nsresult NotifyPageEvent(nsIDOMDocument* document) override;
  nsresult RemovePage(nsIDOMDocument* document) override;
  nsresult UpdateButtonState(nsIDOMWindow* window, nsIDOMDocument* document) override;
  nsresult LaunchSelectedPage() override;
  nsresult OnDisable() override;
  nsresult OnUninstall() override;

  // nsIObserver: "quit-application" shuts the engine down; nothing else.
  nsresult Observe(nsISupports* subject, const char* topic, const char16_t* data) override;

  // nsIDOMEventListener: hover events of registered pages.
  nsresult HandleEvent(nsIDOMEvent* event) override;

 private:
  ~TesseloManager() override;

  std::map<nsIDOMDocument*, std::shared_ptr<PageInfo>> pages_;
  string16 userAgent_;
};

// The extension's helper component, looked up anew; null when it is not
// there.
XpcPtr<IJsHelper> GetJsHelper();

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_TESSELO_MANAGER_H_
