// One parse walks the document once, depth first, building nodes as it goes:
// the layout root (which fills the descriptions table), then the text flows
// (which chain those descriptions), then the truncation links and the root's
// flags. The first rule broken sets the error and every step returns at once;
// the half-built layout is dropped with the parser.
//
// Invariants: no node is entered in a table before it is owned by the tree
// or a text root; a description is shown by at most one text flow, so every
// previous_/next_ chain is free of loops; nesting never passes kMaxDepth.
#include "core/layout/layout_parser.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/foundation/dom_document.h"
#include "core/foundation/html_entities.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf_lossy.h"
#include "core/foundation/xsl_transform.h"
#include "core/layout/box_nodes.h"
#include "core/layout/control_nodes.h"
#include "core/layout/description.h"
#include "core/layout/style_values.h"
#include "core/layout/text_nodes.h"
#include "core/layout/text_run.h"
#include "core/render/glyph_font.h"

namespace vistrama_layout {

using tesselo::DomNode;
using tesselo::DomNodePtr;
using tesselo::kLayoutNamespaceUri;
using tesselo::string16;

// UTF-16 twin of kXulNamespaceUtf8 below. ParseTextFlow looks up its placeholders with this one
// while NodeName compares with the other, so both must spell the same namespace.
const tesselo::char16 kXulNamespaceUri[] =
    u"http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul";
const tesselo::char16 kXhtmlNamespaceUri[] = u"http://www.w3.org/1999/xhtml";

namespace {

// Serves both as the name ParseStyleAttribute watches for and as the key ResolveTruncationLinks
// reads back.
const std::string kTruncationIdref = "-vs-show-if-description-truncated-idref";

// Has to satisfy ParseDocument: a xul:window root with one layout child. The box becomes an empty
// HBox, and no attribute needs a base URL.
const char kFallbackDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xul:window xmlns:xul=\"http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul\">"
    "<xul:box/></xul:window>";

std::string ToUtf8(const string16& text) { return tesselo::Utf16ToUtf8Lossy(text); }

// Tab to carriage return is the run 9 to 13, so vertical tab and form feed count too. Font family
// lists are trimmed with this, not with TrimUtf8.
bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Signs and points are refused, so "-1", "+2" and "1.5" all fail. Empty text passes, which is why
// the caller skips an empty value first.
bool IsDigits(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Decimal digits as an int, saturating: a hostile count stays a count.
int ReadDigits(const std::string& text) {
  // The limit is tested after each digit, so value never grows past ten times INT_MAX plus 9 and
  // cannot overflow. For "2147483648" the ninth digit gives 214748364 and the tenth 2147483648,
  // which returns INT_MAX.
  long long value = 0;
  for (char c : text) {
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

// White space as tesselo::Trim sees it: ASCII's, and whatever isspace says
// of U+0080..U+00FF.
bool IsTrimmedSpace(unsigned code) {
  if (code < 0x80) return code == ' ' || (code >= '\t' && code <= '\r');
  // The bound comes first because isspace is undefined for values beyond an unsigned char. It also
  // turns away the 0x100 that Latin1Code returns for anything else.
  return code <= 0xFF && std::isspace(static_cast<int>(code)) != 0;
}

// The code point of a two-byte UTF-8 sequence below U+0100, else 0x100.
unsigned Latin1Code(unsigned char lead, unsigned char trail) {
  // Only the lead bytes C2 and C3 encode U+0080 to U+00FF, and a trail byte must have the form
  // 10xxxxxx. For C2 A0, (2 << 6) | 0x20 gives 0xA0, the no-break space.
  if ((lead != 0xC2 && lead != 0xC3) || (trail & 0xC0) != 0x80) return 0x100;
  return ((lead & 0x1Fu) << 6) | (trail & 0x3Fu);
}

// tesselo::Trim for UTF-8 text.
std::string_view TrimUtf8(std::string_view text) {
  // Takes one byte off the front for an ASCII space and two for a Latin-1 one. The result is a
  // view into the caller's buffer and lives no longer than that.
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text.front());
    if (lead < 0x80 ? IsTrimmedSpace(lead)
                    : text.size() > 1 &&
                          IsTrimmedSpace(Latin1Code(lead, static_cast<unsigned char>(text[1])))) {
      text.remove_prefix(lead < 0x80 ? 1 : 2);
    } else {
      break;
    }
  }
  // Walking backwards, a last byte of 0x80 or more is taken as a trail and the byte before it as
  // its lead. A longer sequence such as E3 80 80 has 80 in the lead's place, so it is left whole.
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last < 0x80
            ? IsTrimmedSpace(last)
            : text.size() > 1 && IsTrimmedSpace(Latin1Code(
                                     static_cast<unsigned char>(text[text.size() - 2]), last))) {
      text.remove_suffix(last < 0x80 ? 1 : 2);
    } else {
      break;
    }
  }
  return text;
}

// Calls visit(name, value) for each piece of a style attribute that holds a
// ":", cut at its first one; both trimmed, UTF-8, possibly empty, and the
// visitor's to keep.
template <class Visit>
void ForEachDeclaration(std::string_view style, Visit visit) {
  size_t begin = 0;
  // The test is <= so that the piece after the last ";" is seen as well. After it, begin is size +
  // 1 and the loop ends; an empty piece holds no colon and is not visited.
  while (begin <= style.size()) {
    size_t end = style.find(';', begin);
    if (end == std::string_view::npos) end = style.size();
    const std::string_view piece = style.substr(begin, end - begin);
    // Cutting at the first colon leaves later ones in the value: "a: b:c" gives the name "a" and
    // the value "b:c".
    const size_t colon = piece.find(':');
    if (colon != std::string_view::npos) {
      visit(std::string(TrimUtf8(piece.substr(0, colon))),
            std::string(TrimUtf8(piece.substr(colon + 1))));
    }
    begin = end + 1;
  }
}

// Off until SetHtmlMediaEnabled turns it on. Atomic, so that it can be set on one thread while
// another parses.
std::atomic<bool> g_htmlMediaEnabled{false};

// A length of the style attribute as a whole number of units, -1 when not
// given or not representable.
int ImageLength(const std::string& value) {
  const float length = ParseLength(value, -1.0f);
  // Converting an out-of-range float to int is undefined, hence the test before the cast. It is
  // written as a negated range so that NaN, which fails every comparison, also gives -1.
  if (!(length > -2147483648.0f && length < 2147483648.0f)) return -1;
  // The cast cuts towards zero: 12.7 becomes 12.
  return static_cast<int>(length);
}

// The match is exact and case-sensitive. An absent or unknown scope falls back to the item.
int ActionScope(const string16& scope) {
  if (scope == u"feed") return LayoutAction::kScopeFeed;
  if (scope == u"user") return LayoutAction::kScopeUser;
  return LayoutAction::kScopeItem;
}

// The attribute names read on most elements, made once: a lookup then
// builds no string. Kept for the process, as parses may run at exit.
struct AttributeNames {
  const string16 id = u"id";
  const string16 type = u"type";
  const string16 referer = u"referer";
  const string16 layoutNamespace = kLayoutNamespaceUri;
};

const AttributeNames& Names() {
  static const AttributeNames* const names = new AttributeNames;
  return *names;
}

// The namespaces of layout elements as the DOM gives them in UTF-8: compared
// as strings, the lengths settle most names before any byte is.
constexpr std::string_view kXulNamespaceUtf8 =
    "http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul";
constexpr std::string_view kXhtmlNamespaceUtf8 = "http://www.w3.org/1999/xhtml";
constexpr std::string_view kLayoutNamespaceUtf8 = "http://schemas.vistrama.com/layout/2008";

// The attributes every element may carry, read in one visit of the element's
// attributes: the id, the flex, those that set the style property of the
// same meaning, then the style attribute, applied in that order.
enum CommonAttribute { kId, kFlex, kWidth, kHeight, kAlign, kPack, kAlt, kStyle, kCommonCount };
// Indexed by CommonAttribute, so the order here must follow the enum. The array's size is fixed by
// kCommonCount, and a forgotten name would compile as an empty one.
constexpr std::string_view kCommonNames[kCommonCount] = {"id",    "flex", "width", "height",
                                                         "align", "pack", "alt",   "style"};
// Null marks the attributes that set no style property. ParseCommonAttributes only walks kWidth to
// kAlt, so a null never reaches SetStyle; a new style attribute belongs inside that range.
constexpr const char* kStyleOfAttribute[kCommonCount] = {nullptr, nullptr, "width",    "height",
                                                         "align", "pack",  "alt-text", nullptr};

// The action for an href attribute, with the name and arguments left at their defaults. Callers
// resolve the URL before passing it.
LayoutAction GotoUrl(string16 url) {
  LayoutAction action;
  action.kind = LayoutAction::kGotoUrl;
  action.scope = LayoutAction::kScopeItem;
  action.value = std::move(url);
  return action;
}

}  // namespace

