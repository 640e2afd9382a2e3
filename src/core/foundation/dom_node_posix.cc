#include "core/foundation/dom_node_posix.h"

#include <libxml/HTMLparser.h>
#include <libxml/entities.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/foundation/xml_read_rules_posix.h"

// Ownership: a DomDocumentPosix owns its xmlDoc; every DomNodePosix holds a
// shared reference to the wrapper of its node's document, so a document is
// freed only after the last wrapper of any of its nodes. A node in a tree is
// freed with its document; a node without parent is freed by its wrapper.
// Invariants:
// - node->_private is the node's live wrapper or null; the same for documents.
// - a wrapper's document_ is the wrapper of node_->doc (kept when nodes move).
// - no libxml2 call here frees a node that has a live wrapper: text merging
//   calls are avoided (nodes are linked by hand) and detached subtrees give
//   up wrapped descendants before they are freed.
// - XML documents have their internal entities expanded by the parser, which
//   never loads an external one (XmlEntityRules); entity references left in
//   a document (undeclared ones) are removed after parsing.

namespace tesselo {

namespace {

void IgnoreGenericError(void*, const char*, ...) {}
void IgnoreStructuredError(void*, xmlErrorPtr) {}

// libxml2's error handlers are per thread; keep its messages off stderr.
void PrepareLibxml() {
  static std::once_flag init;
  std::call_once(init, [] {
    xmlInitParser();
    PrepareXmlReadRules();
  });
  xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
  xmlSetStructuredErrorFunc(nullptr, IgnoreStructuredError);
}

// Replaces `out` with the text, keeping its storage when it is large enough.
void AssignFromXml(const xmlChar* text, size_t length, string16* out) {
  // Names, URIs and short values are mostly ASCII: widened unit by unit.
  constexpr size_t kShort = 64;
  if (text && length <= kShort) {
    size_t i = 0;
    while (i < length && text[i] < 0x80) ++i;
    if (i == length) {
      // Sized first: assign() from a byte range would build a temporary.
      out->resize(length);
      std::copy(text, text + length, out->begin());
      return;
    }
  }
  out->clear();
  if (text && length) ConvertUtf8ToUtf16(reinterpret_cast<const char*>(text), length, out);
}

void AssignFromXml(const xmlChar* text, string16* out) {
  AssignFromXml(text, text ? std::strlen(reinterpret_cast<const char*>(text)) : 0, out);
}

string16 FromXml(const xmlChar* text, size_t length) {
  string16 result;
  AssignFromXml(text, length, &result);
  return result;
}

string16 FromXml(const xmlChar* text) {
  return text ? FromXml(text, std::strlen(reinterpret_cast<const char*>(text))) : string16();
}

// Names, URIs and values handed to libxml2 are mostly short ASCII; those are
// copied unit by unit, which keeps short ones in the string's own storage.
std::string ToUtf8(const string16& text) {
  for (char16 c : text) {
    if (c >= 0x80) return Utf16ToUtf8(text);
  }
  return std::string(text.begin(), text.end());
}

const xmlChar* X(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

const xmlChar* OrNull(const std::string& text) { return text.empty() ? nullptr : X(text); }

bool IsElement(xmlNodePtr node) { return node && node->type == XML_ELEMENT_NODE; }

bool HasNamespaceField(xmlNodePtr node) {
  return node && (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE);
}

bool CanHoldChildren(xmlNodePtr node) {
  return node && (node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_FRAG_NODE ||
                  node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE);
}

bool CanBeChild(xmlNodePtr node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
      return true;
    default:
      return false;
  }
}

// Children that a walk may visit: an entity reference's children belong to
// the entity declaration.
xmlNodePtr WalkChildren(xmlNodePtr node) {
  if (node->type == XML_ENTITY_REF_NODE) return nullptr;
  return node->children;
}

// Calls visit(node) for `root`, its attributes and all descendants, in
// document order; a false return skips the node's attributes and children.
// Follows the tree's own links, so it allocates nothing; `visit` must not
// relink nodes.
template <typename Visit>
void WalkSubtree(xmlNodePtr root, Visit visit) {
  xmlNodePtr node = root;
  while (node) {
    xmlNodePtr next = nullptr;
    if (visit(node)) {
      if (node->type == XML_ELEMENT_NODE && node->properties) {
        next = reinterpret_cast<xmlNodePtr>(node->properties);
      } else {
        next = WalkChildren(node);
      }
    }
    // Climb until some node follows.
    while (!next) {
      if (node == root) return;
      if (node->type == XML_ATTRIBUTE_NODE) {
        // After the last attribute come the owner's children.
        next = node->next ? node->next : WalkChildren(node->parent);
        if (!next) node = node->parent;
      } else if (node->next) {
        next = node->next;
      } else {
        node = node->parent;
      }
    }
    node = next;
  }
}

void ClearPrivate(xmlNodePtr root) {
  WalkSubtree(root, [](xmlNodePtr node) {
    node->_private = nullptr;
    return true;
  });
}

// Frees a document. libxml2 frees a tree in document order, which is the
// order the parser allocated it in until nodes are moved: a feed item's media
// regrouped best first puts a later-allocated element before an earlier one.
// Freed in that order, glibc's free() misses the cache on the chunks of the
// moved elements' attribute values, which made freeing such a document
// several times slower than parsing order would. So the element tree is
// freed here in the order a parser allocates it, each node before its
// children, and a list of siblings whose first node lies above its last in
// memory (was allocated after it) from its end.
class SiblingsToFree {
 public:
  explicit SiblingsToFree(xmlNodePtr parent)
      : backward_(std::greater<xmlNodePtr>()(parent->children, parent->last)),
        next_(backward_ ? parent->last : parent->children) {}

  // The next sibling to free, or null when all are taken. Taken before it
  // is freed.
  xmlNodePtr Take() {
    xmlNodePtr node = next_;
    if (node) next_ = backward_ ? node->prev : node->next;
    return node;
  }

 private:
  bool backward_;
  xmlNodePtr next_;
};

bool HasChildrenToFree(xmlNodePtr node) {
  return node->children && node->type != XML_ENTITY_REF_NODE;
}

// glibc keeps small freed chunks unmerged (in its fast bins) until a large
// block is asked for, and then merges all of them with their neighbours. A
// document leaves hundreds of thousands of them; merged all at once by the
// next parse, long after they left the cache, that took two to three times
// as long as freeing them. Asking for a large block every few hundred nodes
// has each slice merged while its chunks are still in cache. Through
// libxml2's allocator, the one its nodes came from (and a call the compiler
// cannot drop).
class FreedChunkMerger {
 public:
  void NodeFreed() {
    if (++freed_ < kNodesPerMerge) return;
    freed_ = 0;
    // Above the sizes glibc serves from its per-thread cache and its small
    // bins: this request is the one that merges.
    constexpr size_t kLargeRequest = 4096;
    xmlFree(xmlMalloc(kLargeRequest));
  }

