// A page for tests of the host object's launch button: its script names the
// page's first image as an item of a feed, so the page places the button
// over it.
#ifndef VISTRAMA_TESTS_HOST_HOST_LAUNCH_PAGE_H_
#define VISTRAMA_TESTS_HOST_HOST_LAUNCH_PAGE_H_

#include <memory>

#include "core/foundation/dom_document.h"
#include "core/foundation/in_memory_variant.h"
#include "host/gecko/in_memory_page_script.h"
#include "host/gecko/web_page.h"

namespace tesselo {
namespace testing_support {

// The page at `url`; `image` gets its image element.
inline std::unique_ptr<WebPage> MakeHostLaunchPage(const string16& url, DomNodePtr* image) {
  auto page = std::make_unique<WebPage>(url, nullptr, nullptr);
  page->SetDocument(DomDocument::ParseHtml(
      "<html><head></head><body><img src='a.jpg' width='100' height='80'><p>x</p></body></html>",
      url, 0));
  InstallInMemoryPageScript(page.get());
  DomNodeList images;
  page->document()->GetElementsByTagName(u"img", &images);
  *image = images.empty() ? nullptr : images[0];
  InMemoryVariantPtr descriptor = InMemoryVariant::Object();
  descriptor->SetProperty(u"element", (*image)->ToVariant());
  descriptor->SetProperty(u"id", InMemoryVariant::String(u"item&1"));
  descriptor->SetProperty(u"feedUri", InMemoryVariant::String(u"https://feeds.example/a#b"));
  InMemoryVariantPtr handler = InMemoryVariant::Object();
  handler->SetProperty(u"elements", Variant::CreateArray({descriptor}));
  page->RegisterObject(u"pageHandler", handler);
  return page;
}

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_HOST_HOST_LAUNCH_PAGE_H_