// Gives "namespace#local" for error messages. A null node gives a bare "#", so failing code can
// call this without a test.
std::string DescribeElement(const DomNodePtr& node) {
  if (!node) return "#";
  return ToUtf8(node->GetNamespaceUri()) + "#" + ToUtf8(node->GetLocalName());
}

// The flag is read for each media source, not once per parse, so a change during a parse affects
// only the sources still to come.
void SetHtmlMediaEnabled(bool enabled) { g_htmlMediaEnabled.store(enabled); }

bool IsHtmlMediaEnabled() { return g_htmlMediaEnabled.load(); }

// Whatever is not recognised, an empty type included, counts as an image. So does an HTML type
// while HTML media is off. Flash is matched whole, the others by prefix.
int MediaKindOfType(const string16& type) {
  if (tesselo::StartsWith(type, u"image/")) return MediaSource::kKindImage;
  if (tesselo::StartsWith(type, u"video/")) return MediaSource::kKindVideo;
  if (type == u"application/x-shockwave-flash") return MediaSource::kKindFlash;
  if (IsHtmlMediaEnabled() && tesselo::StartsWith(type, u"application/x-vistrama-html"))
    return MediaSource::kKindHtml;
  return MediaSource::kKindImage;
}

std::shared_ptr<VsLayout> ParseLayout(const DomNodePtr& root, const string16& base_url,
                                      const string16& resource_base_url) {
  // A parser serves one document: its id tables, depth count and error start empty here and go
  // away on return. The caller gets null when a rule was broken.
  LayoutParser parser(base_url, resource_base_url);
  return parser.ParseDocument(root);
}

