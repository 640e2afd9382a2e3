/*
 * Parses HTML or XML text with libxml2 into reference-counted document objects and plays mouse
 * events to the listeners registered on them. MakeXpcHostDocument puts the parsed tree, the
 * address and the listener list into one DocumentCore, which the HTML or XML document object then
 * owns. The free functions take a plain nsIDOMDocument and get back to that state through CoreOf,
 * so a document of some other class yields an empty result instead of an error. Nodes handed out
 * point into the tree and hold their document, which keeps the tree allocated.
 */
#include "host/browserhost/xpc_dom_host.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <utility>

namespace tesselo {

// Forget gives up the temporary's reference without releasing it, so the caller receives a counted
// pointer to release, while the window keeps its own.
nsresult XpcHostWindow::GetDocument(nsIDOMDocument** document) {
  *document = XpcPtr<nsIDOMDocument>(document_.get()).Forget();
  return NS_OK;
}

// The context is the address of a member of this window. It stays the same for the window's life,
// differs between live windows and carries no reference count, so it serves for comparing, not for
// reading.
nsresult XpcHostWindow::GetScriptContext(XpcScriptContext** context) {
  *context = script_context();
  return NS_OK;
}

namespace {

struct Listener {
  std::u16string type;
  XpcPtr<nsIDOMEventListener> listener;
  bool capture;
};

// The document's shared part: its tree and listeners.
class DocumentCore {
 public:
  DocumentCore(xmlDocPtr doc, std::u16string url) : doc_(doc), url_(std::move(url)) {}
  // The core owns the tree, so a raw xmlNodePtr taken from it dangles once the document object is
  // gone.
  ~DocumentCore() { xmlFreeDoc(doc_); }
  xmlDocPtr doc_;
  std::u16string url_;
  std::vector<Listener> listeners_;
};

nsresult AddListener(DocumentCore* core, const std::u16string& type, nsIDOMEventListener* listener,
                     bool capture) {
  // Refusing null here lets FireXpcHostMouseEvent call the stored listeners without a check.
  if (listener == nullptr) return NS_ERROR_INVALID_ARG;
  // Type, listener and capture flag together identify a registration. Adding one listener for one
  // type with capture true, then false, then true again leaves two entries, and the third call
  // still reports success.
  for (const Listener& l : core->listeners_) {
    if (l.type == type && l.listener.get() == listener && l.capture == capture) return NS_OK;
  }
  core->listeners_.push_back(Listener{type, XpcPtr<nsIDOMEventListener>(listener), capture});
  return NS_OK;
}

nsresult RemoveListener(DocumentCore* core, const std::u16string& type,
                        nsIDOMEventListener* listener, bool capture) {
  // AddListener keeps the triples distinct, so at most one entry goes. Finding nothing to remove
  // is also NS_OK.
  std::erase_if(core->listeners_, [&](const Listener& l) {
    return l.type == type && l.listener.get() == listener && l.capture == capture;
  });
  return NS_OK;
}

// The document part both kinds share, over the same parsed tree and
// listener list.
template <class DocumentInterface>
class HostDocument : public XpcObject<DocumentInterface, nsIDOMEventTarget> {
 public:
  explicit HostDocument(std::unique_ptr<DocumentCore> core) : core_(std::move(core)) {}
  // libxml2 gives xmlDoc and xmlNode the same leading fields (type, children, next and so on),
  // which makes this cast usable. A caller must look at the type first, since the fields after
  // that shared head differ.
  nsresult GetXmlNode(_xmlNode** node) override {
    *node = reinterpret_cast<xmlNodePtr>(core_->doc_);
    return NS_OK;
  }
  nsresult GetDefaultView(nsIDOMWindow** window) override {
    *window = nullptr;
    return NS_OK;
  }
  nsresult GetXmlDocument(_xmlDoc** document) override {
    *document = core_->doc_;
    return NS_OK;
  }
  nsresult AddEventListener(const std::u16string& type, nsIDOMEventListener* listener,
                            bool capture) override {
    return AddListener(core_.get(), type, listener, capture);
  }
  nsresult RemoveEventListener(const std::u16string& type, nsIDOMEventListener* listener,
                               bool capture) override {
    return RemoveListener(core_.get(), type, listener, capture);
  }
  // Borrowed: the pointer lasts as long as this document object does.
  DocumentCore* core() { return core_.get(); }

 protected:
  ~HostDocument() override = default;
  std::unique_ptr<DocumentCore> core_;
};

class XmlDocument final : public HostDocument<nsIDOMDocument> {
 public:
  using HostDocument::HostDocument;

 private:
  ~XmlDocument() override = default;
};

class HtmlDocument final : public HostDocument<nsIDOMHTMLDocument> {
 public:
  using HostDocument::HostDocument;
  nsresult GetURL(std::u16string* url) override {
    *url = core_->url_;
    return NS_OK;
  }