 private:
  static constexpr int kNodesPerMerge = 512;
  int freed_ = 0;
};

// Frees a parentless subtree in which no node has a wrapper.
void FreeTree(xmlNodePtr root) {
  std::vector<SiblingsToFree> levels;
  FreedChunkMerger merger;
  xmlNodePtr node = root;
  for (;;) {
    if (HasChildrenToFree(node)) {
      levels.emplace_back(node);  // takes the children off the node
      node->children = nullptr;
      node->last = nullptr;
    }
    xmlFreeNode(node);  // with its attributes
    merger.NodeFreed();
    node = nullptr;
    while (!levels.empty() && !(node = levels.back().Take())) levels.pop_back();
    if (!node) return;
  }
}

void FreeDocument(xmlDocPtr doc) {
  // The ID table goes first, as in xmlFreeDoc, so that freeing an ID
  // attribute does not look it up there.
  if (doc->ids) {
    xmlFreeIDTable(static_cast<xmlIDTablePtr>(doc->ids));
    doc->ids = nullptr;
  }
  if (xmlNodePtr root = xmlDocGetRootElement(doc)) {
    xmlUnlinkNode(root);
    FreeTree(root);
  }
  xmlFreeDoc(doc);
}

// Removes every entity reference node (in content and in attribute values).
void StripEntityReferences(xmlDocPtr doc) {
  if (!doc->intSubset || (!doc->intSubset->entities && !doc->intSubset->pentities)) return;
  std::vector<xmlNodePtr> references;
  for (xmlNodePtr top = doc->children; top; top = top->next) {
    if (top->type != XML_ELEMENT_NODE) continue;
    WalkSubtree(top, [&](xmlNodePtr node) {
      if (node->type == XML_ENTITY_REF_NODE) {
        references.push_back(node);
        return false;
      }
      return true;
    });
  }
  for (xmlNodePtr node : references) {
    xmlUnlinkNode(node);
    xmlFreeNode(node);
  }
}

void LinkBefore(xmlNodePtr reference, xmlNodePtr child) {
  child->parent = reference->parent;
  child->next = reference;
  child->prev = reference->prev;
  if (reference->prev) {
    reference->prev->next = child;
  } else if (reference->parent) {
    reference->parent->children = child;
  }
  reference->prev = child;
}

void LinkLast(xmlNodePtr parent, xmlNodePtr child) {
  child->parent = parent;
  child->next = nullptr;
  child->prev = parent->last;
  if (parent->last) {
    parent->last->next = child;
  } else {
    parent->children = child;
  }
  parent->last = child;
}

// A namespace in scope at `node` for (uri, prefix), declared on `node` when
// there is none that fits. Null for an empty URI.
xmlNsPtr FindOrDeclareNamespace(xmlNodePtr node, const std::string& uri,
                                const std::string& prefix) {
  if (uri.empty()) return nullptr;
  if (prefix.empty()) {
    xmlNsPtr ns = xmlSearchNsByHref(node->doc, node, X(uri));
    return ns ? ns : xmlNewNs(node, X(uri), nullptr);
  }
  xmlNsPtr ns = xmlSearchNs(node->doc, node, X(prefix));
  if (ns && ns->href && uri == reinterpret_cast<const char*>(ns->href)) return ns;
  return xmlNewNs(node, X(uri), X(prefix));
}

bool SamePrefix(const xmlChar* a, const xmlChar* b) {
  if (!a || !b) return a == b;
  return xmlStrEqual(a, b) != 0;
}

// Whether xmlReconciliateNs would leave `moved` as it is: it points every
// namespace of the subtree at the one found by URI from `moved`, so nothing
// changes when each already is that one. Saves its allocations on the common
// move within one document.
bool NamespacesAlreadyReconciled(xmlNodePtr moved) {
  constexpr int kKnown = 8;
  xmlNsPtr known[kKnown];
  int count = 0;
  auto fits = [&](xmlNsPtr ns) {
    if (!ns) return true;
    for (int i = 0; i < count; ++i) {
      if (known[i] == ns) return true;
    }
    if (!ns->href || xmlSearchNsByHref(moved->doc, moved, ns->href) != ns) return false;
    if (count < kKnown) known[count++] = ns;
    return true;
  };
  bool reconciled = true;
  WalkSubtree(moved, [&](xmlNodePtr node) {
    if (!reconciled) return false;
    if (node->type == XML_ATTRIBUTE_NODE) {
      reconciled = fits(node->ns);
      return false;
    }
    if (node->type != XML_ELEMENT_NODE) return false;
    reconciled = fits(node->ns);
    return reconciled;
  });
  return reconciled;
}

// After `moved` was linked under its new parent: declare what the subtree
// uses, then drop declarations that repeat one already in scope above it.
void ReconcileMovedNamespaces(xmlNodePtr moved) {
  if (!IsElement(moved)) return;
  if (!NamespacesAlreadyReconciled(moved)) xmlReconciliateNs(moved->doc, moved);
  xmlNodePtr parent = moved->parent;
  if (!IsElement(parent)) return;
  // Removed declarations and what replaces them: the first few in place (a
  // move of one element drops one or two), any others in a map.
  constexpr int kInPlace = 4;
  std::pair<xmlNsPtr, xmlNsPtr> few[kInPlace];
  int few_count = 0;
  std::map<xmlNsPtr, xmlNsPtr> replaced;
  std::vector<xmlNsPtr> removed;
  const auto replacement = [&](xmlNsPtr ns) -> xmlNsPtr {
    for (int i = 0; i < few_count; ++i) {
      if (few[i].first == ns) return few[i].second;
    }
    auto found = replaced.find(ns);
    return found == replaced.end() ? nullptr : found->second;
  };
  WalkSubtree(moved, [&](xmlNodePtr node) {
    if (node->type == XML_ELEMENT_NODE) {
      xmlNsPtr* link = &node->nsDef;
      while (*link) {
        xmlNsPtr ns = *link;
        xmlNsPtr outer = ns->href ? xmlSearchNsByHref(parent->doc, parent, ns->href) : nullptr;
        if (outer && outer != ns && SamePrefix(outer->prefix, ns->prefix)) {
          *link = ns->next;
          ns->next = nullptr;
          if (few_count < kInPlace) {
            few[few_count++] = {ns, outer};
          } else {
            replaced[ns] = outer;
            removed.push_back(ns);
          }
        } else {
          link = &ns->next;
        }
      }
    }
    if (HasNamespaceField(node) && node->ns) {
      if (xmlNsPtr outer = replacement(node->ns)) node->ns = outer;
    }
    return true;
  });
  for (int i = 0; i < few_count; ++i) xmlFreeNs(few[i].first);
  for (xmlNsPtr ns : removed) xmlFreeNs(ns);
}

// Evaluates `expression` on `doc` with `context` as context node (may be
// null) and appends the selected nodes that have a wrapper form.
void EvaluateXPath(xmlDocPtr doc, xmlNodePtr context, const string16& expression,
                   DomNodeList* list) {
  if (!doc || expression.empty()) return;
  std::string utf8;
  if (!ConvertUtf16ToUtf8(expression, &utf8)) return;
  PrepareLibxml();
  xmlXPathContextPtr xpath = xmlXPathNewContext(doc);
  if (!xpath) return;
  xpath->node = context;
  xpath->error = IgnoreStructuredError;
  xmlXPathObjectPtr result = xmlXPathEvalExpression(X(utf8), xpath);
  if (result && result->type == XPATH_NODESET && result->nodesetval) {
    xmlNodeSetPtr set = result->nodesetval;
    for (int i = 0; i < set->nodeNr; ++i) {
      if (DomNodePtr node = DomNodePosix::Wrap(set->nodeTab[i])) list->push_back(node);
    }
  }
  if (result) xmlXPathFreeObject(result);
  xmlXPathFreeContext(xpath);
}

void RemoveProperty(xmlAttrPtr attr) {
  if (!attr || attr->type != XML_ATTRIBUTE_NODE) return;
  xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(attr));
  // A wrapped attribute now belongs to its wrapper.
  if (!attr->_private) xmlFreeProp(attr);
}

std::string AsciiLower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

void AppendText(xmlNodePtr root, std::string* out) {
  if (root->type == XML_TEXT_NODE || root->type == XML_CDATA_SECTION_NODE) {
    if (root->content) out->append(reinterpret_cast<const char*>(root->content));
    return;
  }
  WalkSubtree(root, [&](xmlNodePtr node) {
    switch (node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (node->content) out->append(reinterpret_cast<const char*>(node->content));
        return false;
      case XML_ELEMENT_NODE:
      case XML_DOCUMENT_FRAG_NODE:
        return true;
      case XML_ATTRIBUTE_NODE:
        return node == root;
      default:
        return false;
    }
  });
}

bool IsTextNode(xmlNodePtr node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

// The text of an element, attribute or text node as AppendText gathers it,
// converted without an intermediate copy when it lies in one node.
string16 GatherText(xmlNodePtr root) {
  if (IsTextNode(root)) return FromXml(root->content);
  xmlNodePtr only = root->children;
  if (!only) return string16();
  if (!only->next && IsTextNode(only)) return FromXml(only->content);
  std::string text;
  AppendText(root, &text);
  return FromXml(reinterpret_cast<const xmlChar*>(text.data()), text.size());
}

bool IsPlainAscii(const string16& text) {
  for (char16 c : text) {
    if (c == 0 || c >= 0x80) return false;
  }
  return true;
}

// Whether the UTF-8 `text` is `ascii` (IsPlainAscii).
bool EqualsAscii(const xmlChar* text, const string16& ascii) {
  if (!text) return false;
  for (char16 c : ascii) {
    if (*text == 0 || *text != c) return false;
    ++text;
  }
  return *text == 0;
}

// What xmlHasProp (for a null `namespace_uri`) or xmlHasNsProp (an empty URI
// meaning no namespace) finds on `element`. ASCII names are compared in
// place, without converting them, unless a DTD might add a default.
xmlAttrPtr FindAttribute(xmlNodePtr element, const string16& name, const string16* namespace_uri) {
  const bool has_dtd = element->doc && element->doc->intSubset;
  // Most elements a reader asks have no attributes at all.
  if (!element->properties && !has_dtd) return nullptr;
  const auto by_libxml = [&]() -> xmlAttrPtr {
    if (!namespace_uri) return xmlHasProp(element, X(ToUtf8(name)));
    const std::string uri = ToUtf8(*namespace_uri);
    return xmlHasNsProp(element, X(ToUtf8(name)), OrNull(uri));
  };
  if (has_dtd || !IsPlainAscii(name)) return by_libxml();
  for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
    if (!EqualsAscii(attr->name, name)) continue;
    if (!namespace_uri) return attr;
    if (namespace_uri->empty()) {
      if (!attr->ns) return attr;
      continue;
    }
    // The URI is looked at only once a name matches (xml:base is asked of
    // every element and found on few).
    if (!IsPlainAscii(*namespace_uri)) return by_libxml();
    if (attr->ns && EqualsAscii(attr->ns->href, *namespace_uri)) return attr;
  }
  return nullptr;
}

string16 GetValueOf(xmlAttrPtr attr) { return GatherText(reinterpret_cast<xmlNodePtr>(attr)); }

// FindAttribute without a namespace for a UTF-8 name, compared in place.
xmlAttrPtr FindAttributeUtf8(xmlNodePtr element, std::string_view name) {
  if (element->doc && element->doc->intSubset) {
    if (name.find('\0') != std::string_view::npos) return nullptr;
    return xmlHasProp(element, X(std::string(name)));  // a DTD may add a default
  }
  for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
    const xmlChar* text = attr->name;
    if (!text) continue;
    // Stops at the stored name's end: a name holding a NUL matches none.
    size_t i = 0;
    while (i < name.size() && text[i] != 0 && text[i] == static_cast<unsigned char>(name[i])) ++i;
    if (i == name.size() && text[i] == 0) return attr;
  }
  return nullptr;
}