std::shared_ptr<VsLayout> GetDefaultLayout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Built on the first call and then shared by every caller, so a change made to it would show
  // everywhere. A null from a failed build is kept as well and not tried again.
  static const std::shared_ptr<VsLayout> layout = [] {
    tesselo::DomDocumentPtr document =
        tesselo::DomDocument::ParseXml(kFallbackDocument, string16(), 0);
    return document ? ParseLayout(document->GetDocumentElement(), string16(), string16()) : nullptr;
  }();
  return layout;
}

// A node's kind: its type, which of the layout's namespaces it is in and its
// local name, read once per node into the parser's reused strings and kept
// here without allocating.
struct LayoutParser::NodeName {
  enum Space { kNoSpace, kXul, kXhtml, kLayout };

  // Anything but an element keeps kNoSpace and kNoLocal, so the name tests all fail for it and
  // callers recognise text by type alone.
  NodeName(const DomNodePtr& node, LayoutParser* parser) : type(node->GetNodeType()) {
    if (type != DomNode::kElementNode) return;
    // These strings are overwritten by the next NodeName made with the same parser. All that is
    // needed is copied out below, so a parent's NodeName stays valid while its children are
    // parsed.
    std::string& ns = parser->nameNamespace_;
    std::string& local = parser->nameLocal_;
    node->GetExpandedNameUtf8(&ns, &local);
    if (ns == kXulNamespaceUtf8) {
      space = kXul;
    } else if (ns == kXhtmlNamespaceUtf8) {
      space = kXhtml;
    } else if (ns == kLayoutNamespaceUtf8) {
      space = kLayout;
    }
    // A longer or non-ASCII name is none the parser knows.
    if (local.size() <= kMaxLocal && std::all_of(local.begin(), local.end(), [](char c) {
          return static_cast<unsigned char>(c) < 0x80;
        })) {
      localLength = local.size();
      std::copy(local.begin(), local.end(), localName);
    }
  }

  // Names are literals: their length is known here, not counted per call.
  template <size_t kSize>
  bool LocalIs(const tesselo::char16 (&name)[kSize]) const {
    // kSize counts the terminating zero: u"vbox" has a kSize of 5 and a length of 4.
    constexpr size_t length = kSize - 1;
    // The lengths are compared first, so only units that the constructor filled in are read.
    return type == DomNode::kElementNode && length == localLength &&
           tesselo::string16_char_traits::compare(localName, name, length) == 0;
  }
  template <size_t kSize>
  bool IsXul(const tesselo::char16 (&local_name)[kSize]) const {
    return space == kXul && LocalIs(local_name);
  }
  // Tests the namespace only. ParseTextNode uses it to claim every XHTML element and then refuses
  // the local names it does not handle.
  bool IsXhtml() const { return space == kXhtml; }
  template <size_t kSize>
  bool IsLayout(const tesselo::char16 (&local_name)[kSize]) const {
    return space == kLayout && LocalIs(local_name);
  }
  // The elements only a button, a text field or a link reads.
  bool IsAction() const {
    // ParseActions reads these in a pass of its own, so the child walks skip them instead of
    // failing on an unexpected node. Under a parent that reads no actions, such as a vbox, they
    // are dropped without an error.
    return IsLayout(u"set-property") || IsLayout(u"call-method") || IsLayout(u"goto-url");
  }

  // Literals given to LocalIs must be no longer than this. One of 25 units would equal kNoLocal
  // and be compared beyond the end of localName.
  static constexpr size_t kMaxLocal = 24;
  static constexpr size_t kNoLocal = kMaxLocal + 1;

  int type;
  Space space = kNoSpace;  // kNoSpace for anything but an element
  size_t localLength = kNoLocal;
  tesselo::char16 localName[kMaxLocal] = {};
};

// Counts one level of nesting for as long as it lives.
class LayoutParser::DepthGuard {
 public:
  // Counts before Ok is asked, so the destructor's decrement matches even when the limit is
  // passed. A node nested exactly kMaxDepth deep is still accepted.
  explicit DepthGuard(LayoutParser* parser) : parser_(parser) { ++parser_->depth_; }
  ~DepthGuard() { --parser_->depth_; }
  // A copy would lower the depth twice for one increment.
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

  // False, with the error set, past the limit.
  bool Ok() {
    if (parser_->depth_ <= kMaxDepth) return true;
    return parser_->Fail("Layout nested deeper than " + std::to_string(kMaxDepth) + " levels");
  }

 private:
  LayoutParser* parser_;
};

LayoutParser::LayoutParser(const string16& base_url, const string16& resource_base_url)
    : baseUrl_(base_url), resourceBaseUrl_(resource_base_url) {}

LayoutParser::~LayoutParser() = default;

// Keeps the first error, which is the one nearest the cause, while callers further up unwind. It
// returns false so that bool steps can write "return Fail(...)"; steps that return a pointer call
// it and then return null.
bool LayoutParser::Fail(std::string error) {
  if (!failed_) {
    failed_ = true;
    error_ = std::move(error);
  }
  return false;
}

