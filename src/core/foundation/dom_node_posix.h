#ifndef VISTRAMA_CORE_FOUNDATION_DOM_NODE_POSIX_H_
#define VISTRAMA_CORE_FOUNDATION_DOM_NODE_POSIX_H_

#include <libxml/tree.h>

#include <memory>

#include "core/foundation/dom_document.h"
#include "core/foundation/dom_node.h"

namespace tesselo {

// DomDocument over one libxml2 document, which it owns: destroying the
// wrapper frees the document. The document's _private points back here, so
// there is at most one wrapper per document.
class DomDocumentPosix : public DomDocument, public std::enable_shared_from_this<DomDocumentPosix> {
 public:
  // The existing wrapper of `doc`, or a new one that takes ownership of it.
  // Null for null.
  static std::shared_ptr<DomDocumentPosix> Wrap(xmlDocPtr doc);
  // A wrapper that leaves `doc` to its maker (a parser still building it):
  // destroying it frees nothing. Null when `doc` already has a wrapper.
  static std::shared_ptr<DomDocumentPosix> Borrow(xmlDocPtr doc);
  // A borrowed wrapper takes the document over.
  void TakeOwnership() { borrowed_ = false; }

  ~DomDocumentPosix() override;

  xmlDocPtr doc() const { return doc_; }
  bool IsHtml() const;

  void SetDocumentElement(const DomNodePtr& node) override;
  DomNodePtr GetDocumentElement() override;
  string16 GetUrl() override;
  DomNodePtr CreateElement(const string16& name) override;
  DomNodePtr CreateElementNS(const string16& namespace_uri,
                             const string16& qualified_name) override;
  DomNodePtr GetElementById(const string16& id) override;
  void GetElementsByTagName(const string16& name, DomNodeList* list) override;
  void GetElementsByTagNameNS(const string16& namespace_uri, const string16& local_name,
                              DomNodeList* list) override;
  void SelectNodes(const string16& xpath, DomNodeList* list) override;
  string16 ToXml() override;
  // Page stand-in (dom_node_posix_page.cc).
  void SetScrollPosition(float x, float y) override;
  float scroll_x() const { return scrollX_; }
  float scroll_y() const { return scrollY_; }

 protected:
  // For wrappers of a host's own documents: `doc` must have no wrapper yet;
  // a borrowed one is left to its maker.
  DomDocumentPosix(xmlDocPtr doc, bool borrowed);

 private:
  explicit DomDocumentPosix(xmlDocPtr doc);

  xmlDocPtr doc_;
  bool borrowed_ = false;
  float scrollX_ = 0.0f;
  float scrollY_ = 0.0f;
};

// DomNode over one libxml2 node. The wrapper keeps its document's wrapper
// (and so the whole libxml2 document) alive. A node without parent is owned
// by its wrapper and freed with it; a node in a tree belongs to the document.
// The node's _private points back here: asking again for a node whose wrapper
// lives gives the same wrapper.
class DomNodePosix : public DomNode, public std::enable_shared_from_this<DomNodePosix> {
  struct PassKey {};

 public:
  // Only Wrap makes wrappers; the key lets it use make_shared.
  DomNodePosix(PassKey, xmlNodePtr node, std::shared_ptr<DomDocumentPosix> document);

  // The wrapper of `node`; null for null and for nodes that have no wrapper
  // form (documents, namespace declarations).
  static std::shared_ptr<DomNodePosix> Wrap(xmlNodePtr node);
  // The libxml2 node of a wrapper made here, else null.
  static xmlNodePtr Unwrap(const DomNodePtr& node);

  ~DomNodePosix() override;

  xmlNodePtr node() const { return node_; }

  void GetChildNodes(DomNodeList* list) override;
  DomNodePtr GetFirstChild() override;
  DomNodePtr GetFirstChildElement() override;
  DomNodePtr GetLastChild() override;
  DomNodePtr GetLastChildElement() override;
  string16 GetLocalName() override;
  string16 GetNamespaceUri() override;
  void GetExpandedName(string16* namespace_uri, string16* local_name) override;
  void GetExpandedNameUtf8(std::string* namespace_uri, std::string* local_name) override;
  bool HasExpandedName(const string16& namespace_uri, const string16& local_name) override;
  DomNodePtr GetNextSibling() override;
  DomNodePtr GetNextSiblingElement() override;
  int GetNodeType() override;
  string16 GetNodeValue() override;
  DomNodePtr GetParentElement() override;
  string16 GetPrefix() override;
  DomNodePtr GetPreviousSibling() override;
  DomNodePtr GetPreviousSiblingElement() override;
  string16 GetNodeName() override;
  string16 GetTextContent() override;
  string16 GetAttribute(const string16& name) override;
  string16 GetAttributeNS(const string16& namespace_uri, const string16& local_name) override;
  bool HasAttribute(const string16& name) override;
  bool GetAttributeUtf8(std::string_view name, std::string* value) override;
  uint32_t GetAttributesUtf8(const std::string_view* names, size_t count,
                             std::string* values) override;
  void AppendTextContentUtf8(std::string* text) override;
  bool HasAttributeNS(const string16& namespace_uri, const string16& local_name) override;
  void RemoveAttribute(const string16& name) override;
  void RemoveAttributeNS(const string16& namespace_uri, const string16& local_name) override;
  void SetAttribute(const string16& name, const string16& value) override;
  void SetAttributeNS(const string16& namespace_uri, const string16& qualified_name,
                      const string16& value) override;
  void AddNamespace(const string16& prefix, const string16& namespace_uri) override;
  string16 LookupPrefix(const string16& namespace_uri) override;
  string16 LookupNamespaceUri(const string16& prefix) override;
  void AppendChild(const DomNodePtr& child) override;
  DomNodePtr AppendNewElementNS(const string16& namespace_uri,
                                const string16& qualified_name) override;
  DomNodePtr CloneNode(bool deep) override;
  void InsertBefore(const DomNodePtr& new_child, const DomNodePtr& reference) override;
  void ReplaceChild(const DomNodePtr& new_child, const DomNodePtr& old_child) override;
  void RemoveChild(const DomNodePtr& child) override;
  void GetElementsByTagName(const string16& name, DomNodeList* list) override;
  void GetElementsByTagNameNS(const string16& namespace_uri, const string16& local_name,
                              DomNodeList* list) override;
  void SelectNodes(const string16& xpath, DomNodeList* list) override;
  string16 ToXml() override;
  void ImportNamespaces(const DomNodePtr& other) override;
  // Page stand-ins (dom_node_posix_page.cc).
  DomRect GetBoundingRect() override;
  void SetScreenOffset(float x, float y) override;
  std::shared_ptr<Variant> ToVariant() override;

 private:
  friend class DomDocumentPosix;

  // Points the wrappers of `subtree` (which now belongs to another document)
  // at that document's wrapper.
  static void RehomeWrappers(xmlNodePtr subtree);

  xmlNodePtr node_;
  std::shared_ptr<DomDocumentPosix> document_;
  // The script value handed out last; it keeps this wrapper alive.
  std::weak_ptr<Variant> scriptValue_;
  float screenOffsetX_ = 0.0f;
  float screenOffsetY_ = 0.0f;
};

// Takes ownership of a document that libxml2 or libxslt just built and wraps
// it, clearing any back-pointers its nodes were copied with. Null for null.
DomDocumentPtr AdoptNewDocument(xmlDocPtr doc);

// Frees a parentless subtree. Nodes inside it that still have a wrapper are
// cut out first and left to their wrappers.
void FreeDetachedSubtree(xmlNodePtr node);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_DOM_NODE_POSIX_H_