// Hands a DomStreamReader the children of the elements it follows as the
// parser finishes them. Between chunks of input the parser's tree holds
// finished elements and the open ones on its stack (ctxt->nodeTab); it keeps
// pointers to the open ones and appends text to the last child of the
// innermost. A child is handed out once it is neither open nor the last child
// of a still open parent, so removing it never touches what the parser uses.
// Nothing is handed out while the document has an internal subset: entity
// references are stripped and the HTML entities' subset removed only once the
// parse is over, and the reader must see the tree as ParseXml gives it.
class StreamWalk {
 public:
  explicit StreamWalk(DomStreamReader* reader) : reader_(reader) {}

  void Start() {
    root_ = nullptr;
    rootFollowed_ = false;
    lastAsked_ = nullptr;
    followed_.clear();
    reader_->OnStart();
  }

  // Between chunks, on the document being built.
  void Step(xmlParserCtxtPtr context) {
    xmlDocPtr doc = context->myDoc;
    if (!doc || doc->intSubset || context->nodeNr < 1 || !context->nodeTab) return;
    std::shared_ptr<DomDocumentPosix> borrowed = DomDocumentPosix::Borrow(doc);
    if (!borrowed) return;
    Walk(context->nodeTab[0], context);
    borrowed.reset();
    VISTRAMA_DCHECK(doc->_private == nullptr);  // the reader kept nothing
  }

  // The whole document, once parsed.
  void Finish(xmlDocPtr doc) {
    if (xmlNodePtr root = xmlDocGetRootElement(doc)) Walk(root, nullptr);
  }

 private:
  struct Followed {
    xmlNodePtr element;
    int depth;
    bool started = false;
    xmlNodePtr next = nullptr;  // the first child not handed out yet
  };

  bool Ask(xmlNodePtr element, int depth) {
    return reader_->Follow(DomNodePosix::Wrap(element), depth);
  }

  // `context` is null once the parse is over.
  void Walk(xmlNodePtr root, xmlParserCtxtPtr context) {
    if (!root_) {
      root_ = root;
      rootFollowed_ = Ask(root, 0);
      if (rootFollowed_) followed_.push_back(Followed{root, 0});
    }
    if (!rootFollowed_) {
      for (xmlNodePtr child = lastAsked_ ? lastAsked_->next : root_->children; child;
           child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        lastAsked_ = child;
        if (Ask(child, 1)) followed_.push_back(Followed{child, 1});
      }
    }
    for (Followed& followed : followed_) HandOut(&followed, context);
  }

  void HandOut(Followed* followed, xmlParserCtxtPtr context) {
    const int depth = followed->depth;
    const bool open =
        context && context->nodeNr > depth && context->nodeTab[depth] == followed->element;
    xmlNodePtr open_child =
        open && context->nodeNr > depth + 1 ? context->nodeTab[depth + 1] : nullptr;
    xmlNodePtr child = followed->started ? followed->next : followed->element->children;
    while (child) {
      if (open && (child == open_child || !child->next)) break;
      xmlNodePtr next = child->next;
      if (child->type == XML_ELEMENT_NODE) {
        reader_->OnChild(DomNodePosix::Wrap(followed->element), DomNodePosix::Wrap(child));
      }
      child = next;
    }
    // An element without children yet starts from its first one later.
    if (child || !open) {
      followed->started = true;
      followed->next = child;
    }
  }

  DomStreamReader* reader_;
  xmlNodePtr root_ = nullptr;
  bool rootFollowed_ = false;
  xmlNodePtr lastAsked_ = nullptr;  // the root's last child element asked
  std::vector<Followed> followed_;
};

// Feeds the parser its bytes a chunk at a time and stops it once an element
// has too many attributes (DomDocument::kMaxAttributes). libxml2 collects an
// element's attributes in ctxt->atts, growing ctxt->maxatts as they come (XML
// keeps 5 slots per attribute, HTML 2) and namespace declarations in nsTab
// (nsMax, 2 slots each); the tables are looked at before each chunk. A chunk
// holds at most a few hundred attributes, so the parser never sees many more
// than the limit before it is stopped.
class BoundedInput {
 public:
  static constexpr size_t kChunkBytes = 2048;

  BoundedInput(const uint8_t* bytes, size_t length, int slots_per_attribute)
      : next_(reinterpret_cast<const char*>(bytes)),
        left_(length),
        slotsPerAttribute_(slots_per_attribute) {}

  void set_context(xmlParserCtxtPtr context) { context_ = context; }
  void set_walk(StreamWalk* walk) { walk_ = walk; }
  bool refused() const { return refused_; }

