/*
 * Checks the layout copy that a history entry holds: CopyLayoutForHistory keeps the parameters and
 * gives the copy a default action while the source layout stays as it was. NavigationHistory then
 * returns that copy with its entry.
 */
#include "core/channels/history_layout.h"

#include <gtest/gtest.h>

#include "core/ui/screen/navigation_history.h"

namespace tesselo {
namespace {

TEST(HistoryLayoutTest, EntriesKeepLayoutsWithoutTheirAction) {
  Layout layout;
  layout.params = {u"Places", u"http://layouts/places"};
  layout.action.feed = u"http://feed/";
  layout.action.reauthenticate = true;
  const std::shared_ptr<const Layout> copy = CopyLayoutForHistory(layout);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(layout.params, copy->params);
  EXPECT_EQ(LayoutAction(), copy->action);
  // The original keeps its action.
  EXPECT_EQ(u"http://feed/", layout.action.feed);

  NavigationHistory history;
  NavigationHistoryEntry entry;
  entry.source = 11;
  entry.url = u"http://a/";
  // The push comes first because SetCurrentLayout names no entry: it attaches to the current one,
  // read back here at index 0.
  history.Push(entry);
  history.SetCurrentLayout(copy);
  ASSERT_NE(history.entry(0).layout, nullptr);
  EXPECT_EQ(u"Places", history.entry(0).layout->params.name);
}

}  // namespace
}  // namespace tesselo
