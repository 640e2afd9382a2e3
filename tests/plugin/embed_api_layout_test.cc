// The binary interface between the engine and the plug-in: both tables'
// sizes and the place of every entry, as both sides build them.
#include <gtest/gtest.h>

#include <cstddef>

#include "host/gecko/embed_api.h"

namespace {

TEST(EmbedApiLayoutTest, TablesArePointerSizeEntriesAtEightTimesTheirIndex) {
  // The sizes catch an entry added at the end of a table, which would leave all the offsets below
  // unchanged.
  EXPECT_EQ(sizeof(EmbedApiTable), 16u * 8u);
  EXPECT_EQ(sizeof(EmbedApiMacTable), 10u * 8u);
  struct Entry {
    const char* name;
    size_t offset;
    size_t index;
  };
  // The indexes are written by hand rather than derived, so moving, inserting or removing an entry
  // in the header fails here. They start again at 0 for the second table. SetFeed, at index 7,
  // must lie 56 bytes in.
  const Entry entries[] = {
      {"version", offsetof(EmbedApiTable, version), 0},
      {"Alloc", offsetof(EmbedApiTable, Alloc), 1},
      {"Free", offsetof(EmbedApiTable, Free), 2},
      {"CreateController", offsetof(EmbedApiTable, CreateController), 3},
      {"DestroyController", offsetof(EmbedApiTable, DestroyController), 4},
      {"OpenWall", offsetof(EmbedApiTable, OpenWall), 5},
      {"CloseWall", offsetof(EmbedApiTable, CloseWall), 6},
      {"SetFeed", offsetof(EmbedApiTable, SetFeed), 7},
      {"GetFeed", offsetof(EmbedApiTable, GetFeed), 8},
      {"GetFeedTitle", offsetof(EmbedApiTable, GetFeedTitle), 9},
      {"ConnectFeedEvent", offsetof(EmbedApiTable, ConnectFeedEvent), 10},
      {"DisconnectFeedEvent", offsetof(EmbedApiTable, DisconnectFeedEvent), 11},
      {"PostToMainThread", offsetof(EmbedApiTable, PostToMainThread), 12},
      {"IsTrustedLocation", offsetof(EmbedApiTable, IsTrustedLocation), 13},
      {"FindCallingPage", offsetof(EmbedApiTable, FindCallingPage), 14},
      {"SetFeedOrigin", offsetof(EmbedApiTable, SetFeedOrigin), 15},
      {"mac SetWindowGeometry", offsetof(EmbedApiMacTable, SetWindowGeometry), 0},
      {"mac StopRenderTimer", offsetof(EmbedApiMacTable, StopRenderTimer), 1},
      {"mac StartRenderTimer", offsetof(EmbedApiMacTable, StartRenderTimer), 2},
      {"mac HandleCocoaEvent", offsetof(EmbedApiMacTable, HandleCocoaEvent), 3},
      {"mac HandleEventAtPoint", offsetof(EmbedApiMacTable, HandleEventAtPoint), 4},
      {"mac FocusChanged", offsetof(EmbedApiMacTable, FocusChanged), 5},
      {"mac GetCALayer", offsetof(EmbedApiMacTable, GetCALayer), 6},
      {"mac SetInvalidateCallback", offsetof(EmbedApiMacTable, SetInvalidateCallback), 7},
      {"mac reserved8", offsetof(EmbedApiMacTable, reserved8), 8},
      {"mac reserved9", offsetof(EmbedApiMacTable, reserved9), 9},
  };
  for (const Entry& entry : entries) {
    // Names the row in a failure message, as the expectation itself shows only two numbers.
    SCOPED_TRACE(entry.name);
    // The factor 8 is the size of a pointer on a 64-bit target; a build with 4-byte pointers would
    // fail from index 1 on.
    EXPECT_EQ(entry.offset, 8 * entry.index);
  }
}

// Four 4-byte floats fill the 16 bytes with no padding. The size alone would not notice two fields
// trading places, such as width and height, so each offset is checked too.
TEST(EmbedApiLayoutTest, RectIsFourFloatsInTheEnginesOrder) {
  EXPECT_EQ(sizeof(EmbedRect), 16u);
  EXPECT_EQ(offsetof(EmbedRect, x), 0u);
  EXPECT_EQ(offsetof(EmbedRect, y), 4u);
  EXPECT_EQ(offsetof(EmbedRect, width), 8u);
  EXPECT_EQ(offsetof(EmbedRect, height), 12u);
}

}  // namespace
