/*
 * Turns an XML property list into a PlistValue tree as its bytes stream in. The two entry points
 * hand pieces of memory or of a file to Parse, which pushes them into libxml2; the parser's
 * callbacks drive PlistBuilder, which keeps the open containers on a stack and attaches each
 * finished value to its parent. The first failure, in the XML or in the list's own grammar, sets a
 * flag and stops the parser. The caller then gets null, never a partial tree.
 */
#include "platform/linux/channels/property_list.h"

#include <fcntl.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

namespace tesselo {

const PlistValue* PlistValue::Find(std::string_view key) const {
  if (kind_ != Kind::kDict) return nullptr;
  // A linear scan in file order, so the cost grows with the dictionary. The result points into
  // this value and lives no longer than it does.
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) return &items_[i];
  }
  return nullptr;
}

const PlistValue* PlistValue::FindString(std::string_view key) const {
  const PlistValue* value = Find(key);
  // Only the first match is tested: if a repeated key has a number first and a string later, the
  // result is null.
  return value && value->IsString() ? value : nullptr;
}

const PlistValue* PlistValue::FindArray(std::string_view key) const {
  const PlistValue* value = Find(key);
  return value && value->IsArray() ? value : nullptr;
}

const PlistValue* PlistValue::FindDict(std::string_view key) const {
  const PlistValue* value = Find(key);
  return value && value->IsDict() ? value : nullptr;
}

const PlistValue* PlistValue::FindNumber(std::string_view key) const {
  const PlistValue* value = Find(key);
  return value && value->IsNumber() ? value : nullptr;
}

// The SAX side: a stack of open containers, the text of the open scalar and
// the pending key of each open dictionary.
class PlistBuilder {
 public:
  explicit PlistBuilder(xmlParserCtxtPtr* context) : context_(context) {}

  static void OnStart(void* self, const xmlChar* name, const xmlChar*, const xmlChar*, int,
                      const xmlChar**, int, int, const xmlChar**) {
    static_cast<PlistBuilder*>(self)->Start(reinterpret_cast<const char*>(name));
  }
  static void OnEnd(void* self, const xmlChar*, const xmlChar*, const xmlChar*) {
    static_cast<PlistBuilder*>(self)->End();
  }
  static void OnCharacters(void* self, const xmlChar* text, int length) {
    auto* builder = static_cast<PlistBuilder*>(self);
    // Indentation between elements arrives here too and is dropped, as nothing is being captured.
    // The text of one element may come in several calls, so it is appended.
    if (builder->capturing_) builder->text_.append(reinterpret_cast<const char*>(text), length);
  }
  static void OnError(void* self, const char*, ...) { static_cast<PlistBuilder*>(self)->Fail(); }
  static void OnStructuredError(void* self, xmlErrorPtr error) {
    // Warnings rank below XML_ERR_ERROR and do not refuse the document.
    if (error && error->level >= XML_ERR_ERROR) static_cast<PlistBuilder*>(self)->Fail();
  }
  // An album file declares no entities; one that does is refused before any
  // could be expanded.
  static void OnEntityDecl(void* self, const xmlChar*, int, const xmlChar*, const xmlChar*,
                           xmlChar*) {
    static_cast<PlistBuilder*>(self)->Fail();
  }
  static xmlEntityPtr OnGetEntity(void*, const xmlChar* name) {
    // Knows only lt, gt, amp, quot and apos; any other name gives null.
    return xmlGetPredefinedEntity(name);
  }

  bool failed() const { return failed_; }
  std::shared_ptr<const PlistValue> TakeRoot() {
    // An empty plist element is well-formed XML but leaves no root, so it gives null as well.
    if (failed_ || !hasRoot_ || !stack_.empty()) return nullptr;
    return std::make_shared<const PlistValue>(std::move(root_));
  }

 private:
  // Remembered for each open element, so that End knows how to finish it without comparing names
  // again.
  enum class Element : uint8_t { kPlist, kContainer, kKey, kScalar, kTruth };

  void Fail() {
    if (failed_) return;
    failed_ = true;
    // Stopping the parser does not leave the callback that is running, so Start and End test
    // failed_ themselves.
    if (*context_) xmlStopParser(*context_);
  }

