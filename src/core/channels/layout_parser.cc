/*
 * Turns the DOM tree of one layout document into the plain records of a Layout. ParseLayout stores
 * the params, checks the root element and hands each named child to the matching record, which
 * reads its own attributes and passes its children further down. A reader given a null node
 * returns at once, so a missing element leaves its record as it was, and callers pass lookup
 * results on without testing them. The list branch goes from list to subheader to item, and button
 * groups can hang on the root, a subheader or an item. Nothing reports an error: malformed values
 * become fallbacks or leave the field alone.
 */
#include "core/channels/layout_parser.h"

#include <string>
#include <utility>

#include "core/foundation/decimal_text.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/render/image_size.h"
#include "core/render/ui_part.h"

// Each reader fills its record from one element and the children the format
// names; the record's Parse operation is its reader. A child is the first
// child element of that name in the custom-UI namespace; lists read every
// one, in document order. The readers recurse only along the fixed shape of
// the format, never along the document's depth.

namespace tesselo {

// Compared as exact text with the namespace of the root and of the children read, so an element
// with a familiar name from another namespace is ignored.
const char16 kCustomUiNamespaceUri[] = u"http://schemas.vistrama.com/customui/2008";

namespace {

const string16& CustomUiNamespace() {
  // Built on first use and deliberately never deleted, so the reference stays valid even while
  // other statics are destroyed at exit.
  static const string16* const uri = new string16(kCustomUiNamespaceUri);
  return *uri;
}

DomNodePtr Child(const DomNodePtr& node, const char16* local_name) {
  return FindChildElement(node, CustomUiNamespace(), local_name);
}

// Calls `read` with each child element of that name in document order, the
// first kMaxLayoutListEntries only, without collecting them first: a list of
// millions of rows costs neither a node list nor records beyond the bound.
template <typename Read>
void ForEachChild(const DomNodePtr& node, const char16* local_name, Read read) {
  // Converted once here rather than for each sibling compared in the loop.
  const string16 name(local_name);
  size_t count = 0;
  // Only matching children raise the count, so unrelated siblings do not use up the bound. A
  // matching child counts even when `read` decides to drop it.
  for (DomNodePtr child = node->GetFirstChildElement(); child && count < kMaxLayoutListEntries;
       child = child->GetNextSiblingElement()) {
    if (child->GetLocalName() != name || child->GetNamespaceUri() != CustomUiNamespace()) {
      continue;
    }
    read(child);
    ++count;
  }
}

// The value forms of attributes. An absent attribute reads as empty text.

string16 ReadKey(const DomNodePtr& node, const char16* name) {
  return StripColonPrefix(node->GetAttribute(name));
}

float ReadFloat(const DomNodePtr& node, const char16* name) {
  float value = 0.0f;
  // An attribute that is absent and one that says 0 give the same result here; a reader that must
  // tell them apart tests HasAttribute itself, as LayoutWall does.
  ParseFloatOrZero(&value, node->GetAttribute(name));
  return value;
}

int ReadInt(const DomNodePtr& node, const char16* name) {
  int value = 0;
  ParseIntOrZero(&value, node->GetAttribute(name));
  return value;
}

// Leaves *field when the value is empty or not a number.
void ReadIntKept(const DomNodePtr& node, const char16* name, int32_t* field) {
  int value = 0;
  if (StringToInt(node->GetAttribute(name), &value)) *field = value;
}

template <int kDefault>
void ReadBool(const DomNodePtr& node, const char16* name, TSBoolT<kDefault>* field) {
  field->SetFromString(node->GetAttribute(name));
}

// Any unit other than a hexadecimal digit counts as 0.
int HexDigit(char16 c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return 0;
}

float HexByte(const string16& text, size_t at) {
  // Two digits map 0..255 onto 0..1: "80" is 8 * 16 + 0 = 128, about 0.502. The text must reach at
  // least to `at` + 1, which both callers ensure by checking its length first.
  return static_cast<float>(HexDigit(text[at]) * 16 + HexDigit(text[at + 1])) / 255.0f;
}

// "#rrggbb"; any other text is opaque white.
TSColor ReadColour(const DomNodePtr& node, const char16* name) {
  const string16 text = node->GetAttribute(name);
  // Only the length and the "#" are checked. "#ff8000" gives 1.0, 0.502, 0.0, while "#zz0000" also
  // passes and reads as black, because each bad digit counts as 0.
  if (text.size() != 7 || text[0] != u'#') return TSColor{1.0f, 1.0f, 1.0f, 1.0f};
  return TSColor{HexByte(text, 1), HexByte(text, 3), HexByte(text, 5), 1.0f};
}

// "#ll"; any other text is 0.
float ReadLevel(const DomNodePtr& node, const char16* name) {
  const string16 text = node->GetAttribute(name);
  if (text.size() != 3 || text[0] != u'#') return 0.0f;
  return HexByte(text, 1);
}

// An atlas name; an empty value leaves the part.
void ReadPart(const string16& value, UIPart* part) {
  if (!value.empty()) *part = UIPart(Utf16ToUtf8(value));
}

// "uiparts:" and an atlas name, the scheme dropped without being compared. A
// value too short to hold the scheme leaves the part.
constexpr size_t kPartSchemeLength = 8;
void ReadPartUrl(const string16& value, UIPart* part) {
  // The length test is about size alone; the whole value, scheme included, goes to FromUrl.
  if (value.size() >= kPartSchemeLength) *part = UIPart::FromUrl(value);
}

}  // namespace

TSPoint ReadPointAttributes(const DomNodePtr& node) {
  if (!node) return TSPoint();
  return TSPoint{ReadFloat(node, u"x"), ReadFloat(node, u"y")};
}

TSSize ReadSizeAttributes(const DomNodePtr& node) {
  if (!node) return TSSize();
  return TSSize{ReadFloat(node, u"width"), ReadFloat(node, u"height")};
}

// When the element exists all three fields are overwritten, so a missing baseColor becomes opaque
// white and missing gradients become 0 instead of keeping earlier values.
void LayoutColor::Parse(const DomNodePtr& node) {
  if (!node) return;
  baseColor = ReadColour(node, u"baseColor");
  topGradient = ReadLevel(node, u"topGradient");
  bottomGradient = ReadLevel(node, u"bottomGradient");
}

void LayoutRect::Parse(const DomNodePtr& node) {
  if (!node) return;
  const TSPoint point = ReadPointAttributes(node);
  const TSSize size = ReadSizeAttributes(node);
  x = point.x;
  y = point.y;
  width = size.w;
  height = size.h;
}

void LayoutOffset::Parse(const DomNodePtr& node) {
  if (!node) return;
  width = ReadFloat(node, u"width");
  height = ReadFloat(node, u"height");
}

// A display element without a position gives 0, not "not given".
void LayoutDisplay::Parse(const DomNodePtr& node) {
  if (!node) return;
  position = ReadInt(node, u"position");
}

void LayoutImage::Parse(const DomNodePtr& node) {
  if (!node) return;
  url = node->GetAttribute(u"url");
}

void LayoutText::Parse(const DomNodePtr& node) {
  if (!node) return;
  title = node->GetAttribute(u"title");
  tooltip = node->GetAttribute(u"tooltip");
  color.Parse(Child(node, u"color"));
  downColor.Parse(Child(node, u"downColor"));
  // Unlike the strings above, which are replaced even by empty text, the count survives a missing
  // or non-numeric attribute.
  ReadIntKept(node, u"count", &count);
}

template <LayoutImageNaming kNaming>
void LayoutImagesT<kNaming>::Parse(const DomNodePtr& node) {
  if (!node) return;
  // The template argument picks how the three attributes are read: as a part URL with a scheme, or
  // as a bare atlas name. Both readers share one signature, so the rest of the body is common.
  auto read_part = kNaming == LayoutImageNaming::kPartUrl ? &ReadPartUrl : &ReadPart;
  read_part(node->GetAttribute(u"reg"), &reg);
  read_part(node->GetAttribute(u"dn"), &dn);
  read_part(node->GetAttribute(u"hv"), &hv);
  // The parts keep their values when their attributes are empty, but the size does not: a missing
  // width or height becomes 0.
  const TSSize size = ReadSizeAttributes(node);
  width = size.w;
  height = size.h;
}

// The body of Parse is defined in this source file, so the two namings are instantiated here for
// other files to link against.
template class LayoutImagesT<LayoutImageNaming::kPartUrl>;
template class LayoutImagesT<LayoutImageNaming::kPartName>;

void LayoutFilledRect::Parse(const DomNodePtr& node) {
  if (!node) return;
  rect.Parse(Child(node, u"rect"));
  color.Parse(Child(node, u"color"));
}

void LayoutBackground::Parse(const DomNodePtr& node) {
  if (!node) return;
  image.Parse(Child(node, u"image"));
  color.Parse(Child(node, u"color"));
  // Must follow the image and colour reads, since it is derived from both. The exact comparison
  // with 0 works because ReadLevel returns exactly 0 for "#00", missing or malformed text; "#01"
  // gives 1/255 and already makes this false.
  colorOnly = image.url.empty() && color.topGradient == 0.0f && color.bottomGradient == 0.0f;
}

void LayoutState::Parse(const DomNodePtr& node) {
  if (!node) return;
  // Set even for an element without children, so an empty state differs from no state at all.
  present = true;
  // A child that exists but is empty overwrites the field with empty text; only a missing child
  // keeps it.
  if (DomNodePtr child = Child(node, u"prevItem")) prevItem = child->GetTextContent();
  if (DomNodePtr child = Child(node, u"prevQuery")) prevQuery = child->GetTextContent();
  if (DomNodePtr child = Child(node, u"prevStore")) prevStore = child->GetTextContent();
}

void LayoutAction::Parse(const DomNodePtr& node) {
  if (!node) return;
  layout = node->GetAttribute(u"layout");
  feed = node->GetAttribute(u"feed");
  embedFragment = node->GetAttribute(u"embedFragment");
  url = node->GetAttribute(u"url");
  // Presence alone counts for this flag and the next: launchRegistrationPanel="false" still sets
  // it.
  launchRegistrationPanel = node->HasAttribute(u"launchRegistrationPanel");
  reauthenticate = node->HasAttribute(u"reauthenticate");
  statusMsg = node->GetAttribute(u"statusMsg");
  msg = node->GetAttribute(u"msg");
  // A url of the feed or layout scheme overrides the attribute of that kind.
  static constexpr char16 kFeedScheme[] = u"feed:";
  static constexpr char16 kLayoutScheme[] = u"layout:";
  if (StartsWithIgnoreCase(url, kFeedScheme)) {
    // "feed:abc" leaves feed as "abc" and url empty. With url cleared the layout test below cannot
    // match, so "feed:layout:x" stays a feed whose text is "layout:x".
    feed = url.substr(std::char_traits<char16>::length(kFeedScheme));
    url.clear();
  }
  if (StartsWithIgnoreCase(url, kLayoutScheme)) {
    layout = url.substr(std::char_traits<char16>::length(kLayoutScheme));
    url.clear();
  }
}

void LayoutWall::Parse(const DomNodePtr& node) {
  if (!node) return;
  // Each flag records whether the attribute was written, and its value is touched only then.
  // rows="abc" therefore sets hasRows with rows at 0, while no rows attribute leaves the old
  // number in place with hasRows false.
  hasRows.set_value(node->HasAttribute(u"rows"));
  if (hasRows) rows = ReadInt(node, u"rows");
  hasEnableZoom.set_value(node->HasAttribute(u"enableZoom"));
  if (hasEnableZoom) ReadBool(node, u"enableZoom", &enableZoom);
  hasMaxTilt.set_value(node->HasAttribute(u"maxTilt"));
  if (hasMaxTilt) maxTilt = ReadFloat(node, u"maxTilt");
  hasViscosity.set_value(node->HasAttribute(u"viscosity"));
  if (hasViscosity) viscosity = ReadFloat(node, u"viscosity");
  hasDisplayMetadata.set_value(node->HasAttribute(u"displayMetadata"));
  if (hasDisplayMetadata) ReadBool(node, u"displayMetadata", &displayMetadata);
  // Cleared for any wall element, even one with no attributes, so an empty wall counts as given.
  unspecified.set_value(false);
}

void LayoutSearchText::Parse(const DomNodePtr& node) {
  if (!node) return;
  text.Parse(Child(node, u"text"));
  unspecified.set_value(false);
}

void LayoutSearch::Parse(const DomNodePtr& node) {
  if (!node) return;
  text.Parse(Child(node, u"text"));
  icon.Parse(Child(node, u"icon"));
  resource.Parse(Child(node, u"resource"));
  action.Parse(Child(node, u"action"));
}

void LayoutHeader::Parse(const DomNodePtr& node) {
  if (!node) return;
  text.Parse(Child(node, u"text"));
}

void LayoutFilterItem::Parse(const DomNodePtr& node) {
  if (!node) return;
  filter = ReadKey(node, u"filter");
  text.Parse(Child(node, u"text"));
  action.Parse(Child(node, u"action"));
  isDefault.set_value(node->HasAttribute(u"default"));
}

void LayoutFilter::Parse(const DomNodePtr& node) {
  if (!node) return;
  ForEachChild(node, u"filterItem", [this](const DomNodePtr& element) {
    LayoutFilterItem item;
    item.Parse(element);
    // Entries without a title are dropped. The list is not cleared beforehand, so parsing into a
    // filled record appends, unlike the button and item lists.
    if (!item.text.title.empty()) items.push_back(std::move(item));
  });
}

void LayoutButton::Parse(const DomNodePtr& node, const string16& group_location) {
  if (!node) return;
  id = ReadKey(node, u"id");
  // The location comes from the enclosing group; a location attribute on the button itself is not
  // read.
  location = group_location;
  text.Parse(Child(node, u"text"));
  display.Parse(Child(node, u"display"));
  offset.Parse(Child(node, u"offset"));
  icon.Parse(Child(node, u"icon"));
  resource.Parse(Child(node, u"resource"));
  action.Parse(Child(node, u"action"));
}

void LayoutButtons::Parse(const DomNodePtr& node, const string16& location) {
  if (!node) return;
  // Tested before the clear, so a group element without buttons leaves the existing ones
  // untouched.
  if (!Child(node, u"button")) return;
  buttons.clear();
  ForEachChild(node, u"button", [&](const DomNodePtr& element) {
    LayoutButton button;
    button.Parse(element, location);
    buttons.push_back(std::move(button));
  });
}

void ParseButtonsMap(const DomNodePtr& node, LayoutButtonGroups& groups) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!node) return;
  ForEachChild(node, u"buttons", [&groups](const DomNodePtr& element) {
    const string16 location = element->GetAttribute(u"location");
    if (location.empty()) return;
    LayoutButtons group;
    group.Parse(element, location);
    // Assigned rather than appended: when two groups name the same location, the later one
    // replaces the buttons of the earlier. Locations the document does not mention keep their
    // entries.
    groups[location].buttons = std::move(group.buttons);
  });
}

