/*
 * Gives DomNode its fallback behaviour and builds the free search and text helpers on its virtual
 * interface. Plain accessors answer with empty values and edits do nothing, while the
 * expanded-name, UTF-8 and batch attribute readers are derived from the UTF-16 virtuals. A
 * subclass that overrides those basic getters therefore gets the derived readers with no further
 * work. The child searches step through GetFirstChildElement and GetNextSiblingElement, so they
 * find nothing on a node that leaves the former at its default.
 */
#include "core/foundation/dom_node.h"

#include "core/foundation/html_entities.h"
#include "core/foundation/utf_lossy.h"
#include "core/foundation/xml_escape.h"

namespace tesselo {

// The list is left as it was, here and in the other list queries below, so results from an earlier
// call stay in it.
void DomNode::GetChildNodes(DomNodeList*) {}
DomRect DomNode::GetBoundingRect() { return DomRect(); }
void DomNode::SetScreenOffset(float, float) {}
std::shared_ptr<Variant> DomNode::ToVariant() { return nullptr; }
DomNodePtr DomNode::GetFirstChild() { return nullptr; }
DomNodePtr DomNode::GetFirstChildElement() { return nullptr; }
DomNodePtr DomNode::GetLastChild() { return nullptr; }
DomNodePtr DomNode::GetLastChildElement() { return nullptr; }
string16 DomNode::GetLocalName() { return string16(); }
string16 DomNode::GetNamespaceUri() { return string16(); }
void DomNode::GetExpandedName(string16* namespace_uri, string16* local_name) {
  *namespace_uri = GetNamespaceUri();
  *local_name = GetLocalName();
}
void DomNode::GetExpandedNameUtf8(std::string* namespace_uri, std::string* local_name) {
  string16 namespace16, local16;
  GetExpandedName(&namespace16, &local16);
  *namespace_uri = Utf16ToUtf8Lossy(namespace16);
  *local_name = Utf16ToUtf8Lossy(local16);
}
// A local name that differs settles the answer without asking for the namespace. DomNodePosix
// comes back to this body when either name is not plain ASCII.
bool DomNode::HasExpandedName(const string16& namespace_uri, const string16& local_name) {
  return GetLocalName() == local_name && GetNamespaceUri() == namespace_uri;
}
DomNodePtr DomNode::GetNextSibling() { return nullptr; }
DomNodePtr DomNode::GetNextSiblingElement() { return nullptr; }
int DomNode::GetNodeType() { return 0; }
string16 DomNode::GetNodeValue() { return string16(); }
DomNodePtr DomNode::GetParentElement() { return nullptr; }
string16 DomNode::GetPrefix() { return string16(); }
DomNodePtr DomNode::GetPreviousSibling() { return nullptr; }
DomNodePtr DomNode::GetPreviousSiblingElement() { return nullptr; }
string16 DomNode::GetNodeName() { return string16(); }
string16 DomNode::GetTextContent() { return string16(); }
string16 DomNode::GetAttribute(const string16&) { return string16(); }
string16 DomNode::GetAttributeNS(const string16&, const string16&) { return string16(); }
bool DomNode::HasAttribute(const string16&) { return false; }
bool DomNode::GetAttributeUtf8(std::string_view name, std::string* value) {
  value->clear();
  const string16 name16 = Utf8ToUtf16Lossy(std::string(name));
  // Separates an attribute that is present but empty, which gives true and "", from an absent one,
  // which gives false and "".
  if (!HasAttribute(name16)) return false;
  *value = Utf16ToUtf8Lossy(GetAttribute(name16));
  return true;
}
uint32_t DomNode::GetAttributesUtf8(const std::string_view* names, size_t count,
                                    std::string* values) {
  uint32_t found = 0;
  // The result has 32 bits and shifting 1u by 32 is undefined, so later names are skipped and
  // their values are not even cleared. With three names of which the first and third are present,
  // the result is 1 | 4 = 5 and values[1] is empty.
  for (size_t i = 0; i < count && i < 32; ++i) {
    if (GetAttributeUtf8(names[i], &values[i])) found |= 1u << i;
  }
  return found;
}
void DomNode::AppendTextContentUtf8(std::string* text) {
  text->append(Utf16ToUtf8Lossy(GetTextContent()));
}
bool DomNode::HasAttributeNS(const string16&, const string16&) { return false; }
void DomNode::RemoveAttribute(const string16&) {}
void DomNode::RemoveAttributeNS(const string16&, const string16&) {}
void DomNode::SetAttribute(const string16&, const string16&) {}
void DomNode::SetAttributeNS(const string16&, const string16&, const string16&) {}
void DomNode::AddNamespace(const string16&, const string16&) {}
string16 DomNode::LookupPrefix(const string16&) { return string16(); }
string16 DomNode::LookupNamespaceUri(const string16&) { return string16(); }
// The void edits give the caller no sign that nothing happened; AppendNewElementNS and CloneNode
// show it by returning null.
void DomNode::AppendChild(const DomNodePtr&) {}
DomNodePtr DomNode::AppendNewElementNS(const string16&, const string16&) { return nullptr; }
DomNodePtr DomNode::CloneNode(bool) { return nullptr; }
void DomNode::InsertBefore(const DomNodePtr&, const DomNodePtr&) {}
void DomNode::ReplaceChild(const DomNodePtr&, const DomNodePtr&) {}
void DomNode::RemoveChild(const DomNodePtr&) {}
void DomNode::GetElementsByTagName(const string16&, DomNodeList*) {}
void DomNode::GetElementsByTagNameNS(const string16&, const string16&, DomNodeList*) {}
void DomNode::SelectNodes(const string16&, DomNodeList*) {}
string16 DomNode::ToXml() { return string16(); }
void DomNode::ImportNamespaces(const DomNodePtr&) {}

// "a:b:c" splits into "a:b" and "c", and "x:" gives an empty local name, which the
// element-creating callers reject. `prefix` must not be the string passed as `qualified_name`,
// because it is overwritten before the local name is read.
void SplitQualifiedName(const string16& qualified_name, string16* prefix, string16* local_name) {
  size_t colon = qualified_name.rfind(u':');
  if (colon == string16::npos) {
    prefix->clear();
    *local_name = qualified_name;
    return;
  }
  *prefix = qualified_name.substr(0, colon);
  *local_name = qualified_name.substr(colon + 1);
}

// The parser has already decoded the text once, so this is a second pass for doubly escaped
// content: "&amp;lt;" in the source is "&lt;" as text content and "<" here.
string16 GetNodeText(const DomNodePtr& node) {
  if (!node) return string16();
  return XmlUnescape(node->GetTextContent());
}

string16 GetNodeHtmlText(const DomNodePtr& node) {
  if (!node) return string16();
  return DecodeHtmlEntities(node->GetTextContent());
}

void GetChildElements(const DomNodePtr& node, const string16& namespace_uri,
                      const string16& local_name, DomNodeList* list) {
  if (!node || !list) return;
  for (DomNodePtr child = node->GetFirstChildElement(); child;
       child = child->GetNextSiblingElement()) {
    // Matches are appended in sibling order, so calls for several names can gather into one list,
    // grouped by call.
    if (child->HasExpandedName(namespace_uri, local_name)) list->push_back(child);
  }
}

DomNodePtr FindChildElement(const DomNodePtr& node, const string16& namespace_uri,
                            const string16& local_name) {
  if (!node) return nullptr;
  for (DomNodePtr child = node->GetFirstChildElement(); child;
       child = child->GetNextSiblingElement()) {
    if (child->HasExpandedName(namespace_uri, local_name)) return child;
  }
  return nullptr;
}

// Compares the name with its prefix as the document spells it and ignores the namespace URI. An
// element bound to the same URI under another prefix is missed; FindChildElement matches
// regardless of prefix.
DomNodePtr FindChildElementByName(const DomNodePtr& node, const string16& qualified_name) {
  if (!node) return nullptr;
  for (DomNodePtr child = node->GetFirstChildElement(); child;
       child = child->GetNextSiblingElement()) {
    if (child->GetNodeName() == qualified_name) return child;
  }
  return nullptr;
}

}  // namespace tesselo