std::shared_ptr<VsLayout> LayoutParser::ParseDocument(const DomNodePtr& root) {
  if (!root) {
    Fail("Root element is NULL");
    return nullptr;
  }
  if (!NodeName(root, this).IsXul(u"window")) {
    Fail("Root element is not xul:window (" + DescribeElement(root) + ")");
    return nullptr;
  }
  layout_ = std::make_shared<VsLayout>();
  // The first child element that is not a textFlow becomes the layout root. Text flows before it
  // are passed over for now, and the break leaves any later layout element unread.
  for (DomNodePtr child = root->GetFirstChildElement(); child;
       child = child->GetNextSiblingElement()) {
    const NodeName name(child, this);
    if (name.IsLayout(u"textFlow")) continue;
    std::unique_ptr<Node> node = ParseNode(child, name);
    if (!node) return nullptr;
    // The layout owns the root from here on, so a failure below frees the whole tree with layout_.
    layout_->root = node.release();
    break;
  }
  if (!layout_->root) {
    Fail("Layout root element not found as a child of xul:window");
    return nullptr;
  }
  // The window's style goes to the layout root, after the root's own attributes and without
  // overwriting: with "width: 10" on the window and "width: 20" on the root, 20 stays.
  root->GetAttributeUtf8("style", &value_);
  ParseStyleAttribute(value_, layout_->root, false);
  // A second walk over the same children. Flows name descriptions by id, so all of the root's tree
  // must be parsed before the first flow is, wherever the flow stands in the document.
  for (DomNodePtr child = root->GetFirstChildElement(); child;
       child = child->GetNextSiblingElement()) {
    if (NodeName(child, this).IsLayout(u"textFlow") && !ParseTextFlow(child)) return nullptr;
  }
  // Truncation links come after the flows because elements inside a flow can carry them too. The
  // flags come after the window's style, which may have supplied them.
  if (!ResolveTruncationLinks() || !ReadRootFlags()) return nullptr;
  return layout_;
}

std::unique_ptr<Node> LayoutParser::ParseNode(const DomNodePtr& element, const NodeName& name) {
  DepthGuard depth(this);
  if (!depth.Ok()) return nullptr;
  std::unique_ptr<Node> node;
  if (name.IsXul(u"stack")) {
    node = std::make_unique<Stack>();
  } else if (name.IsXul(u"vbox")) {
    node = std::make_unique<VBox>();
  } else if (name.IsXul(u"hbox") || name.LocalIs(u"box")) {
    // "box" is matched by its local name alone, in whichever namespace it stands; "hbox" must be
    // XUL.
    node = std::make_unique<HBox>();
  } else if (name.IsXul(u"image") || name.IsLayout(u"embed")) {
    // An image or embed without a src is no error: it becomes a Content with no source.
    auto content = std::make_unique<Content>();
    ParseMediaSource(element, name.IsXul(u"image"), content.get());
    node = std::move(content);
  } else if (name.IsLayout(u"embedGroup")) {
    auto content = std::make_unique<Content>();
    // Each child element is read as a media source, whatever its name. Returning below without
    // ParseChildElements keeps these children from being parsed again as layout nodes.
    for (DomNodePtr child = element->GetFirstChildElement(); child;
         child = child->GetNextSiblingElement()) {
      ParseMediaSource(child, false, content.get());
    }
    if (!ParseCommonAttributes(element, content.get())) return nullptr;
    return content;
  } else if (name.IsXul(u"description") || name.type == DomNode::kTextNode ||
             (name.IsXhtml() && (name.LocalIs(u"p") || name.LocalIs(u"br") ||
                                 name.LocalIs(u"span") || name.LocalIs(u"b") ||
                                 name.LocalIs(u"i") || name.LocalIs(u"u") || name.LocalIs(u"a")))) {
    // Returns directly because ParseDescription reads the common attributes itself. Falling
    // through would register the id a second time and fail as a duplicate.
    return ParseDescription(element, name);
  } else if (name.IsLayout(u"button")) {
    auto button = std::make_unique<Button>();
    // Runs before ParseActions so that the action of the href attribute precedes those of the
    // child elements.
    ParseButtonAttributes(element, button.get());
    if (!ParseActions(element, &button->actions_)) return nullptr;
    node = std::move(button);
  } else if (name.IsLayout(u"textField")) {
    auto field = std::make_unique<TextField>();
    field->text_ = ToUtf8(tesselo::Trim(element->GetTextContent()));
    field->actionOnEnter_ = element->GetAttribute(u"action-on-enter") == u"true";
    if (!ParseActions(element, &field->actions_)) return nullptr;
    node = std::move(field);
  } else if (name.IsLayout(u"filterMenu")) {
    node = std::make_unique<FilterMenu>();
  } else if (name.IsLayout(u"videoPlaybackControl")) {
    Fail("videoPlaybackControl no longer supported (" + DescribeElement(element) + ")");
    return nullptr;
  } else {
    Fail("Encountered unexpected layout node (" + DescribeElement(element) + ")");
    return nullptr;
  }
  // Common end for the kinds that did not return above. On failure the unique_ptr frees the node
  // together with the children added so far.
  if (!ParseCommonAttributes(element, node.get()) || !ParseChildElements(element, node.get())) {
    return nullptr;
  }
  return node;
}