void LayoutItem::Parse(const DomNodePtr& node, const string16& subheader_id) {
  if (!node) return;
  subheaderId = subheader_id;
  id = ReadKey(node, u"id");
  text.Parse(Child(node, u"text"));
  filter.Parse(Child(node, u"filter"));
  wall.Parse(Child(node, u"wall"));
  channel = ReadKey(node, u"channel");
  action.Parse(Child(node, u"action"));
  initialOffset.Parse(Child(node, u"initialOffset"));
  leftOffset.Parse(Child(node, u"leftOffset"));
  rightOffset.Parse(Child(node, u"rightOffset"));
  // Right alignment and the default mark go by presence, whatever the attribute's value.
  rightAlign.set_value(node->HasAttribute(u"rightAlign"));
  isDefault.set_value(node->HasAttribute(u"default"));
  ReadIntKept(node, u"selectionReplacement", &selectionReplacement);
  ParseButtonsMap(node, buttons);
}

void ParseItems(const DomNodePtr& node, const string16& subheader_id,
                std::vector<LayoutItem>& items, int& selected_index) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!node) return;
  // Without a single row, both the list and the selected index stay as the caller had them.
  if (!Child(node, u"item")) return;
  items.clear();
  // Stands for "no default row seen yet" during the loop and is resolved after it.
  selected_index = -1;
  ForEachChild(node, u"item", [&](const DomNodePtr& element) {
    LayoutItem item;
    item.Parse(element, subheader_id);
    // The last row marked default wins.
    if (item.isDefault) selected_index = static_cast<int>(items.size());
    // Pushed only after the index was taken, because the size before the push is this row's own
    // index: a default in second place gives 1.
    items.push_back(std::move(item));
  });
  // With no row marked default, the first one is selected.
  if (selected_index == -1) selected_index = 0;
}

