// Browser pages as the browser-host program plays them: a window and its
// document, parsed by libxml2 from HTML (an HTML document) or XML (a plain
// document, as a window of the browser itself), whose listeners the program fires mouse
// events at. Main thread only.
#ifndef VISTRAMA_HOST_BROWSERHOST_XPC_DOM_HOST_H_
#define VISTRAMA_HOST_BROWSERHOST_XPC_DOM_HOST_H_

#include <string>
#include <vector>

#include "host/xpc/xpc_dom.h"

namespace tesselo {

class XpcHostDocument;

class XpcHostWindow final : public XpcObject<nsIDOMWindow> {
 public:
  XpcHostWindow() = default;
  nsresult GetDocument(nsIDOMDocument** document) override;
  nsresult GetScriptContext(XpcScriptContext** context) override;
  // The document shown; the window holds it, and is its default view while
  // it shows it (a host document's, for others nothing changes).
  void SetDocument(nsIDOMDocument* document);
  // An opaque context of the window's own (its address).
  XpcScriptContext* script_context() { return reinterpret_cast<XpcScriptContext*>(&contextTag_); }

 private:
  ~XpcHostWindow() override;
  XpcPtr<nsIDOMDocument> document_;
  int contextTag_ = 0;
};

// A node of a host document (any libxml2 node of its tree).
class XpcHostNode final : public XpcObject<nsIDOMNode, nsIDOMEventTarget> {
 public:
  XpcHostNode(nsIDOMDocument* owner, _xmlNode* node) : owner_(owner), node_(node) {}
  nsresult GetXmlNode(_xmlNode** node) override {
    *node = node_;
    return NS_OK;
  }
  nsresult AddEventListener(const std::u16string&, nsIDOMEventListener*, bool) override {
    return NS_OK;
  }
  nsresult RemoveEventListener(const std::u16string&, nsIDOMEventListener*, bool) override {
    return NS_OK;
  }

 private:
  ~XpcHostNode() override = default;
  XpcPtr<nsIDOMDocument> owner_;  // Keeps the tree.
  _xmlNode* const node_;
};

// An event target that is not a node (a stand-in for the window's own
// targets): hover events aimed at it are not about an element.
class XpcHostOtherTarget final : public XpcObject<nsIDOMEventTarget> {
 public:
  nsresult AddEventListener(const std::u16string&, nsIDOMEventListener*, bool) override {
    return NS_OK;
  }
  nsresult RemoveEventListener(const std::u16string&, nsIDOMEventListener*, bool) override {
    return NS_OK;
  }

 private:
  ~XpcHostOtherTarget() override = default;
};

// Parses `text` as HTML (an HTML document that answers nsIDOMHTMLDocument)
// or as XML (a plain document); null when libxml2 makes no tree. The URL is
// the page's address.
XpcPtr<nsIDOMDocument> MakeXpcHostDocument(const std::string& text, const std::string& url,
                                           bool html);

// The capturing listeners of a host document for `type`, fired in order
// with a mouse event whose target is `target` and whose current target is
// the document. Returns each listener's result.
std::vector<nsresult> FireXpcHostMouseEvent(nsIDOMDocument* document, const std::u16string& type,
                                            nsIDOMEventTarget* target, int screen_x, int screen_y,
                                            int client_x, int client_y);
// How many listeners the document holds.
size_t XpcHostListenerCount(nsIDOMDocument* document);

// The node for the first element named `name` of the document, or null.
XpcPtr<nsIDOMNode> FindXpcHostElement(nsIDOMDocument* document, const std::string& name);

}  // namespace tesselo

#endif  // VISTRAMA_HOST_BROWSERHOST_XPC_DOM_HOST_H_
