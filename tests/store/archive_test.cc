/*
 * Checks how an archive collects tagged values from a Serializable, writes them as XML and hands
 * them back. One Serialize method serves both directions: Field adds an entry while the archive is
 * storing and reads one while it is loading. A round trip therefore stores an object, turns the
 * archive with SetStoring(false) and reads into a fresh object. The other tests cover what leaves
 * no entry, how bad text reads, and how little structure FromXml keeps.
 */
#include "core/store/archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/store_test_support.h"

namespace tesselo {
namespace {

class Point : public Serializable {
 public:
  void Serialize(Archive& archive) override {
    archive.SetName(u"Point");
    archive.Field(u"X", x);
    archive.Field(u"Y", y);
  }
  uint64_t x = 0;
  uint64_t y = 0;
};

// Fields transferred out of tag order, a nested list stored under a tag that
// is not the nested archive's name, and a nested object with nothing to say.
class Shape : public Serializable {
 public:
  void Serialize(Archive& archive) override {
    archive.SetName(u"Shape");
    archive.Field(u"Title", title);
    archive.Field(u"Corner", corners);
    archive.Field(u"Centre", centre);
    archive.Field(u"Ids", ids);
  }
  string16 title;
  std::vector<Point> corners;
  Point centre;
  std::vector<uint64_t> ids;
};

// corners[1].y and the whole centre stay zero, so the expected XML has no Y in the second Point
// and nothing for "Centre".
Shape SampleShape() {
  Shape shape;
  shape.title = u"T";
  shape.corners.resize(2);
  shape.corners[0].x = 1;
  shape.corners[0].y = 2;
  shape.corners[1].x = 3;
  shape.ids = {4};
  return shape;
}

// Tags are sorted, not element names: "Corner" comes before "Ids", although its entries print as
// "Point", which would sort between "Ids" and "Title".
TEST(ArchiveTest, XmlSortsChildrenByTagAndNamesNestedValuesAfterTheirOwnArchive) {
  EXPECT_EQ(
      "<Shape>\n"
      "\t<Point>\n\t\t<X>1</X>\n\t\t<Y>2</Y>\n\t</Point>\n"
      "\t<Point>\n\t\t<X>3</X>\n\t</Point>\n"
      "\t<Ids>4</Ids>\n"
      "\t<Title>T</Title>\n"
      "</Shape>\n",
      ToUtf8(SerializableToXml(SampleShape(), 0)));
  // The second argument is the starting depth: 1 puts one more tab before each line than 0 does.
  EXPECT_EQ(
      "\t<Shape>\n"
      "\t\t<Point>\n\t\t\t<X>1</X>\n\t\t\t<Y>2</Y>\n\t\t</Point>\n"
      "\t\t<Point>\n\t\t\t<X>3</X>\n\t\t</Point>\n"
      "\t\t<Ids>4</Ids>\n"
      "\t\t<Title>T</Title>\n"
      "\t</Shape>\n",
      ToUtf8(SerializableToXml(SampleShape(), 1)));
}

TEST(ArchiveTest, NameAndValuesAreBothNeededForXml) {
  Archive named(true);
  named.SetName(u"Feed");
  EXPECT_EQ(string16(), named.ToXml(0));

  Archive unnamed(true);
  unnamed.Insert(u"Title", ArchiveValue(string16(u"x")));
  EXPECT_EQ(string16(), unnamed.ToXml(0));

  // Clear drops the name and the values but keeps the direction, so a cleared storing archive can
  // be filled again without SetStoring.
  Archive cleared(true);
  cleared.SetName(u"Feed");
  cleared.Insert(u"Title", ArchiveValue(string16(u"x")));
  cleared.Clear();
  EXPECT_EQ(string16(), cleared.GetName());
  EXPECT_TRUE(cleared.values().empty());
  EXPECT_TRUE(cleared.IsStoring());
}

// Insert drops an empty text and a null child, Field an empty text, a zero and a default flag. A
// reader therefore can't tell a stored zero from a tag that was never written.
TEST(ArchiveTest, EmptyValuesAreNeverInserted) {
  Archive archive(true);
  archive.Insert(u"Title", ArchiveValue(string16()));
  archive.Insert(u"Child", ArchiveValue(std::shared_ptr<Archive>()));
  string16 empty_text;
  uint64_t zero = 0;
  int32_t zero32 = 0;
  TSBoolT<0> no;
  archive.Field(u"Text", empty_text);
  archive.Field(u"Number", zero);
  archive.Field(u"Small", zero32);
  archive.Field(u"Flag", no);
  EXPECT_TRUE(archive.values().empty());
}

// Loading adds to what the vector already holds: {3} becomes {3, 5, 7}. Reading twice into one
// object would gather the ids twice.
TEST(ArchiveTest, NumberListsSkipZerosAndAppendOnLoading) {
  Archive archive(true);
  std::vector<uint64_t> ids = {5, 0, 7};
  archive.Field(u"RecipientId", ids);
  EXPECT_EQ((std::vector<string16>{u"5", u"7"}), TextsOf(archive, u"RecipientId"));

  archive.SetStoring(false);
  std::vector<uint64_t> loaded = {3};
  archive.Field(u"RecipientId", loaded);
  EXPECT_EQ((std::vector<uint64_t>{3, 5, 7}), loaded);
}

// Text that is not wholly a number in range reads as 0, neither wrapped nor clamped:
// 18446744073709551615 cut to 32 bits would be -1, yet small becomes 0, and one more gives number
// 0 rather than UINT64_MAX. Without an entry the variable keeps its 42.
TEST(ArchiveTest, NumbersReadFromText) {
  struct Case {
    const char16* text;  // null: no entry
    uint64_t number;
    int32_t small;
  };
  const Case cases[] = {
      {u"12", 12, 12},
      {u"abc", 0, 0},
      {u"-3", 0, -3},
      {u"4294967296", 4294967296u, 0},
      {u"2147483647", 2147483647u, 2147483647},
      {u"18446744073709551615", UINT64_MAX, 0},
      {u"18446744073709551616", 0, 0},
      {u"123456789012345678901234567890", 0, 0},
      {u" 12", 0, 0},
      {u"12x", 0, 0},
      {nullptr, 42, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? ToUtf8(c.text) : "no entry");
    Archive archive(false);
    if (c.text) {
      archive.Insert(u"N", ArchiveValue(string16(c.text)));
    }
    uint64_t number = 42;
    int32_t small = 42;
    archive.Field(u"N", number);
    archive.Field(u"N", small);
    EXPECT_EQ(c.number, number);
    EXPECT_EQ(c.small, small);
  }
}

// Unlike a number, a flag keeps its value when the text is not understood: "maybe" leaves true as
// it was, and "TRUE" does not turn false into true.
TEST(ArchiveTest, FlagsAndTextsRead) {
  struct Case {
    const char16* text;  // null: no entry
    bool start;
    bool flag;
  };
  const Case cases[] = {
      {u"true", false, true},  {u"false", true, false}, {u"maybe", true, true},
      {u"TRUE", false, false}, {nullptr, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? ToUtf8(c.text) : "no entry");
    Archive archive(false);
    if (c.text) archive.Insert(u"F", ArchiveValue(string16(c.text)));
    TSBoolT<0> flag(c.start);
    archive.Field(u"F", flag);
    EXPECT_EQ(c.flag, flag.value());
    string16 text = u"kept";
    archive.Field(u"F", text);
    EXPECT_EQ(c.text ? string16(c.text) : string16(u"kept"), text);
  }

  Archive storing(true);
  TSBoolT<0> yes(true);
  storing.Field(u"F", yes);
  EXPECT_EQ((std::vector<string16>{u"true"}), TextsOf(storing, u"F"));
}

// A single field takes the first entry and passes over the second, whereas a list takes every
// usable entry of its tag.
TEST(ArchiveTest, FirstEntryOfARepeatedTagIsRead) {
  Archive archive = LoadingArchive({{u"Title", u"first"}, {u"Title", u"second"}});
  string16 title;
  archive.Field(u"Title", title);
  EXPECT_EQ(u"first", title);
}

TEST(ArchiveTest, NestedListsRoundTripThroughATurnedArchive) {
  // Turning must reach the nested Point archives as well: one left storing would not be read, and
  // its corner would keep zeros.
  Archive archive = StoreAndTurn(SampleShape());
  Shape loaded;
  LoadFromArchive(loaded, archive);
  ASSERT_EQ(2u, loaded.corners.size());
  EXPECT_EQ(1u, loaded.corners[0].x);
  EXPECT_EQ(2u, loaded.corners[0].y);
  EXPECT_EQ(3u, loaded.corners[1].x);
  EXPECT_EQ(u"T", loaded.title);
  EXPECT_EQ((std::vector<uint64_t>{4}), loaded.ids);

  // A storing archive is not read, a loading one not written.
  Shape untouched;
  Archive storing(true);
  LoadFromArchive(untouched, storing);
  EXPECT_TRUE(untouched.title.empty());
  Archive loading(false);
  StoreToArchive(SampleShape(), loading);
  EXPECT_TRUE(loading.values().empty());
}

TEST(ArchiveTest, FromXmlReadsOneLevelOfDecodedText) {
  DomNodePtr element = ParseElement(
      "<Shape><Title></Title><Ids>4</Ids><Corner><X>1</X><Y>2</Y></Corner>"
      "<Ids>5</Ids><Unknown>u</Unknown><Title>a &amp; b &lt;c&gt;</Title></Shape>");
  ASSERT_NE(nullptr, element);
  Archive archive(false);
  archive.FromXml(element);
  EXPECT_EQ(string16(), archive.GetName());
  // The empty "Title" gives no entry, so the decoded one is the first.
  EXPECT_EQ((std::vector<string16>{u"a & b <c>"}), TextsOf(archive, u"Title"));
  // A nested element is flattened to its text: X "1" and Y "2" run together as "12".
  EXPECT_EQ((std::vector<string16>{u"12"}), TextsOf(archive, u"Corner"));

  Shape shape;
  LoadFromArchive(shape, archive);
  EXPECT_EQ(u"a & b <c>", shape.title);
  EXPECT_EQ((std::vector<uint64_t>{4, 5}), shape.ids);
  // The nested element came as text: no nested object is read.
  EXPECT_TRUE(shape.corners.empty());
  EXPECT_EQ(0u, shape.centre.x);

  Archive storing(true);
  storing.FromXml(element);
  EXPECT_TRUE(storing.values().empty());
  Archive null_element(false);
  null_element.FromXml(nullptr);
  EXPECT_TRUE(null_element.values().empty());
}

TEST(ArchiveTest, SetStoringReachesNestedArchives) {
  Archive archive(true);
  StoreToArchive(SampleShape(), archive);
  archive.SetStoring(false);
  for (const auto& [tag, value] : archive.values()) {
    // Text entries such as "Title" have no child archive, hence the check of the pointer.
    if (value.child) {
      EXPECT_FALSE(value.child->IsStoring()) << ToUtf8(tag);
    }
  }
}

}  // namespace
}  // namespace tesselo