void LayoutSubheader::Parse(const DomNodePtr& node) {
  if (!node) return;
  // Read before the items, since each of them is given this id as its subheaderId.
  id = ReadKey(node, u"id");
  text.Parse(Child(node, u"text"));
  icon.Parse(Child(node, u"icon"));
  resource.Parse(Child(node, u"resource"));
  filledRect.Parse(Child(node, u"filledRect"));
  action.Parse(Child(node, u"action"));
  // The attribute is a shorthand that an offset child overrides completely. indentOffset="12"
  // alone gives 12 by 0; with a child holding only height="4" the result is 0 by 4, because the
  // child's missing width reads as 0.
  offset.width = ReadFloat(node, u"indentOffset");
  offset.height = 0.0f;
  offset.Parse(Child(node, u"offset"));
  ParseButtonsMap(node, buttons);
  ParseItems(node, id, items, selectedIndex);
  stretch.SetFromString(node->GetAttribute(u"stretch"));
}

void LayoutList::AddSubheader(const DomNodePtr& node) {
  LayoutSubheader subheader;
  subheader.Parse(node);
  // Taken before the move below, after which the local record's items can no longer be relied on.
  const bool has_items = !subheader.items.empty();
  subheaders.push_back(std::move(subheader));
  // Each group with rows takes over as current, so the last such group wins: groups of 2, 0 and 3
  // rows end with index 2, groups of 2 and 0 rows with index 0.
  if (has_items) currentSubheader = subheaders.size() - 1;
}

