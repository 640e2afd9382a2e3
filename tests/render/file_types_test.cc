/*
 * Checks that a file name's extension, in either letter case, decides the type identifier: tiff
 * comes back as dyn.tiff, and a name with nothing after a dot, or no dot, gives an empty string.
 */
#include "core/render/file_types.h"

#include <gtest/gtest.h>

namespace tesselo {
namespace {

TEST(FileTypes, TypeIdentifiersFromFileNames) {
  struct Case {
    const char16_t* name;
    const char* uti;
  };
  const Case cases[] = {
      {u"/a/b.JPG", "public.jpeg"},
      {u"x.jps", "public.jpeg"},
      {u"x.png", "public.png"},
      {u"x.Gif", "com.compuserve.gif"},
      {u"x.webp", "org.webmproject.webp"},
      {u"x.tiff", "dyn.tiff"},
      {u"noextension", ""},
      {u"trailing.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uti);
    EXPECT_EQ(GetUtiForFileName(c.name), c.uti);
  }
}

}  // namespace
}  // namespace tesselo
