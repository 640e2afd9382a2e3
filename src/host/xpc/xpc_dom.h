// Browser documents as components reach them: windows, documents (the URL,
// whether it is HTML, the parsed tree as a libxml2 document), nodes (their
// libxml2 node), events and their targets. Declarations of the project's
// own; the host program implements them over libxml2 trees it parses. Main
// thread only.
#ifndef VISTRAMA_HOST_XPC_XPC_DOM_H_
#define VISTRAMA_HOST_XPC_XPC_DOM_H_

#include <string>

#include "host/xpc/xpc_base.h"

struct _xmlDoc;
struct _xmlNode;
struct XpcScriptContext;

class nsIDOMDocument;

class nsIDOMWindow : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("eecdfaea-e019-42de-b040-ee32a6dc7707");
  virtual nsresult GetDocument(nsIDOMDocument** document) = 0;
  // The window's script context (its script global object's); null when it
  // has none.
  virtual nsresult GetScriptContext(XpcScriptContext** context) = 0;
};

class nsIDOMNode : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("d3cae50c-b8b5-4039-a313-f201a4d6d039");
  // The node of the document's libxml2 tree; it lives as long as the
  // document.
  virtual nsresult GetXmlNode(_xmlNode** node) = 0;
};

class nsIDOMDocument : public nsIDOMNode {
 public:
  static constexpr nsID kIID = XpcId("12cc13b3-faf8-43f5-ab52-4c054193e20e");
  using XpcParent = nsIDOMNode;
  // The window showing the document; null when none.
  virtual nsresult GetDefaultView(nsIDOMWindow** window) = 0;
  // The parsed tree, owned by the document.
  virtual nsresult GetXmlDocument(_xmlDoc** document) = 0;
};

// Answered only by HTML documents.
class nsIDOMHTMLDocument : public nsIDOMDocument {
 public:
  static constexpr nsID kIID = XpcId("3222690b-be9a-422c-97fa-c700c7651114");
  using XpcParent = nsIDOMDocument;
  // UTF-16.
  virtual nsresult GetURL(std::u16string* url) = 0;
};

class nsIDOMEventTarget;

class nsIDOMEvent : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("5183b7d7-3c65-46e2-a91d-4585efc82495");
  virtual nsresult GetType(std::u16string* type) = 0;
  // Where the event happened (a node, or another target).
  virtual nsresult GetTarget(nsIDOMEventTarget** target) = 0;
  // Whose listener is running.
  virtual nsresult GetCurrentTarget(nsIDOMEventTarget** target) = 0;
};

class nsIDOMMouseEvent : public nsIDOMEvent {
 public:
  static constexpr nsID kIID = XpcId("bb974b22-8c1f-4a2f-942c-64b195320789");
  using XpcParent = nsIDOMEvent;
  virtual nsresult GetScreenX(int32_t* x) = 0;
  virtual nsresult GetScreenY(int32_t* y) = 0;
  virtual nsresult GetClientX(int32_t* x) = 0;
  virtual nsresult GetClientY(int32_t* y) = 0;
};

class nsIDOMEventListener : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("c53e46a5-b8e3-410c-9196-060c77876e23");
  virtual nsresult HandleEvent(nsIDOMEvent* event) = 0;
};

class nsIDOMEventTarget : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("7d121305-5db2-45a8-af9b-50e9fc4d4959");
  // The target holds the listener until it is removed with the same type
  // and capture flag.
  virtual nsresult AddEventListener(const std::u16string& type, nsIDOMEventListener* listener,
                                    bool use_capture) = 0;
  virtual nsresult RemoveEventListener(const std::u16string& type, nsIDOMEventListener* listener,
                                       bool use_capture) = 0;
};

#endif  // VISTRAMA_HOST_XPC_XPC_DOM_H_