void LayoutList::Parse(const DomNodePtr& node) {
  if (!node) return;
  // The header is read before the early return below, so a list with a header but no rows still
  // gets it.
  header.Parse(Child(node, u"header"));
  // One subheader is enough to switch to grouped reading; rows placed directly in the list beside
  // it are then not read.
  const bool has_groups = Child(node, u"subheader") != nullptr;
  // Rows directly in the list make one group read from the list element.
  if (!has_groups && !Child(node, u"item")) return;
  subheaders.clear();
  // Remains the result when none of the groups has rows.
  currentSubheader = kNoSubheader;
  if (!has_groups) {
    // The list element plays the subheader's part here, so its own id, text, icon, offset and
    // buttons become those of the single group.
    AddSubheader(node);
    return;
  }
  ForEachChild(node, u"subheader", [this](const DomNodePtr& element) { AddSubheader(element); });
}

void ParseLayout(Layout& out, const LayoutBase::Params& params, const DomNodePtr& root) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!root) return;
  // Stored before the root is checked, so a rejected document still yields a layout that carries
  // its params, with every other field as passed in.
  out.params = params;
  // The version is compared as text, so "1.0" or " 1" is refused just like a wrong root name or
  // namespace.
  if (root->GetLocalName() != u"layout" || root->GetAttribute(u"version") != u"1" ||
      root->GetNamespaceUri() != CustomUiNamespace()) {
    return;
  }
  out.state.Parse(Child(root, u"state"));
  out.background.Parse(Child(root, u"background"));
  out.wall.Parse(Child(root, u"wall"));
  out.action.Parse(Child(root, u"action"));
  out.searchbox.Parse(Child(root, u"searchbox"));
  out.searchtext.Parse(Child(root, u"searchtext"));
  out.filter.Parse(Child(root, u"filter"));
  out.list.Parse(Child(root, u"list"));
  // Reads only groups that are direct children of the root; those of subheaders and items were
  // stored in their own records while the list was read.
  ParseButtonsMap(root, out.buttons);
}

}  // namespace tesselo
