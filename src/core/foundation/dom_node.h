#ifndef VISTRAMA_CORE_FOUNDATION_DOM_NODE_H_
#define VISTRAMA_CORE_FOUNDATION_DOM_NODE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/string16.h"

namespace tesselo {

class DomNode;
class Variant;
using DomNodePtr = std::shared_ptr<DomNode>;
// Out-parameter of child, tag-name and XPath queries.
using DomNodeList = std::vector<DomNodePtr>;

// An element's box as laid out in its page.
struct DomRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

// One node of an XML or HTML document, parsed by the engine or a live page.
// Every operation has a default body (empty text, null, 0, false, nothing), so
// an implementation overrides only what its documents support. Nothing throws.
// A document and its nodes are used by one thread at a time.
class DomNode {
 public:
  // DOM node types; 0 for anything else.
  enum NodeType {
    kElementNode = 1,
    kAttributeNode = 2,
    kTextNode = 3,
    kCdataSectionNode = 4,
    kEntityReferenceNode = 5,
    kEntityNode = 6,
    kProcessingInstructionNode = 7,
    kCommentNode = 8,
    kDocumentNode = 9,
    kDocumentTypeNode = 10,
    kDocumentFragmentNode = 11,
    kNotationNode = 12,
  };

  virtual ~DomNode() = default;

  // Clears `list`, then all children of every type in order.
  virtual void GetChildNodes(DomNodeList* list);
  virtual DomNodePtr GetFirstChild();
  virtual DomNodePtr GetFirstChildElement();
  virtual DomNodePtr GetLastChild();
  virtual DomNodePtr GetLastChildElement();
  virtual string16 GetLocalName();
  // Empty when the node has no namespace.
  virtual string16 GetNamespaceUri();
  // GetNamespaceUri and GetLocalName into the given strings, reusing their
  // storage: readers that look at every element name allocate nothing.
  virtual void GetExpandedName(string16* namespace_uri, string16* local_name);
  // The same in UTF-8, for readers that compare names with known ones.
  virtual void GetExpandedNameUtf8(std::string* namespace_uri, std::string* local_name);
  // Whether the node's namespace URI (empty for none) and local name are
  // these, compared without making strings where the node allows it.
  virtual bool HasExpandedName(const string16& namespace_uri, const string16& local_name);
  virtual DomNodePtr GetNextSibling();
  virtual DomNodePtr GetNextSiblingElement();
  virtual int GetNodeType();
  // Content of text, CDATA, comment and processing-instruction nodes only.
  virtual string16 GetNodeValue();
  // Null when the parent is not an element (the root's parent is the document).
  virtual DomNodePtr GetParentElement();
  virtual string16 GetPrefix();
  virtual DomNodePtr GetPreviousSibling();
  virtual DomNodePtr GetPreviousSiblingElement();
  // Qualified name of elements and attributes; "#text", "#cdata-section",
  // "#comment" for those nodes.
  virtual string16 GetNodeName();
  // Concatenated text of the node and its descendants; an attribute's value.
  virtual string16 GetTextContent();
  // GetTextContent in UTF-8, appended to `text`.
  virtual void AppendTextContentUtf8(std::string* text);
  // Empty when absent.
  virtual string16 GetAttribute(const string16& name);
  virtual string16 GetAttributeNS(const string16& namespace_uri, const string16& local_name);
  virtual bool HasAttribute(const string16& name);
  // GetAttribute in UTF-8 into `value` (cleared first); false when absent.
  // For readers that keep UTF-8: where the document holds UTF-8 the value is
  // copied as it is, without a round trip through UTF-16.
  virtual bool GetAttributeUtf8(std::string_view name, std::string* value);
  // GetAttributeUtf8 of `count` names (at most 32) into values[0..count), in
  // one visit of the attributes where the node allows it. Bit i of the result
  // is what GetAttributeUtf8 would return for names[i].
  virtual uint32_t GetAttributesUtf8(const std::string_view* names, size_t count,
                                     std::string* values);
  virtual bool HasAttributeNS(const string16& namespace_uri, const string16& local_name);
  virtual void RemoveAttribute(const string16& name);
  virtual void RemoveAttributeNS(const string16& namespace_uri, const string16& local_name);
  virtual void SetAttribute(const string16& name, const string16& value);
  virtual void SetAttributeNS(const string16& namespace_uri, const string16& qualified_name,
                              const string16& value);
  // Declares a namespace on this element.
  virtual void AddNamespace(const string16& prefix, const string16& namespace_uri);
  // Prefix bound to the URI in scope; empty for none or the default namespace.
  virtual string16 LookupPrefix(const string16& namespace_uri);
  virtual string16 LookupNamespaceUri(const string16& prefix);
  // Moves `child` (from wherever it is) to the end of this node's children.
  virtual void AppendChild(const DomNodePtr& child);
  // Appends a new element and returns it; null where unsupported. A prefix
  // already bound to the URI here is used as it is; otherwise the new
  // element declares it.
  virtual DomNodePtr AppendNewElementNS(const string16& namespace_uri,
                                        const string16& qualified_name);
  // A parentless copy, with its subtree when `deep`.
  virtual DomNodePtr CloneNode(bool deep);
  // Moves `new_child` immediately before `reference` (at the end when null).
  virtual void InsertBefore(const DomNodePtr& new_child, const DomNodePtr& reference);
  // The old child is left without parent.
  virtual void ReplaceChild(const DomNodePtr& new_child, const DomNodePtr& old_child);
  virtual void RemoveChild(const DomNodePtr& child);
  // Replaces `list` with the descendant elements of that name (never this
  // node) in document order; names compare ignoring ASCII case in HTML
  // documents.
  virtual void GetElementsByTagName(const string16& name, DomNodeList* list);
  // The same for elements with that namespace URI and local name.
  virtual void GetElementsByTagNameNS(const string16& namespace_uri, const string16& local_name,
                                      DomNodeList* list);
  // Clears `list`, then the node set of an XPath 1.0 expression with this node
  // as context node, in document order. No prefixes are registered, so names
  // are written without prefixes. A bad expression gives an empty list.
  virtual void SelectNodes(const string16& xpath, DomNodeList* list);
  // The node and its subtree as markup.
  virtual string16 ToXml();
  // Declares here every namespace in scope at `other` whose prefix and URI
  // are both not yet in scope here.
  virtual void ImportNamespaces(const DomNodePtr& other);

