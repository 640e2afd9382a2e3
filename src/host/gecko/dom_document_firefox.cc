/*
 * Wraps a browser document's libxml2 tree once and hands the same wrapper out again while it
 * lives. The tree's _private slot serves as the lookup in Create, and a page's wrapper is reached
 * by downcasting the page's document.
 */
#include "host/gecko/dom_document_firefox.h"

#include "core/feeds/browser_page.h"
#include "core/foundation/thread_check.h"

namespace tesselo {

std::shared_ptr<DomDocumentFirefox> DomDocumentFirefox::Create(nsIDOMDocument* document) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (document == nullptr) return nullptr;
  _xmlDoc* tree = nullptr;
  if (XpcFailed(document->GetXmlDocument(&tree)) || tree == nullptr) return nullptr;
  if (tree->_private == nullptr)
    return std::shared_ptr<DomDocumentFirefox>(new DomDocumentFirefox(document, tree));
  // One wrapper per tree: node wrappers find their document through it. A
  // page added again while its old record waits for deletion shares it.
  auto* existing =
      dynamic_cast<DomDocumentFirefox*>(static_cast<DomDocumentPosix*>(tree->_private));
  // A wrapper of another kind, or one holding a different browser document, yields null; a second
  // wrapper is never put on the tree.
  if (existing == nullptr || existing->document() != document) return nullptr;
  // lock() answers null once the last owner is gone, so a result here can be null too.
  return std::static_pointer_cast<DomDocumentFirefox>(existing->weak_from_this().lock());
}

DomDocumentFirefox* DomDocumentFirefox::OfPage(const BrowserPage* page) {
  if (page == nullptr) return nullptr;
  return dynamic_cast<DomDocumentFirefox*>(page->document().get());
}

DomDocumentFirefox::DomDocumentFirefox(nsIDOMDocument* document, xmlDocPtr tree)
    : BrowserDocumentHolder(document), DomDocumentPosix(tree, /*borrowed=*/true) {}

void DomDocumentFirefox::SetScriptContext(nsIDOMWindow* window, XpcScriptContext* context) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  contextWindow_ = window;
  scriptContext_ = context;
}

}  // namespace tesselo