  static int Read(void* self, char* buffer, int length) {
    return static_cast<BoundedInput*>(self)->ReadChunk(buffer, length);
  }
  static int Close(void*) { return 0; }

 private:
  int ReadChunk(char* buffer, int length) {
    if (walk_ && context_) walk_->Step(context_);
    if (context_ && (context_->maxatts > slotsPerAttribute_ * DomDocument::kMaxAttributes ||
                     context_->nsMax > 2 * DomDocument::kMaxAttributes)) {
      refused_ = true;
      return -1;  // an input error: the parser stops
    }
    const size_t count = std::min({left_, static_cast<size_t>(std::max(length, 0)), kChunkBytes});
    std::memcpy(buffer, next_, count);
    next_ += count;
    left_ -= count;
    return static_cast<int>(count);
  }

  const char* next_;
  size_t left_;
  const int slotsPerAttribute_;
  xmlParserCtxtPtr context_ = nullptr;
  StreamWalk* walk_ = nullptr;
  bool refused_ = false;
};

// Parses the bytes with `read_io` (xmlCtxtReadIO or htmlCtxtReadIO) on
// `context` through a BoundedInput, decoding with `encoding` when it is not
// empty, then finishes `rules` (when given) and frees the context. Null when
// the input was refused or nothing was built.
using ReadIoFunction = xmlDocPtr (*)(xmlParserCtxtPtr, xmlInputReadCallback, xmlInputCloseCallback,
                                     void*, const char*, const char*, int);
xmlDocPtr ReadBounded(xmlParserCtxtPtr context, const uint8_t* bytes, size_t length,
                      int slots_per_attribute, const string16& base_url,
                      const std::string& encoding, int options, ReadIoFunction read_io,
                      XmlEntityRules* rules = nullptr, StreamWalk* walk = nullptr) {
  if (!context) return nullptr;
  const std::string url = ToUtf8(base_url);
  BoundedInput input(bytes, length, slots_per_attribute);
  input.set_context(context);
  if (walk) {
    walk->Start();
    input.set_walk(walk);
  }
  xmlDocPtr doc = read_io(context, &BoundedInput::Read, &BoundedInput::Close, &input,
                          url.empty() ? nullptr : url.c_str(),
                          encoding.empty() ? nullptr : encoding.c_str(), options);
  if (rules) rules->Finish(doc);
  xmlFreeParserCtxt(context);  // what htmlFreeParserCtxt does too
  if (input.refused()) {
    xmlFreeDoc(doc);
    return nullptr;
  }
  return doc;
}

DomDocumentPtr FinishParse(xmlDocPtr doc) {
  if (!doc) return nullptr;
  StripEntityReferences(doc);
  std::shared_ptr<DomDocumentPosix> document = DomDocumentPosix::Wrap(doc);
  // A stream reader that kept a node of the unfinished document left its
  // borrowed wrapper: the document is the wrapper's now.
  document->TakeOwnership();
  return document;
}

}  // namespace

void FreeDetachedSubtree(xmlNodePtr root) {
  if (!root || root->parent) return;
  std::vector<xmlNodePtr> wrapped;
  WalkSubtree(root, [&](xmlNodePtr node) {
    if (node != root && node->_private) {
      wrapped.push_back(node);
      return false;
    }
    return true;
  });
  for (xmlNodePtr node : wrapped) xmlUnlinkNode(node);
  xmlFreeNode(root);
}

DomDocumentPtr AdoptNewDocument(xmlDocPtr doc) {
  if (!doc) return nullptr;
  doc->_private = nullptr;
  for (xmlNodePtr top = doc->children; top; top = top->next) ClearPrivate(top);
  return DomDocumentPosix::Wrap(doc);
}

// ---- factories ----

DomDocumentPtr DomDocument::ParseXml(const uint8_t* bytes, size_t length, const string16& base_url,
                                     int flags, std::string_view charset) {
  return ParseXml(bytes, length, base_url, flags, charset, nullptr);
}

DomDocumentPtr DomDocument::ParseXml(const uint8_t* bytes, size_t length, const string16& base_url,
                                     int flags, std::string_view charset, DomStreamReader* reader) {
  if (!bytes || length == 0 || length > kMaxParseBytes) return nullptr;
  PrepareLibxml();
  // Entities are substituted with libxml2's amplification limits (no
  // XML_PARSE_HUGE); XmlEntityRules keeps external ones from loading.
  int options = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET | XML_PARSE_NSCLEAN |
                XML_PARSE_NOXINCNODE | XML_PARSE_NOENT;
  if (!(flags & kKeepBlanks)) options |= XML_PARSE_NOBLANKS;
  if (flags & kMergeCdata) options |= XML_PARSE_NOCDATA;
  std::unique_ptr<StreamWalk> walk = reader ? std::make_unique<StreamWalk>(reader) : nullptr;
  const auto read = [&](const std::string& encoding) {
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    XmlEntityRules rules(context);
    return ReadBounded(context, bytes, length, 5, base_url, encoding,
                       encoding.empty() ? options : options | XML_PARSE_IGNORE_ENC, &xmlCtxtReadIO,
                       &rules, walk.get());
  };
  std::string encoding = ChooseXmlEncoding(bytes, length, charset);
  xmlDocPtr doc = read(encoding);
  if (!doc && encoding.empty() && (flags & kWindows1252Fallback)) {
    encoding = FallbackXmlEncoding(bytes, length, charset);
    if (!encoding.empty()) doc = read(encoding);
  }
  if (doc && !encoding.empty()) {
    // Writing the document out must find an encoder for the name it keeps.
    if (doc->encoding) xmlFree(const_cast<xmlChar*>(doc->encoding));
    doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>(StoredEncodingName(encoding)));
  }
  DomDocumentPtr document = FinishParse(doc);
  if (document && walk) walk->Finish(doc);
  return document;
}

DomDocumentPtr DomDocument::ParseHtml(const uint8_t* bytes, size_t length, const string16& base_url,
                                      int flags) {
  if (!bytes || length == 0 || length > kMaxParseBytes) return nullptr;
  PrepareLibxml();
  int options = HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
  if (!(flags & kKeepBlanks)) options |= HTML_PARSE_NOBLANKS;
  return FinishParse(ReadBounded(htmlNewParserCtxt(), bytes, length, 2, base_url, std::string(),
                                 options, &htmlCtxtReadIO));
}

DomDocumentPtr DomDocument::CreateEmpty() {
  PrepareLibxml();
  return DomDocumentPosix::Wrap(xmlNewDoc(BAD_CAST "1.0"));
}

// ---- DomDocumentPosix ----

DomDocumentPosix::DomDocumentPosix(xmlDocPtr doc) : doc_(doc) { doc_->_private = this; }

DomDocumentPosix::DomDocumentPosix(xmlDocPtr doc, bool borrowed) : DomDocumentPosix(doc) {
  borrowed_ = borrowed;
}

DomDocumentPosix::~DomDocumentPosix() {
  doc_->_private = nullptr;
  if (!borrowed_) FreeDocument(doc_);
}

std::shared_ptr<DomDocumentPosix> DomDocumentPosix::Borrow(xmlDocPtr doc) {
  if (!doc || doc->_private) return nullptr;
  std::shared_ptr<DomDocumentPosix> wrapper(new DomDocumentPosix(doc));
  wrapper->borrowed_ = true;
  return wrapper;
}

std::shared_ptr<DomDocumentPosix> DomDocumentPosix::Wrap(xmlDocPtr doc) {
  if (!doc) return nullptr;
  if (doc->_private) {
    auto* existing = static_cast<DomDocumentPosix*>(doc->_private);
    if (auto shared = existing->weak_from_this().lock()) return shared;
  }
  return std::shared_ptr<DomDocumentPosix>(new DomDocumentPosix(doc));
}

bool DomDocumentPosix::IsHtml() const { return doc_->type == XML_HTML_DOCUMENT_NODE; }

