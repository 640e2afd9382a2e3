/*
 * Checks in one table that FileUrlToPath gives the percent-decoded path, or an empty string when
 * it refuses the URL.
 */
#include "core/foundation/file_url.h"

#include <gtest/gtest.h>

#include "core/foundation/utf.h"

namespace tesselo {
namespace {

TEST(FileUrl, FileUrlToPath) {
  struct Case {
    const char16_t* url;
    const char16_t* path;
  };
  // The escapes C3 and A9 are two UTF-8 bytes that become the single unit U+00E9; an http URL
  // loses its query and fragment.
  const Case cases[] = {
      {u"file:///home/me/a.jpg", u"/home/me/a.jpg"},
      {u"file://localhost/home/me/a.jpg", u"/home/me/a.jpg"},
      {u"FILE:///a%20b/c%C3%A9.png", u"/a b/c\u00e9.png"},
      {u"file://otherhost/a.jpg", u""},
      {u"http://host/dir/pic.jps?size=2#top", u"/dir/pic.jps"},
      {u"http://host", u""},
      {u"/no/scheme.jpg", u""},
      {u"", u""},
      {u"file:///a%00b.jpg", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.url));
    EXPECT_EQ(FileUrlToPath(c.url), string16(c.path));
  }
}

}  // namespace
}  // namespace tesselo