// The element's child nodes become the description's own text; the element's
// own kind is not applied. A bare text node is its own text.
std::unique_ptr<Description> LayoutParser::ParseDescription(const DomNodePtr& element,
                                                            const NodeName& name) {
  auto description = std::make_unique<Description>();
  auto text_root = std::make_unique<Span>();
  // Links the text back to its box. The text root is not a child of the description: the layout's
  // textRoots owns it and the description only points to it through flow_.
  text_root->owner_ = description.get();
  if (name.type == DomNode::kTextNode) {
    std::unique_ptr<Node> text = ParseTextNode(element, name, description.get());
    if (!text) return nullptr;
    text_root->AddChild(text.release());
  } else if (!ParseTextChildren(element, text_root.get(), description.get())) {
    return nullptr;
  }
  // A description without text gets no flow here. That is the usual case for a box which a
  // textFlow fills later; ParseTextFlow then sets flow_.
  if (!text_root->children_.empty()) {
    // Runs are built only once the text's children are all in place.
    BuildTextRunsDeferringSegments(*text_root);
    description->flow_ = text_root.get();
    layout_->textRoots.push_back(text_root.release());
  }
  const string16 id = element->GetAttribute(Names().id);
  // A repeated id would replace the earlier entry, but ParseCommonAttributes refuses duplicates on
  // the next step and ends the parse, so the replaced entry is never looked up.
  if (!id.empty()) descriptions_[id] = description.get();
  if (!ParseCommonAttributes(element, description.get())) return nullptr;
  return description;
}

bool LayoutParser::ParseChildElements(const DomNodePtr& element, Node* parent) {
  // Walks elements only, so text and white space between the children of a box are ignored.
  // ParseTextChildren, in contrast, walks every node.
  for (DomNodePtr child = element->GetFirstChildElement(); child;
       child = child->GetNextSiblingElement()) {
    const NodeName name(child, this);
    if (name.IsAction()) continue;
    std::unique_ptr<Node> node = ParseNode(child, name);
    if (!node) return false;
    parent->AddChild(node.release());
  }
  return true;
}

bool LayoutParser::ParseCommonAttributes(const DomNodePtr& element, Node* node) {
  // The buffer belongs to the parser and is refilled for each element, so the values must be used
  // up before any child is parsed.
  std::string* values = commonValues_;
  static_assert(std::extent_v<decltype(commonValues_)> == kCommonCount);
  // An absent attribute reads as empty, and empty ones are skipped.
  element->GetAttributesUtf8(kCommonNames, kCommonCount, values);
  if (const std::string& id = values[kId]; !id.empty()) {
    // The table covers text elements and layout nodes alike: an id used on a span cannot be used
    // again on a box.
    if (!ids_.emplace(id, node).second) {
      return Fail("Element (" + DescribeElement(element) + ") has duplicate @id=" + id);
    }
    node->id_ = id;
  }
  if (const std::string& flex = values[kFlex]; !flex.empty()) {
    if (!IsDigits(flex)) {
      return Fail("Node (" + DescribeElement(element) + ") has invalid @flex (" + flex + ")");
    }
    // The digits were checked above. A count beyond INT_MAX is held at INT_MAX and is no error.
    node->flex_ = ReadDigits(flex);
  }
  for (int attribute = kWidth; attribute <= kAlt; ++attribute) {
    if (!values[attribute].empty()) node->SetStyle(kStyleOfAttribute[attribute], values[attribute]);
  }
  // Comes last so that the style attribute wins over its siblings: width="10" with style="width:
  // 20" ends as 20.
  ParseStyleAttribute(values[kStyle], node, true);
  return true;
}

void LayoutParser::ParseStyleAttribute(const std::string& style, Node* node, bool overwrite) {
  ForEachDeclaration(style, [&](std::string name, std::string value) {
    // Without overwrite, a property the node already has is left alone, and no truncation link is
    // recorded for it either.
    if (!overwrite && node->HasStyle(name)) return;
    // Noted only, since the description named may not have been parsed yet. The node is listed
    // even when the value is empty, so the lookup at the end still judges it. Listing a node twice
    // is harmless: both rounds find the same source.
    if (name == kTruncationIdref) truncationNodes_.push_back(node);
    if (!name.empty() && !value.empty()) {
      if (name == "font-family") value = ResolveFontFamily(value);
      node->SetStyle(std::move(name), std::move(value));
    }
  });
}

