// What image files say of themselves, read from real JPEG files the tests
// write: their EXIF and XMP, links to them, and files that say nothing or
// lie about their sizes.
#include "platform/linux/spotlight_metadata.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/foundation/utf.h"
#include "core/foundation/xml_writer.h"
#include "platform/linux/timestamp_format.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

namespace tesselo {
namespace {

using test_images::Bytes;
using test_images::ExifAscii;
using test_images::ExifField;
using test_images::ExifRational;
using test_images::ExifShort;

// The rating is an attribute here, and the second keyword has spaces around it, so the expected
// "beach, sunset" shows both the trimming and the joining. The closing xpacket instruction must
// stay: ManyXmpSegmentsAreReadOnlyOnce puts its padding in front of it.
constexpr char kRatedPacket[] =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmp:Rating=\"4\">"
    "<dc:subject><rdf:Bag><rdf:li>beach</rdf:li><rdf:li> sunset </rdf:li></rdf:Bag></dc:subject>"
    "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

// The camera's fields of the first fixture, in the EXIF sub-IFD.
std::vector<ExifField> CameraFields(uint16_t iso) {
  // The fractions come out as decimals: 1/125 as 0.008, 28/10 as 2.8 and 50/1 as 50. The flash
  // value 0x19 is expected as 1, and the date string as the creation date, read as local time.
  // RatedText must change along with these values.
  return {ExifRational(0x829A, 1, 125), ExifRational(0x829D, 28, 10),
          ExifShort(0x8827, iso),       ExifAscii(0x9003, "2024:07:14 18:30:05"),
          ExifShort(0x9209, 0x19),      ExifRational(0x920A, 50, 1)};
}

std::vector<ExifField> MakerFields() {
  return {ExifAscii(0x010F, "Camera Maker"), ExifAscii(0x0110, "Model X"),
          ExifAscii(0x8298, "(c) Someone & Co")};
}

// Encodes an image of one opaque colour, since only the size and the segments matter. EXIF goes in
// app1, while XMP packets go in the further segments.
Bytes Jpeg(int width, int height, const Bytes& app1, std::vector<Bytes> more = {}) {
  test_images::JpegOptions options;
  options.app1 = app1;
  options.moreApp1 = std::move(more);
  // The cast comes before the multiplication, so the pixel count is worked out in size_t and not
  // in int.
  return test_images::EncodeJpeg(std::vector<uint32_t>(static_cast<size_t>(width) * height,
                                                       test_images::Argb(255, 40, 90, 160)),
                                 width, height, options);
}

// Gives the moment that a local wall-clock time stands for. The result depends on the time zone of
// the machine, so expected dates are worked out with it and not written as fixed text. July 2024
// becomes tm_year 124 and tm_mon 6, as years count from 1900 and months from 0.
double LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // A negative value leaves it to mktime to find out whether daylight saving time applies on that
  // date; 0 would shift summer times by an hour in many zones.
  parts.tm_isdst = -1;
  return static_cast<double>(std::mktime(&parts));
}

class SpotlightMetadataTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a folder to write in.
  void SetUp() override { ASSERT_TRUE(temp_.ok()); }

  // Two forms of the same path: UTF-8 for the file system calls of the tests, UTF-16 for the code
  // under test.
  std::string Native(const std::string& name) const { return temp_.path() + "/" + name; }
  string16 Path(const std::string& name) const { return Utf8ToUtf16(Native(name)); }