  void Start(const char* name) {
    if (failed_) return;
    // While capturing_ is set a key or scalar is open, and neither may hold elements. The outer
    // plist counts as depth 1; an element at depth 64 is accepted, one at 65 refused.
    if (++depth_ > kMaxPropertyListDepth || capturing_) return Fail();
    if (std::strcmp(name, "plist") == 0) {
      if (depth_ != 1) return Fail();
      elements_.push_back(Element::kPlist);
    } else if (std::strcmp(name, "dict") == 0 || std::strcmp(name, "array") == 0) {
      // Only two names reach this line, so the first letter tells them apart. stack_ and hasKey_
      // grow and shrink together.
      stack_.emplace_back(name[0] == 'd' ? PlistValue::Kind::kDict : PlistValue::Kind::kArray);
      hasKey_.push_back(false);
      elements_.push_back(Element::kContainer);
    } else if (std::strcmp(name, "key") == 0) {
      elements_.push_back(Element::kKey);
      capturing_ = true;
    } else if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
      scalarKind_ = name[0] == 't' ? PlistValue::Kind::kTrue : PlistValue::Kind::kFalse;
      elements_.push_back(Element::kTruth);
    } else {
      if (std::strcmp(name, "string") == 0) {
        scalarKind_ = PlistValue::Kind::kString;
      } else if (std::strcmp(name, "integer") == 0) {
        scalarKind_ = PlistValue::Kind::kInteger;
      } else if (std::strcmp(name, "real") == 0) {
        scalarKind_ = PlistValue::Kind::kReal;
      } else if (std::strcmp(name, "date") == 0) {
        scalarKind_ = PlistValue::Kind::kDate;
      } else if (std::strcmp(name, "data") == 0) {
        scalarKind_ = PlistValue::Kind::kData;
      } else {
        return Fail();
      }
      elements_.push_back(Element::kScalar);
      capturing_ = true;
    }
  }

  void End() {
    if (failed_ || elements_.empty()) return Fail();
    const Element element = elements_.back();
    elements_.pop_back();
    --depth_;
    switch (element) {
      case Element::kPlist:
        return;
      case Element::kContainer: {
        if (hasKey_.back()) return Fail();  // a key without its value
        // Taken off the stack before Attach, which must find the enclosing container on top.
        PlistValue value = std::move(stack_.back());
        stack_.pop_back();
        hasKey_.pop_back();
        return Attach(std::move(value));
      }
      case Element::kKey: {
        capturing_ = false;
        // A key must stand directly in a dictionary and may not follow another key that still
        // lacks its value.
        if (stack_.empty() || !stack_.back().IsDict() || hasKey_.back()) return Fail();
        stack_.back().keys_.push_back(std::move(text_));
        // A moved-from string has unspecified contents, so it is emptied before the next capture
        // appends to it.
        text_.clear();
        hasKey_.back() = true;
        return;
      }
      case Element::kTruth:
        return Attach(PlistValue(scalarKind_));
      case Element::kScalar: {
        capturing_ = false;
        PlistValue value(scalarKind_);
        if (scalarKind_ == PlistValue::Kind::kInteger || scalarKind_ == PlistValue::Kind::kReal) {
          if (!ReadNumber(&value.number_)) return Fail();
        }
        value.text_ = std::move(text_);
        text_.clear();
        return Attach(std::move(value));
      }
    }
  }

  // Takes the whole trimmed text or fails: 42 with blanks around it is read, while 42px fails
  // because parsing stops before the end. Blank text and values out of range fail too.
  bool ReadNumber(double* number) {
    size_t first = text_.find_first_not_of(" \t\r\n");
    size_t last = text_.find_last_not_of(" \t\r\n");
    if (first == std::string::npos) return false;
    const char* begin = text_.data() + first;
    const char* end = text_.data() + last + 1;
    // std::from_chars does not accept a leading plus sign.
    if (*begin == '+') ++begin;
    // Parsed as a whole number first, so 1.5 is refused in an integer element. Beyond 2^53 the
    // conversion to double may round.
    if (scalarKind_ == PlistValue::Kind::kInteger) {
      int64_t whole = 0;
      const std::from_chars_result result = std::from_chars(begin, end, whole);
      if (result.ec != std::errc() || result.ptr != end) return false;
      *number = static_cast<double>(whole);
      return true;
    }
    const std::from_chars_result result = std::from_chars(begin, end, *number);
    return result.ec == std::errc() && result.ptr == end;
  }

  // The one way into the tree. With no container open the value becomes the root, and a second
  // root fails. In a dictionary it uses up the waiting key, which keeps keys_ and items_ in step:
  // key a followed by integer 1 puts both at the same index.
  void Attach(PlistValue value) {
    if (stack_.empty()) {
      if (hasRoot_) return Fail();
      root_ = std::move(value);
      hasRoot_ = true;
      return;
    }
    PlistValue& parent = stack_.back();
    if (parent.IsDict()) {
      if (!hasKey_.back()) return Fail();
      hasKey_.back() = false;
    }
    parent.items_.push_back(std::move(value));
  }

  xmlParserCtxtPtr* const context_;
  std::vector<PlistValue> stack_;
  std::vector<bool> hasKey_;  // per open container: a dictionary's key waits
  std::vector<Element> elements_;
  std::string text_;
  PlistValue::Kind scalarKind_ = PlistValue::Kind::kString;
  PlistValue root_;
  int depth_ = 0;
  bool capturing_ = false;
  bool hasRoot_ = false;
  bool failed_ = false;
};

