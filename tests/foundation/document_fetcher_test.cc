/*
 * Checks which URLs turn into a local path: file URLs with an absolute path and an empty or
 * localhost host pass, with escapes decoded and query and fragment cut off.
 */
#include "core/foundation/document_fetcher.h"

#include <gtest/gtest.h>

#include "core/foundation/utf.h"

namespace tesselo {
namespace {

TEST(FileUrlToPathTest, OnlyLocalAbsolutePaths) {
  struct Case {
    const char16_t* url;
    bool ok;
    const char16_t* path;
  } cases[] = {
      {u"file:///a%20b/c.xml", true, u"/a b/c.xml"},
      {u"file://localhost/x", true, u"/x"},
      {u"file:///x.xsl?v=1#top", true, u"/x.xsl"},
      {u"file://remote.example.test/x", false, u""},
      {u"file:relative", false, u""},
      {u"file:///a%00b", false, u""},
      {u"http://host/x", false, u""},
      {u"", false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.url));
    string16 path = u"unchanged";
    EXPECT_EQ(c.ok, FileUrlToPath(c.url, &path));
    // The path is compared only on success; what a refused URL leaves in it is not checked.
    if (c.ok) EXPECT_EQ(string16(c.path), path);
  }
}

}  // namespace
}  // namespace tesselo
