/*
 * Decides for each record whether it holds anything, and merges layouts by those answers. The
 * tests nest: a filled rectangle asks its rectangle, a search its action and a filter item its
 * text, so changing one rule also changes the records above it and what Merge takes over. Where an
 * element that was read must count even if it gave nothing, a flag such as present or unspecified
 * decides.
 */
#include "core/channels/layout.h"

#include <cfloat>
#include <cmath>

// Float tests against 0 and FLT_EPSILON are plain comparisons, without a
// tolerance: a consumer and the reader must agree on what counts as given.

namespace tesselo {

bool LayoutColor::IsEmpty() const { return topGradient == 0.0f && bottomGradient == 0.0f; }

// One side that is too small is enough, and negative sizes count as empty: 100 x 0 and -5 x 20
// both do.
bool LayoutRect::IsEmpty() const { return width < FLT_EPSILON || height < FLT_EPSILON; }

bool LayoutOffset::IsEmpty() const {
  // Here both parts must be near zero, and the sign does not matter: an offset of -5 x 0 is not
  // empty.
  return std::fabs(width) < FLT_EPSILON && std::fabs(height) < FLT_EPSILON;
}

bool LayoutDisplay::IsEmpty() const { return position == kPositionNotGiven; }

bool LayoutImage::IsEmpty() const { return url.empty(); }

bool LayoutText::IsEmpty() const { return title.empty(); }

bool LayoutFilledRect::IsEmpty() const { return rect.IsEmpty(); }

// colorOnly keeps a background that gave just a base colour from being taken as absent, since the
// colour's own test ignores that field.
bool LayoutBackground::IsEmpty() const { return image.IsEmpty() && color.IsEmpty() && !colorOnly; }

bool LayoutState::IsEmpty() const {
  return prevItem.empty() && prevQuery.empty() && prevStore.empty() && !present;
}

// embedFragment and msg only accompany another kind of action.
bool LayoutAction::IsEmpty() const {
  return layout.empty() && feed.empty() && url.empty() && statusMsg.empty() &&
         !launchRegistrationPanel && !reauthenticate;
}

// Compares embedFragment and msg too, which IsEmpty ignores, so two empty actions can still be
// unequal.
bool LayoutAction::operator==(const LayoutAction& other) const {
  return layout == other.layout && feed == other.feed && embedFragment == other.embedFragment &&
         url == other.url && launchRegistrationPanel == other.launchRegistrationPanel &&
         reauthenticate == other.reauthenticate && statusMsg == other.statusMsg && msg == other.msg;
}

// A wall element that was read without settings has unspecified cleared and is not empty, so Merge
// lets it replace earlier settings.
bool LayoutWall::IsEmpty() const {
  return !hasRows && !hasEnableZoom && !hasMaxTilt && !hasViscosity && !hasDisplayMetadata &&
         unspecified;
}

bool LayoutSearchText::IsEmpty() const { return unspecified; }

bool LayoutSearch::IsEmpty() const { return action.IsEmpty(); }

bool LayoutHeader::IsEmpty() const { return text.IsEmpty(); }

bool LayoutFilterItem::IsEmpty() const { return text.IsEmpty(); }

bool LayoutFilter::IsEmpty() const { return items.empty(); }

bool LayoutButton::IsEmpty() const { return location.empty(); }

bool LayoutButtons::IsEmpty() const { return buttons.empty(); }

void AddButtonToGroups(const LayoutButton& button, LayoutButtonGroups& groups) {
  groups[button.location].buttons.push_back(button);
}

bool LayoutItem::IsEmpty() const { return text.IsEmpty() && buttons.empty(); }

bool LayoutSubheader::HasContent() const {
  // The sizes are tested directly, so a filled rectangle counts whatever its colour.
  return !text.IsEmpty() || !icon.IsEmpty() || !resource.IsEmpty() || !buttons.empty() ||
         (filledRect.rect.width >= FLT_EPSILON && filledRect.rect.height >= FLT_EPSILON);
}

bool LayoutSubheader::IsEmpty() const { return !HasContent() && items.empty(); }

bool LayoutList::IsEmpty() const { return header.IsEmpty() && subheaders.empty(); }

LayoutSubheader* LayoutList::GetCurrentSubheader() {
  // kNoSubheader is the largest size_t, so this single comparison covers both no current group and
  // an index past the end.
  return currentSubheader < subheaders.size() ? &subheaders[currentSubheader] : nullptr;
}

const LayoutSubheader* LayoutList::GetCurrentSubheader() const {
  return currentSubheader < subheaders.size() ? &subheaders[currentSubheader] : nullptr;
}

void LayoutList::SetCurrentSelection(int index) {
  // The index is stored unchecked; callers must keep it within the group's rows.
  if (LayoutSubheader* current = GetCurrentSubheader()) current->selectedIndex = index;
}

LayoutSubheader* LayoutList::GetSubheader(size_t index) {
  return index < subheaders.size() ? &subheaders[index] : nullptr;
}

bool Layout::IsEmpty() const { return params.name.empty() || params.uri.empty(); }

void Layout::Parse(const DomNodePtr&) {}

LayoutButtons* Layout::FindButtons(const string16& location) {
  auto it = buttons.find(location);
  return it != buttons.end() ? &it->second : nullptr;
}

const LayoutButtons* Layout::FindButtons(const string16& location) const {
  auto it = buttons.find(location);
  return it != buttons.end() ? &it->second : nullptr;
}

void Layout::Merge(const Layout& newer) {
  // Taken over without a test, so merging a layout with an empty name or URI makes this one empty.
  params = newer.params;
  if (!newer.state.IsEmpty()) state = newer.state;
  if (!newer.background.IsEmpty()) background = newer.background;
  if (!newer.action.IsEmpty()) action = newer.action;
  if (!newer.searchbox.IsEmpty()) searchbox = newer.searchbox;
  if (!newer.wall.IsEmpty()) wall = newer.wall;
  // The list is replaced whole, so its current group and selected rows come from the newer layout.
  if (!newer.list.IsEmpty()) list = newer.list;
  // Groups are not tested for emptiness: a newer group without buttons clears the old one, while
  // locations missing from the newer layout keep theirs.
  for (const auto& [location, group] : newer.buttons) buttons[location] = group;
}

}  // namespace tesselo
