/*
 * Gives DomDocument's virtual methods bodies that do nothing: getters return null or empty text,
 * and queries leave the list as it was. InjectScript alone does real work, through those same
 * virtual calls, so it takes effect in a subclass that overrides them and gives null here, where
 * no head is found.
 */
#include "core/foundation/dom_document.h"

#include "core/foundation/trusted_url.h"

namespace tesselo {

void DomDocument::SetDocumentElement(const DomNodePtr&) {}
DomNodePtr DomDocument::GetDocumentElement() { return nullptr; }
string16 DomDocument::GetUrl() { return string16(); }
DomNodePtr DomDocument::CreateElement(const string16&) { return nullptr; }
DomNodePtr DomDocument::CreateElementNS(const string16&, const string16&) { return nullptr; }
DomNodePtr DomDocument::GetElementById(const string16&) { return nullptr; }
void DomDocument::GetElementsByTagName(const string16&, DomNodeList*) {}
void DomDocument::GetElementsByTagNameNS(const string16&, const string16&, DomNodeList*) {}
void DomDocument::SelectNodes(const string16&, DomNodeList*) {}
string16 DomDocument::ToXml() { return string16(); }
void DomDocument::SetScrollPosition(float, float) {}

DomNodePtr DomDocument::InjectScript(const string16& url) {
  if (!IsTrustedUrl(url, false)) return nullptr;
  DomNodeList heads;
  GetElementsByTagName(u"head", &heads);
  if (heads.empty()) return nullptr;
  DomNodePtr script = CreateElement(u"script");
  if (!script) return nullptr;
  script->SetAttribute(u"src", url);
  script->SetAttribute(u"type", u"text/javascript");
  heads.front()->AppendChild(script);
  // The outcome of the append is read from the tree: a script without a parent element was not
  // inserted.
  return script->GetParentElement() ? script : nullptr;
}

}  // namespace tesselo
