#include "host/gecko/plugin.h"

#include "host/gecko/web_page.h"

namespace tesselo {

Plugin* Plugin::Instance() {
  // Lives for the process: page handlers may release loads at exit.
  static auto* plugin = new Plugin;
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