// Returns the first family in the comma-separated list for which a font can be acquired, or an
// empty string when none is found.
std::string LayoutParser::ResolveFontFamily(const std::string& families) {
  auto cached = fontFamilies_.find(families);
  if (cached != fontFamilies_.end()) return cached->second;
  // Each family tried may open a font file: a hostile list is not tried to
  // its end.
  constexpr int kMaxFamiliesTried = 16;
  std::string result;
  int tried = 0;
  size_t begin = 0;
  while (begin <= families.size() && tried < kMaxFamiliesTried) {
    size_t end = families.find(',', begin);
    if (end == std::string::npos) end = families.size();
    size_t first = begin, last = end;
    while (first < last && IsAsciiSpace(families[first])) ++first;
    while (last > first && IsAsciiSpace(families[last - 1])) --last;
    begin = end + 1;
    // Empty entries, as in "A,,B", are passed over before the count, so they use up none of the
    // tries.
    if (first == last) continue;
    ++tried;
    tesselo::FontSpec spec;
    spec.hasFamily = true;
    spec.family = families.substr(first, last - first);
    // The font is acquired only to learn whether the family exists. The reference is given back at
    // once and just the name is kept.
    if (tesselo::GlyphFont* font = tesselo::GlyphFont::Acquire(spec)) {
      font->Release();
      result = std::move(spec.family);
      break;
    }
  }
  // Failures are cached too, so a list that finds nothing is not probed again for each element
  // using it. The key is the list as written: the same families spaced differently are tried anew.
  fontFamilies_.emplace(families, result);
  return result;
}

void LayoutParser::ParseMediaSource(const DomNodePtr& element, bool is_image, Content* content) {
  const AttributeNames& names = Names();
  element->GetAttributeUtf8("src", &value_);
  // src is a view into value_. It must be resolved into source.url before value_ is refilled with
  // the style attribute further down.
  const std::string_view src = TrimUtf8(value_);
  if (src.empty()) return;
  MediaSource source;
  source.url = ResolveTrimmedUrlUtf8(src);
  // The type attribute matters only for embeds; a xul:image is an image whatever it says.
  source.kind =
      is_image ? MediaSource::kKindImage : MediaKindOfType(element->GetAttribute(names.type));
  const string16 referer = element->GetAttributeNS(names.layoutNamespace, names.referer);
  if (!referer.empty()) source.referer = ResolveTrimmedUrlUtf8(tesselo::Trim(referer));
  // Only the image size is read here; later declarations win. A style that
  // does not name either (most) is not split.
  element->GetAttributeUtf8("style", &value_);
  if (value_.find("-vs-image-") != std::string::npos) {
    ForEachDeclaration(value_, [&](const std::string& name, const std::string& value) {
      // An empty value does not reset a size given by an earlier declaration.
      if (value.empty()) return;
      if (name == "-vs-image-width") source.width = ImageLength(value);
      if (name == "-vs-image-height") source.height = ImageLength(value);
    });
  }
  content->sources_.push_back(std::move(source));
}

void LayoutParser::ParseButtonAttributes(const DomNodePtr& element, Node* node) {
  // The cast is unchecked: node must be a Button, as it is in ParseNode.
  auto* button = static_cast<Button*>(node);
  const struct {
    const tesselo::char16* attribute;
    std::string* field;
  } images[] = {{u"src", &button->src_},
                {u"hover-src", &button->hoverSrc_},
                {u"pressed-src", &button->pressedSrc_},
                {u"clicked-src", &button->clickedSrc_}};
  for (const auto& image : images) {
    // An absent image stays empty rather than naming the page.
    const string16 url = tesselo::Trim(element->GetAttribute(image.attribute));
    if (!url.empty()) *image.field = ResolveTrimmedUrlUtf8(url);
  }
  button->animateMouseOut_ = element->GetAttribute(u"animate-mouse-out") == u"true";
  // Presence decides here, not content: an empty href still adds an action, unlike the empty image
  // attributes above.
  if (element->HasAttribute(u"href")) {
    button->actions_.push_back(GotoUrl(ResolveUrl(element->GetAttribute(u"href"))));
  }
}

bool LayoutParser::ParseActions(const DomNodePtr& element, std::vector<LayoutAction>* actions) {
  for (DomNodePtr child = element->GetFirstChildElement(); child;
       child = child->GetNextSiblingElement()) {
    const NodeName name(child, this);
    LayoutAction action;
    if (name.IsLayout(u"set-property")) {
      // A value that is present but empty sets the property to empty text; only a missing
      // attribute removes the property.
      if (child->HasAttribute(u"value")) {
        action.kind = LayoutAction::kSetProperty;
        action.value = child->GetAttribute(u"value");
      } else {
        action.kind = LayoutAction::kRemoveProperty;
      }
    } else if (name.IsLayout(u"call-method")) {
      action.kind = LayoutAction::kCallMethod;
      // Every child element counts as an argument, whatever its name, and the order in the
      // document is the order of the call.
      for (DomNodePtr argument = child->GetFirstChildElement(); argument;
           argument = argument->GetNextSiblingElement()) {
        if (!argument->HasAttribute(u"value")) return Fail("vs:argument does not specify @value");
        action.arguments.push_back(argument->GetAttribute(u"value"));
      }
    } else if (name.IsLayout(u"goto-url")) {
      action.kind = LayoutAction::kGotoUrl;
      action.value = ResolveUrl(child->GetAttribute(u"href"));
      action.selectItem = child->GetAttribute(u"select-item");
    } else {
      // Other children are no error here. Where they matter, the caller's own child walk parses
      // them.
      continue;
    }
    // Scope and name are read alike for all three kinds of action.
    action.scope = ActionScope(child->GetAttribute(u"scope"));
    action.name = child->GetAttribute(u"name");
    actions->push_back(std::move(action));
  }
  return true;
}

