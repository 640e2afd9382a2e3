#ifndef VISTRAMA_CORE_FOUNDATION_DOM_DOCUMENT_H_
#define VISTRAMA_CORE_FOUNDATION_DOM_DOCUMENT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/foundation/dom_node.h"
#include "core/foundation/string16.h"

namespace tesselo {

class DomDocument;
using DomDocumentPtr = std::shared_ptr<DomDocument>;

// Reads an XML document while it is parsed (DomDocument::ParseXml with a
// reader), so that a long one need never be held whole: the reader takes what
// it needs of each finished part and may drop it. Called on the parsing
// thread.
class DomStreamReader {
 public:
  virtual ~DomStreamReader() = default;
  // A pass over the bytes begins; a second one (the bytes read again in
  // another encoding) starts over.
  virtual void OnStart() {}
  // Whether the child elements of `element` are handed out: asked once for
  // the root (depth 0) and, unless the root is followed, once for each of the
  // root's child elements (depth 1), as soon as its start tag has been read.
  virtual bool Follow(const DomNodePtr& element, int depth) = 0;
  // A child element of a followed element, read whole, in document order. The
  // reader may remove it from `parent` (which frees it); it changes nothing
  // else of the document and keeps neither pointer once it returns.
  virtual void OnChild(const DomNodePtr& parent, const DomNodePtr& child) = 0;
  // After a pass that gave a document: true when the reader could not do
  // with the stream and wants the bytes parsed again whole, without it.
  virtual bool NeedsWholeDocument() const { return false; }
};

// A whole XML or HTML document. Defaults as in DomNode. Used by one thread at
// a time; a document parsed on a worker may be handed to another thread with
// its nodes.
class DomDocument {
 public:
  // Parse flags.
  enum {
    kKeepBlanks = 1,  // keep whitespace-only text nodes
    kMergeCdata = 2,  // XML only: CDATA sections arrive as text
    // XML only: bytes that say nothing of their encoding and are not UTF-8
    // are read as windows-1252, as feed readers do.
    kWindows1252Fallback = 4,
  };

  // The parsers never load a DTD, an external entity or anything from the
  // network; documents larger than kMaxParseBytes are refused. The XML parser
  // expands the entities of the document's internal subset (within libxml2's
  // limits on entity amplification: a document that blows up fails), reads
  // an undeclared entity named as one of HTML 4's ("&nbsp;") as its
  // character, and decodes documents labelled iso-8859-1, latin1, us-ascii
  // and the like as windows-1252, as browsers do.
  static constexpr size_t kMaxParseBytes = 64u * 1024 * 1024;
  // libxml2's check for repeated attributes takes time quadratic in an
  // element's attributes (minutes for 200,000), so a document is refused
  // while it is read once an element holds more than this many attributes,
  // or more than this many namespace declarations are in scope. The parser
  // keeps them in tables that grow in steps and is watched between chunks of
  // input, so the refusal may come from about half this number on; elements
  // with up to 2,000 attributes always parse.
  static constexpr int kMaxAttributes = 4096;

  // Null for empty or oversized bytes, for an element with too many
  // attributes (see kMaxAttributes), or when no tree could be built.
  // `base_url` becomes the document URL. `charset` (the label of the HTTP
  // Content-Type, if any) decodes an XML document that has no byte-order
  // mark and declares no encoding; without either, the bytes are UTF-8 (see
  // kWindows1252Fallback). Any thread.
  static DomDocumentPtr ParseXml(const uint8_t* bytes, size_t length, const string16& base_url,
                                 int flags, std::string_view charset = {});
  static DomDocumentPtr ParseHtml(const uint8_t* bytes, size_t length, const string16& base_url,
                                  int flags);
  // ParseXml that hands `reader` the children of the elements it follows
  // while the rest is still being read; those left when the document has a
  // document type declaration (or gains the one the HTML entities need), or
  // that the last bytes finish, once the whole document is read. Null, as
  // ParseXml gives it, tells the reader to forget what it was handed. The
  // document lacks whatever the reader removed.
  static DomDocumentPtr ParseXml(const uint8_t* bytes, size_t length, const string16& base_url,
                                 int flags, std::string_view charset, DomStreamReader* reader);
  // The same over the bytes of `text`.
  static DomDocumentPtr ParseXml(std::string_view text, const string16& base_url, int flags,
                                 std::string_view charset = {}) {
    return ParseXml(reinterpret_cast<const uint8_t*>(text.data()), text.size(), base_url, flags,
                    charset);
  }
  static DomDocumentPtr ParseHtml(std::string_view text, const string16& base_url, int flags) {
    return ParseHtml(reinterpret_cast<const uint8_t*>(text.data()), text.size(), base_url, flags);
  }
  // A new empty XML 1.0 document.
  static DomDocumentPtr CreateEmpty();

  virtual ~DomDocument() = default;

  // Makes `node` the root element, moving it into this document.
  virtual void SetDocumentElement(const DomNodePtr& node);
  virtual DomNodePtr GetDocumentElement();
  virtual string16 GetUrl();
  // A parentless element owned by this document, in no namespace.
  virtual DomNodePtr CreateElement(const string16& name);
  virtual DomNodePtr CreateElementNS(const string16& namespace_uri, const string16& qualified_name);
  virtual DomNodePtr GetElementById(const string16& id);
  // Elements below the root (never the root itself).
  virtual void GetElementsByTagName(const string16& name, DomNodeList* list);
  virtual void GetElementsByTagNameNS(const string16& namespace_uri, const string16& local_name,
                                      DomNodeList* list);
  // As DomNode::SelectNodes without a context node: only absolute expressions
  // find anything.
  virtual void SelectNodes(const string16& xpath, DomNodeList* list);
  virtual string16 ToXml();
  // Appends a "script" element with "src" = `url` and "type" =
  // "text/javascript" to the first "head" element and gives that element;
  // null when `url` is not trusted (IsTrustedUrl without the local machine:
  // the page would run whatever the URL serves), when there is no head or the
  // insertion fails. Meant for page documents: a live page then loads and
  // runs the script.
  virtual DomNodePtr InjectScript(const string16& url);
  // How far a page document is scrolled, in pixels: bounding rectangles of
  // its nodes are relative to the visible part. Set by the host program or a
  // test; 0, 0 at first. Ignored by default.
  virtual void SetScrollPosition(float x, float y);
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_DOM_DOCUMENT_H_