void DomDocumentPosix::SetDocumentElement(const DomNodePtr& node) {
  xmlNodePtr root = DomNodePosix::Unwrap(node);
  if (!IsElement(root) || root == xmlDocGetRootElement(doc_)) return;
  xmlUnlinkNode(root);
  if (root->doc != doc_) {
    xmlDOMWrapAdoptNode(nullptr, root->doc, root, doc_, nullptr, 0);
  }
  xmlNodePtr old = xmlDocSetRootElement(doc_, root);
  DomNodePosix::RehomeWrappers(root);
  if (old && !old->_private) FreeDetachedSubtree(old);
}

DomNodePtr DomDocumentPosix::GetDocumentElement() {
  return DomNodePosix::Wrap(xmlDocGetRootElement(doc_));
}

string16 DomDocumentPosix::GetUrl() { return FromXml(doc_->URL); }

DomNodePtr DomDocumentPosix::CreateElement(const string16& name) {
  std::string utf8 = ToUtf8(name);
  if (utf8.empty()) return nullptr;
  return DomNodePosix::Wrap(xmlNewDocNode(doc_, nullptr, X(utf8), nullptr));
}

DomNodePtr DomDocumentPosix::CreateElementNS(const string16& namespace_uri,
                                             const string16& qualified_name) {
  string16 prefix, local_name;
  SplitQualifiedName(qualified_name, &prefix, &local_name);
  std::string local = ToUtf8(local_name);
  if (local.empty()) return nullptr;
  xmlNodePtr element = xmlNewDocNode(doc_, nullptr, X(local), nullptr);
  if (!element) return nullptr;
  xmlSetNs(element, FindOrDeclareNamespace(element, ToUtf8(namespace_uri), ToUtf8(prefix)));
  return DomNodePosix::Wrap(element);
}

DomNodePtr DomDocumentPosix::GetElementById(const string16& id) {
  // The ID table directly, so that no id text becomes part of an expression.
  std::string utf8 = ToUtf8(id);
  if (utf8.empty()) return nullptr;
  xmlAttrPtr attr = xmlGetID(doc_, X(utf8));
  if (!attr || attr->type != XML_ATTRIBUTE_NODE) return nullptr;
  return DomNodePosix::Wrap(attr->parent);
}

void DomDocumentPosix::GetElementsByTagName(const string16& name, DomNodeList* list) {
  list->clear();
  if (DomNodePtr root = GetDocumentElement()) root->GetElementsByTagName(name, list);
}

void DomDocumentPosix::GetElementsByTagNameNS(const string16& namespace_uri,
                                              const string16& local_name, DomNodeList* list) {
  list->clear();
  if (DomNodePtr root = GetDocumentElement()) {
    root->GetElementsByTagNameNS(namespace_uri, local_name, list);
  }
}

void DomDocumentPosix::SelectNodes(const string16& xpath, DomNodeList* list) {
  list->clear();
  EvaluateXPath(doc_, nullptr, xpath, list);
}

string16 DomDocumentPosix::ToXml() {
  xmlChar* memory = nullptr;
  int size = 0;
  xmlDocDumpMemory(doc_, &memory, &size);
  string16 result;
  if (memory && size > 0) {
    ConvertUtf8ToUtf16(reinterpret_cast<const char*>(memory), static_cast<size_t>(size), &result);
  }
  if (memory) xmlFree(memory);
  return result;
}

// ---- DomNodePosix ----

namespace {

// Readers make and drop a wrapper for nearly every element they walk. The
// blocks of dropped wrappers are kept per thread (a few hundred at most) and
// given to the next wrappers made there, instead of going back to malloc.
// Not under AddressSanitizer, which should see every wrapper freed.
template <size_t kSize>
class BlockCache {
 public:
  static void* Take() {
#if !defined(__SANITIZE_ADDRESS__)
    if (!gone_) {
      Cache& cache = cache_;
      if (Block* block = cache.head) {
        cache.head = block->next;
        --cache.count;
        return block;
      }
    }
#endif
    return nullptr;
  }

  // False when the block is not kept (the caller frees it).
  static bool Give(void* block) {
#if !defined(__SANITIZE_ADDRESS__)
    if (!gone_) {
      Cache& cache = cache_;
      if (cache.count < kKept) {
        cache.head = new (block) Block{cache.head};
        ++cache.count;
        return true;
      }
    }
#endif
    (void)block;
    return false;
  }