  // Replaces a file of the same name, which the loops below rely on when they write each case to
  // one path. Missing parent folders are made first, so a name such as "photos/rated.jpg" works.
  // The stream closes at the end of the function, so the file is complete when it is read.
  void Write(const std::string& name, const Bytes& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(Native(name)).parent_path());
    std::ofstream out(Native(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  void WriteText(const std::string& name, const std::string& text) const {
    Write(name, Bytes(text.begin(), text.end()));
  }

  // The first fixture: every field, rated 4, two keywords.
  void WriteRatedPhoto(const std::string& name, uint16_t iso = 100) const {
    // The EXIF block and the XMP packet travel in separate segments, so the reader has to gather
    // its facts from both.
    Write(name, Jpeg(40, 30, test_images::ExifApp1(MakerFields(), CameraFields(iso)),
                     {test_images::XmpApp1(kRatedPacket)}));
  }

  // Uses a fresh writer for each call, so the text holds the facts of this file alone. Without
  // indentation all elements come out on one line, which keeps the expected strings simple.
  static std::string Metadata(const string16& path, bool indent = false) {
    XmlWriter writer(indent);
    WriteSpotlightMetadata(path, &writer);
    return Utf16ToUtf8(writer.GetText());
  }

  // The text the rated fixture gives, with `iso` as its element (or none).
  static std::string RatedText(const std::string& iso_element) {
    // The order of the elements is part of what is tested, as the whole text is compared. The ISO
    // element comes between the f-stop and the flash; an empty string there means that it must be
    // missing while its neighbours stay.
    return "<gd:rating max=\"5\" min=\"1\" value=\"4\"/>"
           "<gphoto:width>40</gphoto:width><gphoto:height>30</gphoto:height>"
           "<exif:tags><exif:exposure>0.008</exif:exposure>"
           "<exif:focallength>50</exif:focallength><exif:fstop>2.8</exif:fstop>" +
           iso_element +
           "<exif:flash>1</exif:flash><exif:make>Camera Maker</exif:make>"
           "<exif:model>Model X</exif:model></exif:tags>"
           "<media:keywords>beach, sunset</media:keywords>"
           "<copyright>(c) Someone &amp; Co</copyright><creation-date>" +
           Utf16ToUtf8(FormatTimestamp(LocalSeconds(2024, 7, 14, 18, 30, 5))) + "</creation-date>";
  }

  testing_support::ScopedTempDir temp_{"vistrama-spotlight"};
};

TEST_F(SpotlightMetadataTest, APhotoWithEveryFieldGivesThemInOrder) {
  // 25 is the lowest ISO value that is kept, and 65535 is the highest that a 16-bit field can
  // hold. For 20 and 0 just the ISO element is missing; the rest of the text is the same.
  const struct {
    uint16_t iso;
    std::string element;
  } cases[] = {
      {100, "<exif:iso>100</exif:iso>"}, {20, ""},  // below 25: left out
      {25, "<exif:iso>25</exif:iso>"},   {0, ""},  {65535, "<exif:iso>65535</exif:iso>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iso);
    WriteRatedPhoto("rated.jpg", c.iso);
    EXPECT_EQ(Metadata(Path("rated.jpg")), RatedText(c.element));
  }
}

TEST_F(SpotlightMetadataTest, EachValueOnALineOfItsOwnAtTheWritersIndentation) {
  // Only the maker and an ISO of 20: the container is still written; the
  // date is the file's own.
  Write("plain.jpg",
        Jpeg(16, 8, test_images::ExifApp1({ExifAscii(0x010F, "Maker")}, {ExifShort(0x8827, 20)})));
  struct statx facts;
  ASSERT_EQ(statx(AT_FDCWD, Native("plain.jpg").c_str(), 0, STATX_BTIME | STATX_MTIME, &facts), 0);
  // The mask tells whether the file system supplied a birth time. Where it did not, the
  // modification time is the one expected, so the test holds on both kinds of file system.
  const statx_timestamp& stamp = (facts.stx_mask & STATX_BTIME) ? facts.stx_btime : facts.stx_mtime;
  const double seconds = static_cast<double>(stamp.tv_sec) + stamp.tv_nsec * 1e-9;

  // The writer starts at level 1, so the item gets one tab, the elements inside it two, and the
  // maker within exif:tags three.
  XmlWriter writer(true, 1);
  writer.OpenTag("item");
  WriteSpotlightMetadata(Path("plain.jpg"), &writer);
  writer.CloseTag();
  EXPECT_EQ(Utf16ToUtf8(writer.GetText()),
            "\t<item>\n"
            "\t\t<gphoto:width>16</gphoto:width>\n"
            "\t\t<gphoto:height>8</gphoto:height>\n"
            "\t\t<exif:tags>\n"
            "\t\t\t<exif:make>Maker</exif:make>\n"
            "\t\t</exif:tags>\n"
            "\t\t<creation-date>" +
                Utf16ToUtf8(FormatTimestamp(seconds)) +
                "</creation-date>\n"
                "\t</item>\n");

  // The same at level 2 without an element around it: the first line must already have its two
  // tabs.
  WriteRatedPhoto("rated.jpg");
  XmlWriter rated(true, 2);
  WriteSpotlightMetadata(Path("rated.jpg"), &rated);
  const std::string text = Utf16ToUtf8(rated.GetText());
  // Takes the first line with its line end. Without any line end, npos + 1 wraps to 0 and the text
  // is empty, so the comparison fails.
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "\t\t<gd:rating max=\"5\" min=\"1\" value=\"4\"/>\n");
}

TEST_F(SpotlightMetadataTest, LinksAreFollowedOnceFromTheirOwnFolder) {
  WriteRatedPhoto("photos/rated.jpg");
  std::filesystem::create_directories(Native("links"));
  // Relative to the link's folder, not to the working folder.
  std::filesystem::create_symlink("../photos/rated.jpg", Native("links/relative.jpg"));
  std::filesystem::create_symlink(Native("photos/rated.jpg"), Native("links/absolute.jpg"));
  // Reaches the photo in two steps, by way of relative.jpg. Just one link is followed, so this one
  // gives nothing although the photo exists.
  std::filesystem::create_symlink("relative.jpg", Native("links/twice.jpg"));
  // Making a symbolic link does not need its target to exist, so this one points at nothing.
  std::filesystem::create_symlink("missing.jpg", Native("links/broken.jpg"));
  std::filesystem::create_symlink("../photos", Native("links/folder"));
  const std::string rated = RatedText("<exif:iso>100</exif:iso>");
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"links/relative.jpg", rated}, {"links/absolute.jpg", rated}, {"links/twice.jpg", ""},
      {"links/broken.jpg", ""},      {"links/folder", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Metadata(Path(c.name)), c.text);
  }
}

