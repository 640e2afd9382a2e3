// Reading channel layout descriptions: XML documents of the custom-UI
// namespace whose root is "layout" with version "1". Elements are matched by
// namespace and local name (the prefix does not matter), attributes by plain
// name. Reading never fails as a whole: what is absent or unreadable keeps the
// record's default. Documents come from the network. Main thread: icons and
// resources take references to the atlas's bitmaps.
#ifndef VISTRAMA_CORE_CHANNELS_LAYOUT_PARSER_H_
#define VISTRAMA_CORE_CHANNELS_LAYOUT_PARSER_H_

#include <cstddef>
#include <vector>

#include "core/channels/layout.h"
#include "core/foundation/dom_node.h"
#include "core/foundation/string16.h"
#include "core/render/geometry.h"

namespace tesselo {

extern const char16 kCustomUiNamespaceUri[];

// Lists (groups, rows, button groups, buttons, filter entries) read at most
// this many elements each and ignore the rest: a sidebar has no use for more,
// and each record costs tens of times the bytes of its element.
constexpr size_t kMaxLayoutListEntries = 10000;

// Copies `params` into out.params (also for a document that then turns out
// not to be a layout), then reads the children of a valid root into `out`.
// Nothing at all for a null root.
void ParseLayout(Layout& out, const LayoutBase::Params& params, const DomNodePtr& root);

// ("x", "y") and ("width", "height") as floats, each 0 when absent or
// unreadable; (0, 0) for a null node.
TSPoint ReadPointAttributes(const DomNodePtr& node);
TSSize ReadSizeAttributes(const DomNodePtr& node);

// Every "buttons" child with a non-empty "location" replaces the group of that
// location in `groups`.
void ParseButtonsMap(const DomNodePtr& node, LayoutButtonGroups& groups);

// When `node` has "item" children, `items` becomes them (each with
// `subheader_id`) and `selected_index` the last one marked default, else 0;
// otherwise both are left.
void ParseItems(const DomNodePtr& node, const string16& subheader_id,
                std::vector<LayoutItem>& items, int& selected_index);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_CHANNELS_LAYOUT_PARSER_H_