 private:
  static constexpr int kKept = 256;
  struct Block {
    Block* next;
  };
  struct Cache {
    ~Cache() {
      gone_ = true;  // wrappers dropped later on this thread are freed at once
      while (head) {
        Block* block = head;
        head = block->next;
        ::operator delete(block);
      }
    }
    Block* head = nullptr;
    int count = 0;
  };
  static thread_local Cache cache_;
  static thread_local bool gone_;
};

template <size_t kSize>
thread_local typename BlockCache<kSize>::Cache BlockCache<kSize>::cache_;
template <size_t kSize>
thread_local bool BlockCache<kSize>::gone_ = false;

// Allocates single objects (a wrapper with its count) through BlockCache.
template <typename T>
struct WrapperAllocator {
  using value_type = T;
  WrapperAllocator() = default;
  template <typename U>
  WrapperAllocator(const WrapperAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n == 1) {
      if (void* block = BlockCache<sizeof(T)>::Take()) return static_cast<T*>(block);
    }
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* object, size_t n) noexcept {
    if (n == 1 && BlockCache<sizeof(T)>::Give(object)) return;
    std::allocator<T>().deallocate(object, n);
  }
  template <typename U>
  bool operator==(const WrapperAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace

DomNodePosix::DomNodePosix(PassKey, xmlNodePtr node, std::shared_ptr<DomDocumentPosix> document)
    : node_(node), document_(std::move(document)) {}

DomNodePosix::~DomNodePosix() {
  if (node_->_private == this) node_->_private = nullptr;
  if (!node_->parent) FreeDetachedSubtree(node_);
}

std::shared_ptr<DomNodePosix> DomNodePosix::Wrap(xmlNodePtr node) {
  if (!node) return nullptr;
  switch (node->type) {
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_NAMESPACE_DECL:
      return nullptr;
    default:
      break;
  }
  if (node->_private) {
    auto* existing = static_cast<DomNodePosix*>(node->_private);
    if (auto shared = existing->weak_from_this().lock()) return shared;
  }
  // One block for the wrapper and its count, recycled per thread.
  auto wrapper = std::allocate_shared<DomNodePosix>(WrapperAllocator<DomNodePosix>(), PassKey(),
                                                    node, DomDocumentPosix::Wrap(node->doc));
  node->_private = wrapper.get();
  return wrapper;
}

xmlNodePtr DomNodePosix::Unwrap(const DomNodePtr& node) {
  auto* posix = dynamic_cast<DomNodePosix*>(node.get());
  return posix ? posix->node_ : nullptr;
}

void DomNodePosix::RehomeWrappers(xmlNodePtr subtree) {
  WalkSubtree(subtree, [](xmlNodePtr node) {
    if (node->_private) {
      auto* wrapper = static_cast<DomNodePosix*>(node->_private);
      if (!wrapper->document_ || wrapper->document_->doc() != node->doc) {
        wrapper->document_ = DomDocumentPosix::Wrap(node->doc);
      }
    }
    return true;
  });
}

void DomNodePosix::GetChildNodes(DomNodeList* list) {
  list->clear();
  size_t count = 0;
  for (xmlNodePtr child = WalkChildren(node_); child; child = child->next) ++count;
  list->reserve(count);
  for (xmlNodePtr child = WalkChildren(node_); child; child = child->next) {
    if (DomNodePtr wrapped = Wrap(child)) list->push_back(wrapped);
  }
}

DomNodePtr DomNodePosix::GetFirstChild() { return Wrap(WalkChildren(node_)); }

DomNodePtr DomNodePosix::GetFirstChildElement() {
  xmlNodePtr child = WalkChildren(node_);
  while (child && child->type != XML_ELEMENT_NODE) child = child->next;
  return Wrap(child);
}

DomNodePtr DomNodePosix::GetLastChild() {
  return node_->type == XML_ENTITY_REF_NODE ? nullptr : Wrap(node_->last);
}

DomNodePtr DomNodePosix::GetLastChildElement() {
  if (node_->type == XML_ENTITY_REF_NODE) return nullptr;
  xmlNodePtr child = node_->last;
  while (child && child->type != XML_ELEMENT_NODE) child = child->prev;
  return Wrap(child);
}

string16 DomNodePosix::GetLocalName() { return FromXml(node_->name); }

string16 DomNodePosix::GetNamespaceUri() {
  if (!HasNamespaceField(node_) || !node_->ns) return string16();
  return FromXml(node_->ns->href);
}

void DomNodePosix::GetExpandedName(string16* namespace_uri, string16* local_name) {
  AssignFromXml(HasNamespaceField(node_) && node_->ns ? node_->ns->href : nullptr, namespace_uri);
  AssignFromXml(node_->name, local_name);
}

void DomNodePosix::GetExpandedNameUtf8(std::string* namespace_uri, std::string* local_name) {
  // libxml2 holds names in UTF-8 already.
  const xmlChar* href = HasNamespaceField(node_) && node_->ns ? node_->ns->href : nullptr;
  namespace_uri->assign(href ? reinterpret_cast<const char*>(href) : "");
  local_name->assign(node_->name ? reinterpret_cast<const char*>(node_->name) : "");
}

bool DomNodePosix::HasExpandedName(const string16& namespace_uri, const string16& local_name) {
  const xmlChar* href = HasNamespaceField(node_) && node_->ns ? node_->ns->href : nullptr;
  if (!IsPlainAscii(namespace_uri) || !IsPlainAscii(local_name)) {
    return DomNode::HasExpandedName(namespace_uri, local_name);
  }
  const bool same_namespace =
      namespace_uri.empty() ? !href || !*href : EqualsAscii(href, namespace_uri);
  return same_namespace && (local_name.empty() ? !node_->name || !*node_->name
                                               : EqualsAscii(node_->name, local_name));
}

DomNodePtr DomNodePosix::GetNextSibling() { return Wrap(node_->next); }

DomNodePtr DomNodePosix::GetNextSiblingElement() {
  xmlNodePtr sibling = node_->next;
  while (sibling && sibling->type != XML_ELEMENT_NODE) sibling = sibling->next;
  return Wrap(sibling);
}

int DomNodePosix::GetNodeType() {
  int type = static_cast<int>(node_->type);
  return type >= 1 && type <= 12 ? type : 0;
}

string16 DomNodePosix::GetNodeValue() {
  switch (node_->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
      return FromXml(node_->content);
    default:
      return string16();
  }
}

DomNodePtr DomNodePosix::GetParentElement() {
  return IsElement(node_->parent) ? Wrap(node_->parent) : nullptr;
}

string16 DomNodePosix::GetPrefix() {
  if (!HasNamespaceField(node_) || !node_->ns) return string16();
  return FromXml(node_->ns->prefix);
}

DomNodePtr DomNodePosix::GetPreviousSibling() { return Wrap(node_->prev); }

DomNodePtr DomNodePosix::GetPreviousSiblingElement() {
  xmlNodePtr sibling = node_->prev;
  while (sibling && sibling->type != XML_ELEMENT_NODE) sibling = sibling->prev;
  return Wrap(sibling);
}

string16 DomNodePosix::GetNodeName() {
  switch (node_->type) {
    case XML_CDATA_SECTION_NODE:
      return u"#cdata-section";
    case XML_COMMENT_NODE:
      return u"#comment";
    case XML_TEXT_NODE:
      return u"#text";
    default:
      break;
  }
  string16 name = FromXml(node_->name);
  if (HasNamespaceField(node_) && node_->ns && node_->ns->prefix) {
    return FromXml(node_->ns->prefix) + u":" + name;
  }
  return name;
}

string16 DomNodePosix::GetTextContent() {
  switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      return GatherText(node_);
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
      return FromXml(node_->content);
    default:
      return string16();
  }
}

string16 DomNodePosix::GetAttribute(const string16& name) {
  if (!IsElement(node_)) return string16();
  xmlAttrPtr attr = FindAttribute(node_, name, nullptr);
  if (!attr || attr->type != XML_ATTRIBUTE_NODE) return string16();
  return GetValueOf(attr);
}

string16 DomNodePosix::GetAttributeNS(const string16& namespace_uri, const string16& local_name) {
  if (!IsElement(node_)) return string16();
  xmlAttrPtr attr = FindAttribute(node_, local_name, &namespace_uri);
  if (!attr || attr->type != XML_ATTRIBUTE_NODE) return string16();
  return GetValueOf(attr);
}

bool DomNodePosix::GetAttributeUtf8(std::string_view name, std::string* value) {
  value->clear();
  if (!IsElement(node_)) return false;
  xmlAttrPtr attr = FindAttributeUtf8(node_, name);
  if (!attr || attr->type != XML_ATTRIBUTE_NODE) return false;
  AppendText(reinterpret_cast<xmlNodePtr>(attr), value);
  return true;
}

uint32_t DomNodePosix::GetAttributesUtf8(const std::string_view* names, size_t count,
                                         std::string* values) {
  count = std::min<size_t>(count, 32);
  // A DTD may add defaults: each name then goes through libxml2.
  if (!IsElement(node_) || (node_->doc && node_->doc->intSubset)) {
    return DomNode::GetAttributesUtf8(names, count, values);
  }
  for (size_t i = 0; i < count; ++i) values[i].clear();
  // Each name takes its first attribute of that name, as FindAttributeUtf8.
  const uint32_t all = count == 32 ? ~0u : (1u << count) - 1;
  uint32_t decided = 0;
  uint32_t found = 0;
  for (xmlAttrPtr attr = node_->properties; attr && decided != all; attr = attr->next) {
    if (!attr->name) continue;
    const std::string_view name(reinterpret_cast<const char*>(attr->name));
    for (size_t i = 0; i < count; ++i) {
      const uint32_t bit = 1u << i;
      if ((decided & bit) || names[i].size() != name.size() ||
          (!name.empty() && names[i][0] != name[0]) || names[i] != name) {
        continue;
      }
      decided |= bit;
      if (attr->type == XML_ATTRIBUTE_NODE) {
        AppendText(reinterpret_cast<xmlNodePtr>(attr), &values[i]);
        found |= bit;
      }
    }
  }
  return found;
}

void DomNodePosix::AppendTextContentUtf8(std::string* text) {
  switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      AppendText(node_, text);
      return;
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
      if (node_->content) text->append(reinterpret_cast<const char*>(node_->content));
      return;
    default:
      return;
  }
}

bool DomNodePosix::HasAttribute(const string16& name) {
  if (!IsElement(node_)) return false;
  xmlAttrPtr attr = FindAttribute(node_, name, nullptr);
  return attr && attr->type == XML_ATTRIBUTE_NODE;
}

bool DomNodePosix::HasAttributeNS(const string16& namespace_uri, const string16& local_name) {
  if (!IsElement(node_)) return false;
  xmlAttrPtr attr = FindAttribute(node_, local_name, &namespace_uri);
  return attr && attr->type == XML_ATTRIBUTE_NODE;
}

void DomNodePosix::RemoveAttribute(const string16& name) {
  if (!IsElement(node_)) return;
  RemoveProperty(xmlHasNsProp(node_, X(ToUtf8(name)), nullptr));
}

