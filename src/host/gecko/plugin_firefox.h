// The host object of the browser component: what only the browser can do,
// asked of the extension's helper component (IJsHelper, looked up at each
// use), of the manager service and of the browser's services. Browser main
// thread only; nothing here is locked.
#ifndef VISTRAMA_HOST_GECKO_PLUGIN_FIREFOX_H_
#define VISTRAMA_HOST_GECKO_PLUGIN_FIREFOX_H_

#include <cstdint>
#include <vector>

#include "core/foundation/string16.h"
#include "host/gecko/plugin.h"
#include "host/xpc/xpc_dom.h"

namespace tesselo {

class PluginFirefox final : public Plugin {
 public:
  PluginFirefox() = default;
  // Drops the pending loads without answering or releasing them.
  ~PluginFirefox() override;

  // Releases the pending loads first (the helper would keep them for
  // ever), then the base shut-down.
  void Shutdown() override;
  // The page of the document the helper names as selected; null when the
  // helper does not answer or the document is not registered.
  WebPage* GetSelectedWebPage() override;
  // The helper's OpenUrl with `url` and the two flags; `extra` is unused.
  void OpenUrl(const string16& url, bool in_new_tab, bool second_flag, int extra) override;
  // The manager's copy; empty until a page was added.
  string16 GetUserAgent() override;
  // The helper starts the load; `done` hears null at once when it cannot
  // (the helper missing included), else the first page the helper claims
  // for the load.
  void LoadUrlInPage(const string16& url, PageDone done) override;
  // Releases the first pending load the helper claims for the page's
  // document, without answering it.
  void CancelPageLoads(int page_id) override;
  // Releases every pending load with a handle, answering none.
  void CancelPendingLoads() override;
  // F/chrome/content/NAME and F/libs/NAME for the extension folder F; the
  // folder is asked of the helper (outside the calling page's script
  // context) until it answers.
  string16 GetResourcePath(const string16& name) override;
  string16 GetLibraryPath(const string16& name) override;
  int GetHostValue() override { return 0; }
  // The browser's application version; empty when unknown.
  string16 GetBrowserVersion() override;

  // The manager registered `page` for `document`: the first pending load
  // the helper claims for the document, still unanswered, hears the page.
  void OnPageAdded(nsIDOMWindow* window, nsIDOMDocument* document, WebPage* page);

  size_t pending_load_count() const { return pending_.size(); }

 private:
  struct PendingLoad {
    uint64_t handle = 0;
    PageDone done;
  };

  // The extension folder; empty while the helper does not tell it.
  const string16& ExtensionFolder();

  string16 extensionFolder_;
  std::vector<PendingLoad> pending_;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_PLUGIN_FIREFOX_H_
