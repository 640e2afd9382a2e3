#include "host/gecko/plugin.h"

#include <utility>

#include "core/feeds/javascript_page_handler.h"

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

void Plugin::SetBrowserLoader(BrowserLoader loader) {
  loader_ = std::move(loader);
  PageLoader::Install(loader_.load ? this : nullptr);
}

bool Plugin::Load(const string16& url, PageCallback ready) {
  return loader_.load && loader_.load(url, std::move(ready));
}

void Plugin::Release(int page_id) {
  if (loader_.release) loader_.release(page_id);
}

}  // namespace tesselo