TEST_F(SpotlightMetadataTest, FilesThatSayNothingGetNothing) {
  WriteText("notes.txt", "just some words\n");
  Write("bare.jpg", Jpeg(8, 8, Bytes()));
  Write("not-exif.jpg", Jpeg(8, 8, Bytes{'J', 'F', 'X', 'X', 0, 0, 1, 2, 3}));
  // The last two of the six bytes are a segment length of 0xFFFF, or 65535, but just the four
  // letters "Exif" follow. The reader must cope with a length that runs past the end of the file.
  WriteText("fake.jpg", std::string("\xFF\xD8\xFF\xE1\xFF\xFF", 6) + "Exif");  // cut short
  // The empty name gives the path of the temporary folder with a slash at its end, and missing.jpg
  // is never written.
  const char* names[] = {"notes.txt", "bare.jpg", "not-exif.jpg", "fake.jpg", "missing.jpg", ""};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Metadata(Path(name)), "");
  }
  std::filesystem::create_directories(Native("folder.jpg"));
  EXPECT_EQ(Metadata(Path("folder.jpg")), "");
}

TEST_F(SpotlightMetadataTest, BadFieldsAndBadPacketsAreLeftOut) {
  std::string nested;
  // Each opening tag has its closing tag, so the XML is well-formed and its depth is what is put
  // to the test.
  for (int i = 0; i < 8000; ++i) nested += "<a>";
  for (int i = 0; i < 8000; ++i) nested += "</a>";
  // If it were expanded, &b; would give eight times ten letters, 80 in all.
  const std::string entities =
      "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">&b;</x:xmpmeta>";
  // Dividing these would give infinity for 1/0 and 7/0 and no number at all for 0/0. Each field
  // must be left out instead.
  const Bytes zero_fractions = test_images::ExifApp1(
      {}, {ExifRational(0x829A, 1, 0), ExifRational(0x829D, 0, 0), ExifRational(0x920A, 7, 0)});
  // The rows also show what it takes to get any text. EXIF without one usable field still gives
  // the size and an empty exif:tags, and so does an XMP packet that parses but has a bad rating.
  // Malformed XMP gives nothing when it is alone, yet does not spoil the EXIF beside it.
  const struct {
    const char* what;
    Bytes exif;
    std::vector<Bytes> more;
    std::string text;
  } cases[] = {
      {"zero denominators",
       zero_fractions,
       {},
       "<gphoto:width>8</gphoto:width><gphoto:height>8</gphoto:height><exif:tags></exif:tags>"},
      {"malformed XMP beside EXIF",
       test_images::ExifApp1({ExifAscii(0x0110, "M")}, {}),
       {test_images::XmpApp1("<x:xmpmeta><unclosed>")},
       "<gphoto:width>8</gphoto:width><gphoto:height>8</gphoto:height>"
       "<exif:tags><exif:model>M</exif:model></exif:tags>"},
      {"malformed XMP alone", Bytes(), {test_images::XmpApp1("<<<not xml")}, ""},
      {"XMP nested 8000 deep", Bytes(), {test_images::XmpApp1(nested)}, ""},
      {"XMP declaring entities", Bytes(), {test_images::XmpApp1(entities)}, ""},
      {"a made-up rating",
       Bytes(),
       {test_images::XmpApp1(
           "<r xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4&lt;\"/>")},
       "<gphoto:width>8</gphoto:width><gphoto:height>8</gphoto:height><exif:tags></exif:tags>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write("bad.jpg", Jpeg(8, 8, c.exif, c.more));
    std::string text = Metadata(Path("bad.jpg"));
    // The date is the file's own; only what comes before it is compared.
    const size_t date = text.find("<creation-date>");
    // Rows that expect nothing have no date to cut, and erase throws when given npos.
    if (date != std::string::npos) text.erase(date);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(SpotlightMetadataTest, ManyXmpSegmentsAreReadOnlyOnce) {
  // 160 packets of 64 KiB, 10 MiB in all: the first is read, the rest
  // passed over by their signatures.
  std::string big = kRatedPacket;
  // Spaces bring the packet to 65000 bytes. A JPEG segment has a 16-bit length, at most 65535, so
  // this leaves room for the signature in front of the packet. The padding goes in after the
  // closing x:xmpmeta tag, where it changes none of the facts.
  big.insert(big.find("<?xpacket end"), std::string(65000 - big.size(), ' '));
  std::vector<Bytes> packets(160, test_images::XmpApp1(big));
  Write("many.jpg", Jpeg(8, 8, Bytes(), packets));
  std::string text = Metadata(Path("many.jpg"));
  const size_t date = text.find("<creation-date>");
  // Must be fatal, as the erase below would throw without a position.
  ASSERT_NE(date, std::string::npos);
  EXPECT_EQ(text.erase(date),
            "<gd:rating max=\"5\" min=\"1\" value=\"4\"/><gphoto:width>8</gphoto:width>"
            "<gphoto:height>8</gphoto:height><exif:tags></exif:tags>"
            "<media:keywords>beach, sunset</media:keywords>");
}

// Hands packets straight to the parser, without a JPEG around them. The rating may be an attribute
// or an element, and " 3 " is trimmed to "3". A packet with a document type is refused even though
// the element after it is well-formed.
TEST(XmpPacketTest, ReadsRatingKeywordsAndRights) {
  const struct {
    const char* what;
    std::string packet;
    bool ok;
    std::string rating, keywords, rights;
  } cases[] = {
      {"attribute rating", kRatedPacket, true, "4", "beach, sunset", ""},
      {"element rating and rights",
       "<x xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
       "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><xmp:Rating> 3 </xmp:Rating>"
       "<dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">Mine</rdf:li></rdf:Alt></dc:rights></x>",
       true, "3", "", "Mine"},
      {"a document type", "<!DOCTYPE x SYSTEM \"http://127.0.0.1:9/x.dtd\"><x/>", false, "", "",
       ""},
      {"not XML", "rating=5", false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // New for each row, so a refused packet must leave all three facts empty and cannot show those
    // of the row before.
    XmpFacts facts;
    EXPECT_EQ(ReadXmpPacket(c.packet, &facts), c.ok);
    EXPECT_EQ(facts.rating, c.rating);
    EXPECT_EQ(facts.keywords, c.keywords);
    EXPECT_EQ(facts.rights, c.rights);
  }
}

}  // namespace
}  // namespace tesselo