std::unique_ptr<Node> LayoutParser::ParseTextNode(const DomNodePtr& dom_node, const NodeName& name,
                                                  Description* owner) {
  DepthGuard depth(this);
  // The depth is checked here as well as in ParseNode, because nested text elements recurse
  // through this method without passing the other. A layout element inside text therefore counts
  // two levels, one from each guard.
  if (!depth.Ok()) return nullptr;
  if (name.type == DomNode::kTextNode) {
    auto text = std::make_unique<Text>();
    // The next call appends, so what an earlier read left in value_ has to go first.
    value_.clear();
    dom_node->AppendTextContentUtf8(&value_);
    // An XML parser has already resolved the references of the document itself. This decodes those
    // still in the text: "&amp;nbsp;" in the source arrives as "&nbsp;" and becomes a no-break
    // space.
    text->text_ = tesselo::DecodeHtmlEntitiesUtf8(value_);
    return text;
  }
  std::unique_ptr<TextContainerNode> node;
  // Inside text a xul:description is a plain Span, not a box. A flow's placeholders thus become
  // spans in its text, while ParseTextFlow finds the real boxes through their idref.
  if (name.IsXul(u"description") || name.IsLayout(u"textFlow")) {
    node = std::make_unique<Span>();
  } else if (name.IsXhtml()) {
    if (name.LocalIs(u"p")) {
      node = std::make_unique<Paragraph>();
    } else if (name.LocalIs(u"br")) {
      node = std::make_unique<LineBreak>();
    } else if (name.LocalIs(u"span")) {
      node = std::make_unique<Span>();
    } else if (name.LocalIs(u"b")) {
      node = std::make_unique<Span>();
      // The implied style is set before the common attributes are read, so the element's own style
      // attribute can override it, as in a "b" with "font-weight: normal".
      node->SetStyle("font-weight", "bold");
    } else if (name.LocalIs(u"i")) {
      node = std::make_unique<Span>();
      node->SetStyle("font-style", "italic");
    } else if (name.LocalIs(u"u")) {
      node = std::make_unique<Span>();
      node->SetStyle("text-decoration", "underline");
    } else if (name.LocalIs(u"a")) {
      auto link = std::make_unique<Link>();
      if (dom_node->HasAttribute(u"href")) {
        link->actions_.push_back(GotoUrl(ResolveUrl(dom_node->GetAttribute(u"href"))));
      }
      if (!ParseActions(dom_node, &link->actions_)) return nullptr;
      node = std::move(link);
    } else {
      Fail("Text node has unknown type (" + DescribeElement(dom_node) + ")");
      return nullptr;
    }
  } else {
    // A layout element (or anything else) inside text.
    std::unique_ptr<Node> element = ParseNode(dom_node, name);
    // ParseNode has read this element's attributes and children already. The branch returns from
    // here because the shared end below would register its id twice.
    if (!element) return nullptr;
    auto embedded = std::make_unique<EmbeddedNode>(element.release());
    // Null when the text belongs to a textFlow, which has no single description as owner.
    embedded->owner_ = owner;
    return embedded;
  }
  if (!ParseCommonAttributes(dom_node, node.get()) ||
      !ParseTextChildren(dom_node, node.get(), owner)) {
    return nullptr;
  }
  return node;
}

bool LayoutParser::ParseTextChildren(const DomNodePtr& element, TextContainerNode* parent,
                                     Description* owner) {
  for (DomNodePtr child = element->GetFirstChild(); child; child = child->GetNextSibling()) {
    const NodeName name(child, this);
    // A link's actions were read by ParseActions before this walk.
    if (name.IsAction()) continue;
    // Known only inside a description. In a textFlow owner is null, so the element reaches
    // ParseNode and is refused there as unexpected.
    if (owner && name.IsLayout(u"continuation-control")) {
      if (!ParseContinuationControl(child, owner)) return false;
      continue;
    }
    std::unique_ptr<Node> node = ParseTextNode(child, name, owner);
    if (!node) return false;
    parent->AddChild(node.release());
  }
  return true;
}

bool LayoutParser::ParseContinuationControl(const DomNodePtr& control, Description* owner) {
  // Takes the first child node of whatever kind, text included, and reads no further children.
  const DomNodePtr first = control->GetFirstChild();
  std::unique_ptr<Node> node = first ? ParseNode(first, NodeName(first, this)) : nullptr;
  if (!node) {
    // The control's own failure is reported as the control's.
    failed_ = true;
    // Written directly because Fail keeps the first error and would leave the one from inside the
    // control in place.
    error_ = "Invalid continuation control.\n";
    return false;
  }
  // A borrowed pointer; the AddChild below hands ownership to the description. Should a
  // description hold several controls, all become children and the last is the one pointed to.
  owner->continuationControl_ = node.get();
  owner->AddChild(node.release());
  return true;
}

