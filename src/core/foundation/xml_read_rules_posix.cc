#include "core/foundation/xml_read_rules_posix.h"

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/entities.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/foundation/html_entities.h"
#include "core/foundation/string16.h"
#include "core/foundation/utf.h"
#include "core/foundation/windows_1252.h"

namespace tesselo {

namespace {

// The name the decoder is registered under; private, so no document can ask
// for it by a label of its own meaning.
constexpr char kWindows1252Decoder[] = "X-VISTRAMA-WINDOWS-1252";

// libxml2's input function: as many whole characters as fit in `out`.
int Windows1252ToUtf8(unsigned char* out, int* out_length, const unsigned char* in,
                      int* in_length) {
  if (!out || !out_length || !in_length) return -1;
  if (!in) {
    *out_length = 0;
    *in_length = 0;
    return 0;
  }
  int read = 0;
  int written = 0;
  while (read < *in_length) {
    const unsigned char byte = in[read];
    const uint32_t code = Windows1252CodePoint(byte);
    const int size = code < 0x80 ? 1 : code < 0x800 ? 2 : 3;
    if (written + size > *out_length) break;
    if (size == 1) {
      out[written] = static_cast<unsigned char>(code);
    } else if (size == 2) {
      out[written] = static_cast<unsigned char>(0xC0 | (code >> 6));
      out[written + 1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    } else {
      out[written] = static_cast<unsigned char>(0xE0 | (code >> 12));
      out[written + 1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
      out[written + 2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    }
    written += size;
    ++read;
  }
  *in_length = read;
  *out_length = written;
  return written;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerTrimmed(std::string_view label) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!label.empty() && space(label.front())) label.remove_prefix(1);
  while (!label.empty() && space(label.back())) label.remove_suffix(1);
  std::string lower(label);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

// The labels that the encoding standard of the web maps to windows-1252.
bool IsWindows1252Label(const std::string& lower) {
  static const char* const kLabels[] = {
      "ansi_x3.4-1968", "ascii",           "cp1252",     "cp819",     "csisolatin1",
      "ibm819",         "iso-8859-1",      "iso-ir-100", "iso8859-1", "iso88591",
      "iso_8859-1",     "iso_8859-1:1987", "l1",         "latin1",    "us-ascii",
      "windows-1252",   "x-cp1252",
  };
  for (const char* label : kLabels) {
    if (lower == label) return true;
  }
  return false;
}

// The encoding label of the XML declaration at the start of `bytes`; "" when
// there is none. Only ASCII-compatible bytes are looked at: a document in
// UTF-16 or with a byte-order mark is left to libxml2 before this is asked.
std::string DeclaredEncoding(std::string_view text) {
  constexpr size_t kMaxDeclaration = 1024;
  if (text.substr(0, 5) != "<?xml") return std::string();
  const size_t end = text.substr(0, kMaxDeclaration).find("?>");
  if (end == std::string_view::npos) return std::string();
  const std::string_view declaration = text.substr(5, end - 5);
  const size_t name = declaration.find("encoding");
  if (name == std::string_view::npos) return std::string();
  size_t at = name + 8;
  const auto skip_space = [&] {
    while (at < declaration.size() && (declaration[at] == ' ' || declaration[at] == '\t' ||
                                       declaration[at] == '\r' || declaration[at] == '\n'))
      ++at;
  };
  skip_space();
  if (at >= declaration.size() || declaration[at] != '=') return std::string();
  ++at;
  skip_space();
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) {
    return std::string();
  }
  const size_t close = declaration.find(declaration[at], at + 1);
  if (close == std::string_view::npos) return std::string();
  return std::string(declaration.substr(at + 1, close - at - 1));
}

// A byte-order mark, or the first "<" in UTF-16 or UTF-32: the bytes say
// their own encoding.
bool HasEncodingSignature(std::string_view text) {
  if (text.size() < 2) return false;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  if (byte(0) == 0xFE && byte(1) == 0xFF) return true;
  if (byte(0) == 0xFF && byte(1) == 0xFE) return true;
  if (byte(0) == 0 || byte(1) == 0) return true;
  return text.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF;
}

// Whether the bytes are UTF-8 throughout. Checked in pieces cut before a
// byte that does not continue a sequence, so no scratch as large as the
// document is needed.
bool IsUtf8(std::string_view text) {
  constexpr size_t kPiece = 64 * 1024;
  string16 scratch;
  while (!text.empty()) {
    size_t end = std::min(text.size(), kPiece);
    // A sequence has at most three continuation bytes; more are malformed
    // wherever the cut falls.
    for (int extra = 0;
         extra < 3 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
         ++extra) {
      ++end;
    }
    if (!ConvertUtf8ToUtf16(text.data(), end, &scratch)) return false;
    text.remove_prefix(end);
  }
  return true;
}

}  // namespace

void PrepareXmlReadRules() {
  xmlNewCharEncodingHandler(kWindows1252Decoder, &Windows1252ToUtf8, nullptr);
}

std::string ChooseXmlEncoding(const uint8_t* bytes, size_t length, std::string_view charset) {
  if (!bytes) return std::string();
  const std::string_view text(reinterpret_cast<const char*>(bytes), length);
  if (HasEncodingSignature(text)) return std::string();
  const std::string declared = LowerTrimmed(DeclaredEncoding(text));
  const std::string label = declared.empty() ? LowerTrimmed(charset) : declared;
  if (label.empty()) return std::string();
  if (IsWindows1252Label(label)) return kWindows1252Decoder;
  // Other declared labels stay libxml2's to read; a charset it has no
  // decoder for is ignored.
  if (!declared.empty()) return std::string();
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(label.c_str());
  if (!handler) return std::string();
  xmlCharEncCloseFunc(handler);
  return label;
}

std::string FallbackXmlEncoding(const uint8_t* bytes, size_t length, std::string_view charset) {
  if (!bytes) return std::string();
  const std::string_view text(reinterpret_cast<const char*>(bytes), length);
  if (HasEncodingSignature(text) || !LowerTrimmed(DeclaredEncoding(text)).empty() ||
      !LowerTrimmed(charset).empty() || IsUtf8(text)) {
    return std::string();
  }
  return kWindows1252Decoder;
}

const char* StoredEncodingName(const std::string& chosen) {
  return chosen == kWindows1252Decoder ? "windows-1252" : chosen.c_str();
}

XmlEntityRules::XmlEntityRules(xmlParserCtxtPtr context) : context_(context) {
  if (!context_ || !context_->sax) return;
  context_->_private = this;
  context_->sax->getEntity = &GetEntity;
  context_->sax->entityDecl = &EntityDecl;
  context_->sax->externalSubset = &ExternalSubset;
  context_->sax->resolveEntity = &ResolveEntity;
}

void XmlEntityRules::Finish(xmlDocPtr doc) {
  if (context_) context_->_private = nullptr;
  // Without a document the subset was freed with it.
  if (!doc || !madeSubset_ || doc->intSubset != madeSubset_) return;
  xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(madeSubset_));
  xmlFreeDtd(madeSubset_);
  madeSubset_ = nullptr;
}

xmlEntityPtr XmlEntityRules::GetEntity(void* context, const xmlChar* name) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  xmlEntityPtr entity = xmlSAX2GetEntity(context, name);
  if (entity || !parser || parser->inSubset || !parser->myDoc || !name) return entity;
  auto* rules = static_cast<XmlEntityRules*>(parser->_private);
  const uint32_t code_point = LookupHtmlEntity(reinterpret_cast<const char*>(name));
  if (!rules || code_point == 0) return nullptr;
  // The document's own subset holds the character while it is read; one the
  // rules had to make goes again in Finish.
  if (!parser->myDoc->intSubset) {
    rules->madeSubset_ = xmlCreateIntSubset(parser->myDoc, nullptr, nullptr, nullptr);
    if (!rules->madeSubset_) return nullptr;
  }
  char reference[16];
  std::snprintf(reference, sizeof(reference), "&#%u;", static_cast<unsigned>(code_point));
  return xmlAddDocEntity(parser->myDoc, name, XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr,
                         reinterpret_cast<const xmlChar*>(reference));
}

void XmlEntityRules::EntityDecl(void* context, const xmlChar* name, int type,
                                const xmlChar* public_id, const xmlChar* system_id,
                                xmlChar* content) {
  static xmlChar kEmpty[] = "";
  if (type == XML_EXTERNAL_GENERAL_PARSED_ENTITY) {
    xmlSAX2EntityDecl(context, name, XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, kEmpty);
  } else if (type == XML_EXTERNAL_PARAMETER_ENTITY) {
    xmlSAX2EntityDecl(context, name, XML_INTERNAL_PARAMETER_ENTITY, nullptr, nullptr, kEmpty);
  } else {
    xmlSAX2EntityDecl(context, name, type, public_id, system_id, content);
  }
}

}  // namespace tesselo