namespace {

constexpr size_t kChunkBytes = 256 * 1024;

// Feeds pieces of the document to a push parser; `next` gives each piece
// (false at the end).
template <class Next>
std::shared_ptr<const PlistValue> Parse(Next next) {
  xmlSAXHandler handler;
  // Zeroed first, so that each handler not set below is null.
  std::memset(&handler, 0, sizeof handler);
  // Without this mark libxml2 does not call the two namespace-aware element handlers.
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = &PlistBuilder::OnStart;
  handler.endElementNs = &PlistBuilder::OnEnd;
  handler.characters = &PlistBuilder::OnCharacters;
  handler.cdataBlock = &PlistBuilder::OnCharacters;
  handler.error = &PlistBuilder::OnError;
  handler.fatalError = &PlistBuilder::OnError;
  handler.serror = &PlistBuilder::OnStructuredError;
  handler.entityDecl = &PlistBuilder::OnEntityDecl;
  handler.getEntity = &PlistBuilder::OnGetEntity;
  // No externalSubset or resolveEntity handler: a named DTD is never loaded.
  xmlParserCtxtPtr context = nullptr;
  // The builder must exist before the context that is created with it, so it gets the address of a
  // pointer that is still null; Fail checks for that.
  PlistBuilder builder(&context);
  context = xmlCreatePushParserCtxt(&handler, &builder, nullptr, 0, nullptr);
  if (!context) return nullptr;
  xmlCtxtUseOptions(context, XML_PARSE_NONET);
  std::string_view piece;
  bool more = true;
  while (more && !builder.failed()) {
    more = next(&piece);
    // The last call carries the terminate flag, which makes libxml2 check that the document is
    // complete. Pieces hold at most kChunkBytes, so the size fits an int.
    const int code = xmlParseChunk(context, piece.data(), static_cast<int>(piece.size()), !more);
    if (code != 0) break;
  }
  // Read before the context is freed. If the loop stopped ahead of the last piece, more is still
  // true and the document is refused.
  const bool well_formed = context->wellFormed != 0 && !more;
  // A document the parser made on its own for a declaration it met (the
  // builder makes none).
  if (context->myDoc) {
    xmlFreeDoc(context->myDoc);
    context->myDoc = nullptr;
  }
  xmlFreeParserCtxt(context);
  context = nullptr;
  if (!well_formed) return nullptr;
  // Well-formed XML can still break the list's own grammar; TakeRoot refuses it then.
  return builder.TakeRoot();
}

}  // namespace

std::shared_ptr<const PlistValue> ParsePropertyList(std::string_view data) {
  if (data.size() > kMaxPropertyListBytes) return nullptr;
  return Parse([&data](std::string_view* piece) {
    // 600 KiB go out as 256, 256 and 88, the third marked as last. Empty data gives a single empty
    // piece, which is no document.
    const size_t size = std::min(data.size(), kChunkBytes);
    *piece = data.substr(0, size);
    data.remove_prefix(size);
    return !data.empty();
  });
}

std::shared_ptr<const PlistValue> ReadPropertyListFile(const std::string& native_path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, which the check below then
  // refuses.
  const int fd = open(native_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat status;
  // Asked of the open descriptor, not the path, so the file checked is the file read.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<uint64_t>(status.st_size) > kMaxPropertyListBytes) {
    close(fd);
    return nullptr;
  }
  std::string buffer(kChunkBytes, '\0');
  bool read_failed = false;
  std::shared_ptr<const PlistValue> root = Parse([&](std::string_view* piece) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    // A read error ends the pieces just as the end of the file does; the flag keeps the result
    // from being accepted even if the document was complete by then.
    if (n < 0) read_failed = true;
    *piece = std::string_view(buffer.data(), n > 0 ? static_cast<size_t>(n) : 0);
    return n > 0;
  });
  close(fd);
  return read_failed ? nullptr : root;
}

}  // namespace tesselo