bool LayoutParser::ParseTextFlow(const DomNodePtr& flow) {
  auto text_root = std::make_unique<Span>();
  if (!ParseTextChildren(flow, text_root.get(), nullptr)) return false;
  BuildTextRunsDeferringSegments(*text_root);
  // Taken before release() empties text_root. The layout owns the text from the next line on, so
  // the failures below need no clean-up.
  TextContainerNode* shown = text_root.get();
  layout_->textRoots.push_back(text_root.release());

  tesselo::DomNodeList placeholders;
  tesselo::GetChildElements(flow, kXulNamespaceUri, u"description", &placeholders);
  // From the last to the first, so each box knows the one after it.
  Description* later = nullptr;
  for (auto it = placeholders.rbegin(); it != placeholders.rend(); ++it) {
    const string16 idref = (*it)->GetAttribute(u"idref");
    if (idref.empty()) return Fail("xul:description in vs:textFlow does not specify @idref");
    // The description must come from the layout root's tree, which was parsed before any flow.
    auto found = descriptions_.find(idref);
    if (found == descriptions_.end()) {
      return Fail("xul:description in vs:textFlow references unknown @id: " + ToUtf8(idref));
    }
    Description* description = found->second;
    // Covers this flow and all earlier ones. Without it, a flow naming box A twice would set A's
    // next_ to A itself, and a walk along the chain would not end.
    if (!flowDescriptions_.insert(description).second) {
      return Fail("xul:description in vs:textFlow names a description already in a flow: " +
                  ToUtf8(idref));
    }
    description->flow_ = shown;
    // For boxes A, B, C the loop sees C first and leaves its next_ null. Then B gets next_ C and C
    // gets previous_ B, then A and B are joined the same way. A's previous_ is not touched.
    description->next_ = later;
    if (later) later->previous_ = description;
    later = description;
  }
  return true;
}

bool LayoutParser::ResolveTruncationLinks() {
  for (Node* node : truncationNodes_) {
    const std::string& idref = node->GetStyle(kTruncationIdref, false, kEmptyStyleValue);
    // Style values are UTF-8 while the table is keyed by the UTF-16 id attribute, hence the
    // conversion.
    auto found = descriptions_.find(tesselo::Utf8ToUtf16Lossy(idref));
    if (found == descriptions_.end()) {
      return Fail("Unresolved -vs-show-if-description-truncated-idref");
    }
    // The description's ancestor among the node's siblings (or its tree's
    // top) is what the node's visibility hangs on.
    Node* source = found->second;
    while (source->parent_ && source->parent_ != node->parent_) source = source->parent_;
    // Say an hbox holds this node and a vbox, and the vbox holds the description. The climb goes
    // from the description to the vbox and stops there, as the vbox's parent is the node's own.
    // With no shared parent it ends at the top of the description's tree.
    node->truncationSource_ = source;
    // The source also points to itself, which tells a node that others hang on from one without
    // any link.
    source->truncationSource_ = source;
  }
  return true;
}

bool LayoutParser::ReadRootFlags() {
  const Node& root = *layout_->root;
  const std::string& interactive =
      root.GetStyle("-vs-enable-interactive-mode", false, kEmptyStyleValue);
  // The two flags have opposite defaults: interactive mode needs an exact "true", while Flash
  // links open in a new tab unless the value is exactly "false".
  layout_->interactive = interactive == "true";
  layout_->openFlashLinksInNewTab =
      root.GetStyle("-vs-open-flash-links-in-new-tab", false, kEmptyStyleValue) != "false";
  layout_->logId = root.GetStyle("-vs-log-id", false, kEmptyStyleValue);
  static const std::string kAuto = "auto";
  const std::string& frame = root.GetStyle("-vs-window-frame-style", false, kAuto);
  if (frame == "none") {
    layout_->windowFrameStyle = kWindowFrameNone;
  } else if (frame == "auto") {
    layout_->windowFrameStyle = kWindowFrameAuto;
  } else if (frame == "glow") {
    layout_->windowFrameStyle = kWindowFrameGlow;
  } else if (frame == "shadow") {
    layout_->windowFrameStyle = kWindowFrameShadow;
  } else {
    // Unlike the flags above, an unknown frame style fails the whole parse. An unset one reads as
    // "auto" and passes.
    return Fail("Unrecognized -vs-window-frame-style: " + frame);
  }
  return true;
}

string16 LayoutParser::ResolveUrl(const string16& url) const {
  return ResolveTrimmedUrl(tesselo::Trim(url));
}

string16 LayoutParser::ResolveTrimmedUrl(const string16& trimmed) const {
  // Expects trimmed text: a leading space would hide the prefix and pick the wrong base. The
  // prefix is matched in lower case only.
  const bool resource = tesselo::StartsWith(trimmed, u"resource:");
  return (resource ? resourceBaseUrl_ : baseUrl_).Resolve(trimmed);
}

std::string LayoutParser::ResolveTrimmedUrlUtf8(const string16& trimmed) const {
  return ToUtf8(ResolveTrimmedUrl(trimmed));
}

std::string LayoutParser::ResolveTrimmedUrlUtf8(std::string_view trimmed) const {
  // The same choice of base as in ResolveTrimmedUrl, made on UTF-8 text to spare the conversion. A
  // change to the rule has to be made in both.
  const bool resource = trimmed.starts_with("resource:");
  return (resource ? resourceBaseUrl_ : baseUrl_).ResolveUtf8(trimmed);
}

}  // namespace vistrama_layout