  // What only a live page's DOM knows. The element's box as laid out in the
  // page, relative to the visible part of the page plus the screen offset
  // (screen coordinates once hover handling has set the offset); all zero by
  // default and on failure. The libxml2 stand-in has no layout: it reads the
  // element's "left", "top", "width" and "height" attributes (document
  // position and size), less the document's scroll position.
  virtual DomRect GetBoundingRect();
  // Added to the bounding rectangle of this node (this wrapper) from now on;
  // 0, 0 at first. Ignored by default.
  virtual void SetScreenOffset(float x, float y);
  // The page-script value standing for the node: asked again for the same
  // node while script holds the value, it gives the same value (VariantEquals).
  // Empty by default.
  virtual std::shared_ptr<Variant> ToVariant();
};

// Splits at the last ":"; without one the prefix is empty and the local name
// is the whole text.
void SplitQualifiedName(const string16& qualified_name, string16* prefix, string16* local_name);

// The node's text content with the five XML entities decoded; "" for null.
string16 GetNodeText(const DomNodePtr& node);
// The node's text content with HTML character references decoded.
string16 GetNodeHtmlText(const DomNodePtr& node);

// Appends every child element (children only) whose local name and namespace
// URI equal the given ones exactly; an empty URI matches elements in no
// namespace. The list is not cleared.
void GetChildElements(const DomNodePtr& node, const string16& namespace_uri,
                      const string16& local_name, DomNodeList* list);
// The first such child element, or null.
DomNodePtr FindChildElement(const DomNodePtr& node, const string16& namespace_uri,
                            const string16& local_name);
// The first child element whose qualified name equals `qualified_name`.
DomNodePtr FindChildElementByName(const DomNodePtr& node, const string16& qualified_name);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_DOM_NODE_H_