void DomNodePosix::RemoveAttributeNS(const string16& namespace_uri, const string16& local_name) {
  if (!IsElement(node_)) return;
  std::string uri = ToUtf8(namespace_uri);
  xmlNsPtr ns = uri.empty() ? nullptr : xmlSearchNsByHref(node_->doc, node_, X(uri));
  RemoveProperty(xmlHasNsProp(node_, X(ToUtf8(local_name)), ns ? ns->href : nullptr));
}

void DomNodePosix::SetAttribute(const string16& name, const string16& value) {
  if (!IsElement(node_)) return;
  std::string utf8_name = ToUtf8(name);
  if (utf8_name.empty()) return;
  xmlSetProp(node_, X(utf8_name), X(ToUtf8(value)));
}

void DomNodePosix::SetAttributeNS(const string16& namespace_uri, const string16& qualified_name,
                                  const string16& value) {
  if (!IsElement(node_)) return;
  string16 prefix, local_name;
  SplitQualifiedName(qualified_name, &prefix, &local_name);
  std::string local = ToUtf8(local_name);
  if (local.empty()) return;
  xmlNsPtr ns = FindOrDeclareNamespace(node_, ToUtf8(namespace_uri), ToUtf8(prefix));
  xmlSetNsProp(node_, ns, X(local), X(ToUtf8(value)));
}

void DomNodePosix::AddNamespace(const string16& prefix, const string16& namespace_uri) {
  if (!IsElement(node_)) return;
  std::string uri = ToUtf8(namespace_uri);
  if (uri.empty()) return;
  std::string utf8_prefix = ToUtf8(prefix);
  xmlNewNs(node_, X(uri), OrNull(utf8_prefix));  // null when the prefix is declared here
}

string16 DomNodePosix::LookupPrefix(const string16& namespace_uri) {
  std::string uri = ToUtf8(namespace_uri);
  if (uri.empty() || !node_->doc) return string16();
  xmlNsPtr ns = xmlSearchNsByHref(node_->doc, node_, X(uri));
  return ns ? FromXml(ns->prefix) : string16();
}

string16 DomNodePosix::LookupNamespaceUri(const string16& prefix) {
  if (!node_->doc) return string16();
  std::string utf8 = ToUtf8(prefix);
  xmlNsPtr ns = xmlSearchNs(node_->doc, node_, OrNull(utf8));
  return ns ? FromXml(ns->href) : string16();
}

void DomNodePosix::AppendChild(const DomNodePtr& child) { InsertBefore(child, nullptr); }

DomNodePtr DomNodePosix::AppendNewElementNS(const string16& namespace_uri,
                                            const string16& qualified_name) {
  if (!IsElement(node_)) return nullptr;
  string16 prefix, local_name;
  SplitQualifiedName(qualified_name, &prefix, &local_name);
  std::string local = ToUtf8(local_name);
  if (local.empty()) return nullptr;
  xmlNodePtr element = xmlNewDocNode(node_->doc, nullptr, X(local), nullptr);
  if (!element) return nullptr;
  // Linked first, so that a declaration in scope here is found.
  LinkLast(node_, element);
  xmlSetNs(element, FindOrDeclareNamespace(element, ToUtf8(namespace_uri), ToUtf8(prefix)));
  return Wrap(element);
}

DomNodePtr DomNodePosix::CloneNode(bool deep) {
  if (node_->type == XML_DTD_NODE || node_->type == XML_ENTITY_DECL) return nullptr;
  xmlNodePtr copy = xmlDocCopyNode(node_, node_->doc, deep ? 1 : 2);
  if (!copy) return nullptr;
  ClearPrivate(copy);
  return Wrap(copy);
}

void DomNodePosix::InsertBefore(const DomNodePtr& new_child, const DomNodePtr& reference) {
  xmlNodePtr child = Unwrap(new_child);
  if (!child || !CanBeChild(child)) return;
  xmlNodePtr ref = nullptr;
  xmlNodePtr parent = node_;
  if (reference) {
    ref = Unwrap(reference);
    if (!ref || ref == child) return;
    parent = ref->parent;
  }
  if (!CanHoldChildren(parent)) return;
  // A node never goes below itself.
  for (xmlNodePtr up = parent; up; up = up->parent) {
    if (up == child) return;
  }
  // Namespaces in scope stay the same when the node stays under its parent,
  // or goes into a sibling that declares none (a feed item's media into the
  // item's group): nothing to reconcile then.
  const xmlNodePtr old_parent = child->parent;
  const bool same_scope =
      old_parent && (old_parent == parent ||
                     (parent->parent == old_parent && IsElement(parent) && !parent->nsDef));
  xmlUnlinkNode(child);
  xmlDocPtr target = parent->doc ? parent->doc : reinterpret_cast<xmlDocPtr>(parent);
  if (parent->type == XML_DOCUMENT_NODE || parent->type == XML_HTML_DOCUMENT_NODE) {
    target = reinterpret_cast<xmlDocPtr>(parent);
  }
  bool moved_documents = child->doc != target;
  if (moved_documents) {
    xmlDOMWrapAdoptNode(nullptr, child->doc, child, target, IsElement(parent) ? parent : nullptr,
                        0);
  }
  if (ref) {
    LinkBefore(ref, child);
  } else {
    LinkLast(parent, child);
  }
  if (moved_documents || !same_scope) ReconcileMovedNamespaces(child);
  if (moved_documents) RehomeWrappers(child);
}

void DomNodePosix::ReplaceChild(const DomNodePtr& new_child, const DomNodePtr& old_child) {
  xmlNodePtr old = Unwrap(old_child);
  xmlNodePtr child = Unwrap(new_child);
  if (!old || !child || old == child || !old->parent) return;
  InsertBefore(new_child, old_child);
  if (child->next != old) return;  // not moved
  xmlUnlinkNode(old);              // its wrapper (held by the caller) now owns it
}

void DomNodePosix::RemoveChild(const DomNodePtr& child) {
  xmlNodePtr node = Unwrap(child);
  if (node) xmlUnlinkNode(node);
}

void DomNodePosix::GetElementsByTagName(const string16& name, DomNodeList* list) {
  std::string utf8 = ToUtf8(name);
  bool html = node_->doc && node_->doc->type == XML_HTML_DOCUMENT_NODE;
  string16 expression;
  if (html) {
    expression = Utf8ToUtf16(
        ".//*[translate(name(), 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') = '" +
        AsciiLower(utf8) + "']");
  } else {
    expression = u".//" + name;
  }
  SelectNodes(expression, list);
}

void DomNodePosix::GetElementsByTagNameNS(const string16& namespace_uri, const string16& local_name,
                                          DomNodeList* list) {
  list->clear();
  std::string uri = ToUtf8(namespace_uri);
  std::string local = ToUtf8(local_name);
  WalkSubtree(node_, [&](xmlNodePtr node) {
    if (node->type == XML_ATTRIBUTE_NODE) return false;
    if (node != node_ && node->type == XML_ELEMENT_NODE && node->name &&
        local == reinterpret_cast<const char*>(node->name)) {
      const char* href =
          node->ns && node->ns->href ? reinterpret_cast<const char*>(node->ns->href) : "";
      if (uri == href) {
        if (DomNodePtr wrapped = Wrap(node)) list->push_back(wrapped);
      }
    }
    return true;
  });
}

void DomNodePosix::SelectNodes(const string16& xpath, DomNodeList* list) {
  list->clear();
  EvaluateXPath(node_->doc, node_, xpath, list);
}

