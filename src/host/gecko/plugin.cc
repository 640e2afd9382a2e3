#include "host/gecko/plugin.h"

#include "core/feeds/javascript_page_handler.h"
#include "host/gecko/web_page.h"

namespace tesselo {

Plugin* Plugin::Instance() {
  // Lives for the process: page handlers may release loads at exit.
  static auto* plugin = [] {
    // Script feeds and property groups named by URL are served through the
    // pages the host knows and the pages it loads.
    JavaScriptPageHandler::InstallScriptLookups();
    return new Plugin;
  }();
  return plugin;
}

void Plugin::LoadUrlInPage(const string16& url, const PageCallback& callback) {
  if (!loader_.load) return;
  if (!loader_.load(url, callback)) callback(nullptr);
}

void Plugin::OnWebPageCreated(int page_id) {
  if (WebPage::FindById(page_id) && loader_.release) loader_.release(page_id);
}

}  // namespace tesselo