 private:
  ~HtmlDocument() override = default;
};

// A null document also ends in nullptr, because dynamic_cast passes null through. The core stays
// owned by the document, so the caller must keep the document alive while using it.
DocumentCore* CoreOf(nsIDOMDocument* document) {
  if (auto* html = dynamic_cast<HtmlDocument*>(document)) return html->core();
  if (auto* xml = dynamic_cast<XmlDocument*>(document)) return xml->core();
  return nullptr;
}

class MouseEvent final : public XpcObject<nsIDOMMouseEvent> {
 public:
  MouseEvent(std::u16string type, nsIDOMEventTarget* target, nsIDOMEventTarget* current,
             int screen_x, int screen_y, int client_x, int client_y)
      : type_(std::move(type)),
        target_(target),
        current_(current),
        screenX_(screen_x),
        screenY_(screen_y),
        clientX_(client_x),
        clientY_(client_y) {}
  nsresult GetType(std::u16string* type) override {
    *type = type_;
    return NS_OK;
  }
  nsresult GetTarget(nsIDOMEventTarget** target) override {
    *target = XpcPtr<nsIDOMEventTarget>(target_.get()).Forget();
    return NS_OK;
  }
  nsresult GetCurrentTarget(nsIDOMEventTarget** target) override {
    *target = XpcPtr<nsIDOMEventTarget>(current_.get()).Forget();
    return NS_OK;
  }
  nsresult GetScreenX(int32_t* x) override {
    *x = screenX_;
    return NS_OK;
  }
  nsresult GetScreenY(int32_t* y) override {
    *y = screenY_;
    return NS_OK;
  }
  nsresult GetClientX(int32_t* x) override {
    *x = clientX_;
    return NS_OK;
  }
  nsresult GetClientY(int32_t* y) override {
    *y = clientY_;
    return NS_OK;
  }

 private:
  ~MouseEvent() override = default;
  std::u16string type_;
  // Held by reference count, so a listener that keeps the event can still ask for its targets
  // after the firing is over.
  XpcPtr<nsIDOMEventTarget> target_;
  XpcPtr<nsIDOMEventTarget> current_;
  int screenX_, screenY_, clientX_, clientY_;
};

std::u16string Widen(const std::string& text) {
  // Page addresses of the host are ASCII.
  return std::u16string(text.begin(), text.end());
}

// Walks depth first in document order: an element is tested before its children, and its children
// before its next sibling. In <a><c><b/></c><b/></a> a search for "b" returns the one inside c.
// The comparison is case-sensitive, and libxml2's HTML parser lowercases element names, so "DIV"
// finds nothing in an HTML document.
xmlNodePtr FindElement(xmlNodePtr node, const char* name) {
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && node->name != nullptr &&
        std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0)
      return node;
    if (xmlNodePtr inner = FindElement(node->children, name)) return inner;
  }
  return nullptr;
}

}  // namespace

XpcPtr<nsIDOMDocument> MakeXpcHostDocument(const std::string& text, const std::string& url,
                                           bool html) {
  // The HTML parser's flags of the same names have the same values, so one set serves both
  // parsers. NONET keeps libxml2 from fetching anything over the network.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDocPtr doc = html ? htmlReadMemory(text.data(), static_cast<int>(text.size()), url.c_str(),
                                        "UTF-8", options | HTML_PARSE_NOIMPLIED)
                       : xmlReadMemory(text.data(), static_cast<int>(text.size()), url.c_str(),
                                       "UTF-8", options);
  // The HTML parser repairs broken markup, but without a recover option the XML parser returns no
  // tree for text that is not well-formed, such as <a><b></a>.
  if (doc == nullptr) return XpcPtr<nsIDOMDocument>();
  auto core = std::make_unique<DocumentCore>(doc, Widen(url));
  if (html) return XpcPtr<nsIDOMDocument>(XpcMake<HtmlDocument>(std::move(core)));
  return XpcPtr<nsIDOMDocument>(XpcMake<XmlDocument>(std::move(core)));
}

std::vector<nsresult> FireXpcHostMouseEvent(nsIDOMDocument* document, const std::u16string& type,
                                            nsIDOMEventTarget* target, int screen_x, int screen_y,
                                            int client_x, int client_y) {
  std::vector<nsresult> results;
  DocumentCore* core = CoreOf(document);
  if (core == nullptr) return results;
  // Besides being the event's current target, this reference keeps the document and its core alive
  // if a listener drops the last other one.
  XpcPtr<nsIDOMEventTarget> current = XpcQuery<nsIDOMEventTarget>(document);
  XpcPtr<MouseEvent> event =
      XpcMake<MouseEvent>(type, target, current.get(), screen_x, screen_y, client_x, client_y);
  // A copy: a listener may remove itself.
  const std::vector<Listener> listeners = core->listeners_;
  // Listeners of another type or without capture are skipped and add no result, so the results
  // line up with the matching listeners, not with the whole list. A failed result does not stop
  // the ones after it.
  for (const Listener& l : listeners) {
    if (l.type == type && l.capture) results.push_back(l.listener->HandleEvent(event.get()));
  }
  return results;
}

size_t XpcHostListenerCount(nsIDOMDocument* document) {
  DocumentCore* core = CoreOf(document);
  return core == nullptr ? 0 : core->listeners_.size();
}

XpcPtr<nsIDOMNode> FindXpcHostElement(nsIDOMDocument* document, const std::string& name) {
  DocumentCore* core = CoreOf(document);
  if (core == nullptr) return XpcPtr<nsIDOMNode>();
  xmlNodePtr node = FindElement(core->doc_->children, name.c_str());
  if (node == nullptr) return XpcPtr<nsIDOMNode>();
  // A new wrapper is made on each call, so two lookups of one element give different objects
  // around the same libxml2 node. Compare them through GetXmlNode, not by pointer.
  return XpcPtr<nsIDOMNode>(XpcMake<XpcHostNode>(document, node));
}

}  // namespace tesselo