namespace {

// A set of the namespaces (or prefixes) met while writing one element's
// markup: a short list for ordinary markup, hashed once it grows, so that an
// element using thousands of namespaces is not quadratic.
template <typename T, typename Hash = std::hash<T>>
class ScratchSet {
 public:
  // Whether `value` was not yet in the set; adds it.
  bool Insert(const T& value) {
    if (Contains(value)) return false;
    if (hashed_.empty() && list_.size() < kListed) {
      list_.push_back(value);
    } else {
      if (hashed_.empty()) hashed_.insert(list_.begin(), list_.end());
      hashed_.insert(value);
    }
    return true;
  }
  bool Contains(const T& value) const {
    if (!hashed_.empty()) return hashed_.count(value) != 0;
    return std::find(list_.begin(), list_.end(), value) != list_.end();
  }
  // Empties the set; storage grown by a large element is let go.
  void Clear() {
    list_.clear();
    if (hashed_.empty()) return;
    if (hashed_.bucket_count() > kKeptBuckets) {
      std::unordered_set<T, Hash>().swap(hashed_);
    } else {
      hashed_.clear();
    }
  }

 private:
  static constexpr size_t kListed = 16;
  static constexpr size_t kKeptBuckets = 1024;
  std::vector<T> list_;
  std::unordered_set<T, Hash> hashed_;
};

// Scratch storage of CollectOuterNamespaces, kept per thread.
struct OuterNamespaceScratch {
  ScratchSet<xmlNsPtr> declared;
  ScratchSet<xmlNsPtr> seen;
  std::vector<xmlNsPtr> used;  // in first-use order
  ScratchSet<std::string_view> prefixes;
  void Clear() {
    declared.Clear();
    seen.Clear();
    if (used.capacity() > 1024) {
      std::vector<xmlNsPtr>().swap(used);
    } else {
      used.clear();
    }
    prefixes.Clear();
  }
};

// The declarations an element's markup needs to stand alone: the namespaces
// its subtree uses that are declared above it (an item of a feed uses the
// prefixes its channel declared). In first-use order, one per prefix.
void CollectOuterNamespaces(xmlNodePtr root, std::vector<xmlNsPtr>* outer,
                            OuterNamespaceScratch* scratch) {
  scratch->Clear();
  WalkSubtree(root, [&](xmlNodePtr node) {
    if (node->type == XML_ELEMENT_NODE) {
      for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) scratch->declared.Insert(ns);
    }
    if (HasNamespaceField(node) && node->ns && scratch->seen.Insert(node->ns)) {
      scratch->used.push_back(node->ns);
    }
    return true;
  });
  bool default_taken = false;
  for (xmlNsPtr ns : scratch->used) {
    if (!ns->href || scratch->declared.Contains(ns)) continue;
    if (!ns->prefix) {
      if (!default_taken) outer->push_back(ns);
      default_taken = true;
      continue;
    }
    const std::string_view prefix(reinterpret_cast<const char*>(ns->prefix));
    // The xml prefix is bound by definition and may not be declared.
    if (prefix == "xml") continue;
    if (scratch->prefixes.Insert(prefix)) outer->push_back(ns);
  }
}

void AppendNamespaceDeclaration(xmlNsPtr ns, std::string* out) {
  out->append(" xmlns");
  if (ns->prefix) {
    out->push_back(':');
    out->append(reinterpret_cast<const char*>(ns->prefix));
  }
  out->append("=\"");
  for (const char* c = reinterpret_cast<const char*>(ns->href); *c; ++c) {
    switch (*c) {
      case '&':
        out->append("&amp;");
        break;
      case '<':
        out->append("&lt;");
        break;
      case '"':
        out->append("&quot;");
        break;
      case '\t':
        out->append("&#9;");
        break;
      case '\n':
        out->append("&#10;");
        break;
      case '\r':
        out->append("&#13;");
        break;
      default:
        out->push_back(*c);
    }
  }
  out->push_back('"');
}

}  // namespace

namespace {

// Writes node markup into one buffer. Nodes of XML documents without a DTD
// go through one save context kept with the buffer (setting a context up
// costs as much as writing a small element); the others through
// xmlNodeDump, which also handles HTML and XHTML.
class NodeWriter {
 public:
  ~NodeWriter() { Reset(); }

  // The markup of `node` in UTF-8 in buffer(); false on failure.
  bool Write(xmlNodePtr node) {
    if (!buffer_) buffer_ = xmlBufferCreate();
    if (!buffer_) return false;
    xmlBufferEmpty(buffer_);
    xmlDocPtr doc = node->doc;
    if (doc && doc->type == XML_DOCUMENT_NODE && !doc->intSubset) {
      // UTF-8 named, as xmlNodeDump does: text is written as it is, not as
      // character references.
      if (!save_) save_ = xmlSaveToBuffer(buffer_, "UTF-8", XML_SAVE_AS_XML);
      if (save_ && xmlSaveTree(save_, node) >= 0 && xmlSaveFlush(save_) >= 0) return true;
      // A context that failed may keep its error: made again next time.
      if (save_) xmlSaveClose(save_);
      save_ = nullptr;
      xmlBufferEmpty(buffer_);
    }
    return xmlNodeDump(buffer_, doc, node, 0, 0) >= 0;
  }

  xmlBufferPtr buffer() const { return buffer_; }

  // Lets go of a buffer that a large subtree has grown.
  void Trim(int kept_size) {
    if (buffer_ && xmlBufferLength(buffer_) > kept_size) Reset();
  }

 private:
  void Reset() {
    if (save_) xmlSaveClose(save_);
    save_ = nullptr;
    if (buffer_) xmlBufferFree(buffer_);
    buffer_ = nullptr;
  }

  xmlBufferPtr buffer_ = nullptr;
  xmlSaveCtxtPtr save_ = nullptr;
};

}  // namespace

string16 DomNodePosix::ToXml() {
  // Feeds write the markup of every item: each thread reuses one writer and
  // its scratch lists, the buffers dropped again when a large subtree has
  // grown them.
  constexpr int kKeptBufferSize = 64 * 1024;
  thread_local NodeWriter writer;
  thread_local std::vector<xmlNsPtr> outer;
  thread_local OuterNamespaceScratch scratch;
  thread_local std::string markup;
  string16 result;
  if (writer.Write(node_)) {
    const xmlChar* text = xmlBufferContent(writer.buffer());
    const size_t length = static_cast<size_t>(xmlBufferLength(writer.buffer()));
    outer.clear();
    if (IsElement(node_) && IsElement(node_->parent)) {
      CollectOuterNamespaces(node_, &outer, &scratch);
    }
    // The dump starts with "<" and the element's qualified name; the
    // declarations follow the name.
    size_t name_end = 1 + std::strlen(reinterpret_cast<const char*>(node_->name));
    if (node_->ns && node_->ns->prefix) {
      name_end += 1 + std::strlen(reinterpret_cast<const char*>(node_->ns->prefix));
    }
    if (outer.empty() || name_end > length) {
      result = FromXml(text, length);
    } else {
      markup.assign(reinterpret_cast<const char*>(text), name_end);
      for (xmlNsPtr ns : outer) AppendNamespaceDeclaration(ns, &markup);
      markup.append(reinterpret_cast<const char*>(text) + name_end, length - name_end);
      result = FromXml(reinterpret_cast<const xmlChar*>(markup.data()), markup.size());
    }
  }
  writer.Trim(kKeptBufferSize);
  if (outer.capacity() > 1024) std::vector<xmlNsPtr>().swap(outer);
  if (markup.capacity() > static_cast<size_t>(kKeptBufferSize)) std::string().swap(markup);
  return result;
}

void DomNodePosix::ImportNamespaces(const DomNodePtr& other) {
  xmlNodePtr source = Unwrap(other);
  if (!source || !IsElement(node_) || !source->doc) return;
  xmlNsPtr* in_scope = xmlGetNsList(source->doc, source);
  if (!in_scope) return;
  for (xmlNsPtr* ns = in_scope; *ns; ++ns) {
    if (!(*ns)->href) continue;
    if (xmlSearchNs(node_->doc, node_, (*ns)->prefix)) continue;
    if (xmlSearchNsByHref(node_->doc, node_, (*ns)->href)) continue;
    xmlNewNs(node_, (*ns)->href, (*ns)->prefix);
  }
  xmlFree(in_scope);
}

}  // namespace tesselo
