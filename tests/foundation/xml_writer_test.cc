/*
 * Compares the writer's whole output, tabs and line ends included, after short runs of calls. The
 * writer keeps the open tags itself, so closing takes no name, and the depth of open tags added to
 * the starting level decides the indentation.
 */
#include "core/foundation/xml_writer.h"

#include <gtest/gtest.h>

namespace tesselo {
namespace {

// Shared by the indented and the one-line test, so both see the same calls. It mixes narrow and
// UTF-16 element names, and the empty value must come out as a self-closed element.
void WriteSample(XmlWriter* writer) {
  writer->WriteDeclaration();
  writer->OpenTag("rss");
  writer->OpenTag("channel");
  writer->WriteElement("title", u"Tom & Jerry's <\"best\">");
  writer->WriteElement(u"empty", u"");
  writer->WriteElement(u"name", u"\u00E9t\u00E9 \U0001F600");
  writer->CloseTag();
  writer->CloseTag();
}

TEST(XmlWriter, IndentsWithTabsAndEscapesValues) {
  XmlWriter writer(true, 0);
  WriteSample(&writer);
  EXPECT_EQ(writer.GetText(),
            u"<?xml version=\"1.0\"?>\n"
            u"<rss>\n"
            u"\t<channel>\n"
            u"\t\t<title>Tom &amp; Jerry&#039;s &lt;&quot;best&quot;&gt;</title>\n"
            u"\t\t<empty/>\n"
            u"\t\t<name>\u00E9t\u00E9 \U0001F600</name>\n"
            u"\t</channel>\n"
            u"</rss>\n");
}

TEST(XmlWriter, WithoutIndentWritesOneLine) {
  // The starting level of 3 must leave no trace, since no tabs are written without indentation.
  XmlWriter writer(false, 3);
  WriteSample(&writer);
  EXPECT_EQ(writer.GetText(),
            u"<?xml version=\"1.0\"?><rss><channel>"
            u"<title>Tom &amp; Jerry&#039;s &lt;&quot;best&quot;&gt;</title>"
            u"<empty/><name>\u00E9t\u00E9 \U0001F600</name></channel></rss>");
}

TEST(XmlWriter, StartsAtTheGivenLevel) {
  XmlWriter writer(true, 2);
  writer.OpenTag("item");
  writer.WriteElement("guid", u"1");
  writer.CloseTag();
  EXPECT_EQ(writer.GetText(), u"\t\t<item>\n\t\t\t<guid>1</guid>\n\t\t</item>\n");
}

TEST(XmlWriter, WriteTextGoesOutAsItStands) {
  XmlWriter writer(true, 0);
  writer.OpenTag("d");
  // Raw text gets neither tabs nor a line end, so the closing tag follows it on the same line.
  writer.WriteText(u"<b>&amp;</b>");
  writer.CloseTag();
  EXPECT_EQ(writer.GetText(), u"<d>\n<b>&amp;</b></d>\n");
}

TEST(XmlWriter, CloseTagWithNothingOpenWritesNothing) {
  XmlWriter writer(true, 0);
  // Surplus closes must not push the level below its start, or the elements after them would be
  // indented wrongly.
  writer.CloseTag();
  writer.OpenTag("a");
  writer.CloseTag();
  writer.CloseTag();
  writer.WriteElement("b", u"x");
  EXPECT_EQ(writer.GetText(), u"<a>\n</a>\n<b>x</b>\n");
}

TEST(XmlWriter, NumberElementsAreDecimalEvenForZeroAndNegatives) {
  XmlWriter writer(true, 2);
  writer.WriteUInt64Element("Revision", 0);
  writer.WriteUInt64Element("UserId", 18446744073709551615u);
  writer.WriteIntElement("Start", 0);
  writer.WriteIntElement("End", -1);
  // Written as a subtraction because 2147483648 does not fit an int, so negating it would not give
  // an int constant.
  writer.WriteIntElement("Min", -2147483647 - 1);
  EXPECT_EQ(writer.GetText(),
            u"\t\t<Revision>0</Revision>\n"
            u"\t\t<UserId>18446744073709551615</UserId>\n"
            u"\t\t<Start>0</Start>\n"
            u"\t\t<End>-1</End>\n"
            u"\t\t<Min>-2147483648</Min>\n");
}

}  // namespace
}  // namespace tesselo
