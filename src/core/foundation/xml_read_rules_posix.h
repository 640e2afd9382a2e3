// What the libxml2 XML reader is told beyond its options: the encoding to
// decode with, and the entity rules. Used by DomDocument::ParseXml only.
#ifndef VISTRAMA_CORE_FOUNDATION_XML_READ_RULES_POSIX_H_
#define VISTRAMA_CORE_FOUNDATION_XML_READ_RULES_POSIX_H_

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tesselo {

// The name of the encoding libxml2 must decode `bytes` with, or "" to let it
// follow the byte-order mark and the document's declaration. Labels that
// browsers read as windows-1252 (iso-8859-1, latin1, us-ascii, ...) give the
// engine's windows-1252 decoder. A document that declares no encoding and has
// no byte-order mark is decoded with `charset` (the HTTP Content-Type's) when
// given. When the answer is not "", the caller adds XML_PARSE_IGNORE_ENC.
// Call PrepareXmlReadRules once first. Any thread.
std::string ChooseXmlEncoding(const uint8_t* bytes, size_t length, std::string_view charset);

// The encoding to read `bytes` with again after reading them as
// ChooseXmlEncoding said failed: the windows-1252 decoder for bytes that say
// nothing of their encoding (no byte-order mark, no declared encoding, no
// `charset`) and are not UTF-8; otherwise "" (nothing else is worth trying).
// The caller adds XML_PARSE_IGNORE_ENC. Any thread.
std::string FallbackXmlEncoding(const uint8_t* bytes, size_t length, std::string_view charset);

// Registers the windows-1252 decoder with libxml2; call once, before the
// first parse.
void PrepareXmlReadRules();

// The encoding name to store in a document read with `chosen` (what
// ChooseXmlEncoding gave), so that writing it out finds an encoder.
const char* StoredEncodingName(const std::string& chosen);

// Entity rules of one XML parse, installed on its context before reading:
// - entities of the internal subset are expanded (the caller sets
//   XML_PARSE_NOENT; libxml2's amplification limits stay on);
// - external entities, general or parameter, are declared as empty, and the
//   external subset is never read: nothing is loaded from files or the
//   network;
// - an undeclared entity named as one of HTML 4's stands for its character.
// The rules live as long as the parse; Finish must run after the read with
// its result (null when the read failed).
class XmlEntityRules {
 public:
  explicit XmlEntityRules(xmlParserCtxtPtr context);
  XmlEntityRules(const XmlEntityRules&) = delete;
  XmlEntityRules& operator=(const XmlEntityRules&) = delete;

  // Removes the internal subset the rules made to hold HTML entities.
  void Finish(xmlDocPtr doc);

 private:
  static xmlEntityPtr GetEntity(void* context, const xmlChar* name);
  static void EntityDecl(void* context, const xmlChar* name, int type, const xmlChar* public_id,
                         const xmlChar* system_id, xmlChar* content);
  static void ExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
  static xmlParserInputPtr ResolveEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

  xmlParserCtxtPtr context_;
  xmlDtdPtr madeSubset_ = nullptr;  // belongs to the document
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_XML_READ_RULES_POSIX_H_
