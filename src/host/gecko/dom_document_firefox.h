// The document of a browser page as the engine reads it: the browser
// document's own libxml2 tree through the engine's DOM (DomDocumentPosix),
// plus the browser document itself and, once page script binds a
// TesseloContext to the document, the page's script context, where the
// page's script values find it. Main thread only, like the browser's DOM.
#ifndef VISTRAMA_HOST_GECKO_DOM_DOCUMENT_FIREFOX_H_
#define VISTRAMA_HOST_GECKO_DOM_DOCUMENT_FIREFOX_H_

#include <memory>

#include "core/foundation/dom_node_posix.h"
#include "host/xpc/xpc_dom.h"

namespace tesselo {

class BrowserPage;

// Holds the browser document, whose tree the wrapper reads. A base of its
// own, placed first: it is released after the tree's wrapper has let go of
// the tree.
class BrowserDocumentHolder {
 protected:
  explicit BrowserDocumentHolder(nsIDOMDocument* document) : document_(document) {}
  ~BrowserDocumentHolder() = default;

  XpcPtr<nsIDOMDocument> document_;
};

class DomDocumentFirefox final : private BrowserDocumentHolder, public DomDocumentPosix {
 public:
  // The wrapper of `document`'s tree, holding the document for its own life
  // (and so for that of every node wrapper of the tree): the live one when
  // there is one, else a new one. Null for null, for a document without a
  // tree and for one whose tree has a wrapper of another kind.
  static std::shared_ptr<DomDocumentFirefox> Create(nsIDOMDocument* document);
  // The wrapper of `page`'s document; null without a page or when its
  // document is of another kind.
  static DomDocumentFirefox* OfPage(const BrowserPage* page);

  // The browser document; never null.
  nsIDOMDocument* document() const { return document_.get(); }

  // The page's script context (that of the document's window); null until a
  // context was bound. The context belongs to `window`, which the wrapper
  // keeps from then on; both may be null.
  XpcScriptContext* script_context() const { return scriptContext_; }
  void SetScriptContext(nsIDOMWindow* window, XpcScriptContext* context);

 private:
  DomDocumentFirefox(nsIDOMDocument* document, xmlDocPtr tree);

  XpcPtr<nsIDOMWindow> contextWindow_;
  XpcScriptContext* scriptContext_ = nullptr;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_DOM_DOCUMENT_FIREFOX_H_
