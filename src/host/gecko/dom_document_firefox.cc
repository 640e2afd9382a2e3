#include "host/gecko/dom_document_firefox.h"

#include "core/feeds/browser_page.h"
#include "core/foundation/thread_check.h"

namespace tesselo {

std::shared_ptr<DomDocumentFirefox> DomDocumentFirefox::Create(nsIDOMDocument* document) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (document == nullptr) return nullptr;
  _xmlDoc* tree = nullptr;
  if (XpcFailed(document->GetXmlDocument(&tree)) || tree == nullptr) return nullptr;
  // One wrapper per tree: node wrappers find their document through it.
  if (tree->_private != nullptr) return nullptr;
  return std::shared_ptr<DomDocumentFirefox>(new DomDocumentFirefox(document, tree));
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
