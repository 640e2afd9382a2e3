/*
 * Writes a photo's metadata as XML elements, drawn from a JPEG's EXIF block, XMP packet and frame
 * header. WriteSpotlightMetadata follows one symbolic link, opens the file and hands the
 * descriptor to ReadJpegFacts, which walks the marker segments and fills a PhotoFacts. XMP goes
 * through ReadXmpPacket to the recursive WalkXmp. The Write helpers then put out the values that
 * are present, in a fixed order; a file with neither EXIF nor XMP produces no output.
 */
#include "platform/linux/spotlight_metadata.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/file_system.h"
#include "core/foundation/path_util.h"
#include "core/foundation/utf.h"
#include "core/foundation/xml_escape.h"
#include "core/foundation/xml_writer.h"
#include "platform/linux/image_exif.h"
#include "platform/linux/timestamp_format.h"

namespace tesselo {
namespace {

constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";  // and a zero byte
// sizeof counts the string's closing zero, which is part of the signature in the file: 28
// characters and 1 make 29.
constexpr size_t kXmpSignatureSize = sizeof(kXmpSignature);
constexpr char kXmpNamespace[] = "http://ns.adobe.com/xap/1.0/";
constexpr char kDcNamespace[] = "http://purl.org/dc/elements/1.1/";
constexpr char kRdfNamespace[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
// Deeper XMP is not a packet a camera or an editor writes.
constexpr int kMaxXmpDepth = 64;
// Marker segments looked at before giving up on finding the scan.
constexpr int kMaxSegments = 4096;
constexpr int kMinIso = 25;

// Unsigned 16-bit big-endian.
size_t Be16(const uint8_t* p) { return (static_cast<size_t>(p[0]) << 8) | p[1]; }

// Loops because pread may return less than asked for. Reaching the end of the file first is a
// failure, so true means the buffer is full.
bool ReadAt(int fd, off_t offset, void* buffer, size_t size) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t n = pread(fd, out, size, offset);
    if (n <= 0) return false;
    out += n;
    offset += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// hasExif and hasXmp decide whether anything is written at all; the frame size alone is not
// enough.
struct PhotoFacts {
  bool hasExif = false;
  bool hasXmp = false;
  ExifPhotoTags exif;
  XmpFacts xmp;
  std::optional<uint32_t> frameWidth;
  std::optional<uint32_t> frameHeight;
};

// The frame headers lie in C0 to CF, but three codes there mean something else: C4 holds Huffman
// tables, C8 is reserved and CC holds arithmetic coding conditions.
bool IsFrameMarker(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the marker segments of a JPEG up to its scan; reads only the bodies
// of APP1 and frame segments.
void ReadJpegFacts(int fd, PhotoFacts* facts) {
  uint8_t head[4];
  if (!ReadAt(fd, 0, head, 2) || head[0] != 0xFF || head[1] != 0xD8) return;
  off_t pos = 2;
  std::vector<uint8_t> body;
  for (int n = 0; n < kMaxSegments; ++n) {
    if (!ReadAt(fd, pos, head, 2) || head[0] != 0xFF) return;
    const uint8_t marker = head[1];
    // A marker may be preceded by extra FF bytes. For FF FF E1 the first look sees FF FF and moves
    // one byte, and the next finds FF E1.
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    // These markers stand alone, with no length field after them to read.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      pos += 2;
      continue;
    }
    // Compressed data follows the start of scan, where segments can no longer be stepped over by
    // length.
    if (marker == 0xDA || marker == 0xD9) return;
    if (!ReadAt(fd, pos + 2, head + 2, 2)) return;
    const size_t segment = Be16(head + 2);
    // The length counts its own two bytes, so a smaller one is malformed and would make the
    // subtraction below wrap around.
    if (segment < 2) return;
    const size_t body_size = segment - 2;
    // More than 6 bytes are required so that the 6-byte EXIF comparison reads filled bytes.
    if (marker == 0xE1 && body_size > 6) {
      // The signature first: only the first EXIF block and the first XMP
      // packet are read whole.
      uint8_t signature[kXmpSignatureSize];
      const size_t signature_size = std::min(body_size, kXmpSignatureSize);
      if (!ReadAt(fd, pos + 4, signature, signature_size)) return;
      const bool exif = std::memcmp(signature, "Exif\0\0", 6) == 0;
      const bool xmp = signature_size == kXmpSignatureSize && body_size > kXmpSignatureSize &&
                       std::memcmp(signature, kXmpSignature, kXmpSignatureSize) == 0;
      // A block that could not be parsed leaves its flag false, so a later one of the same kind
      // still gets its turn.
      if ((exif && !facts->hasExif) || (xmp && !facts->hasXmp)) {
        body.resize(body_size);
        if (!ReadAt(fd, pos + 4, body.data(), body_size)) return;
        if (exif) {
          facts->hasExif = ReadExifPhotoTags(body.data(), body_size, &facts->exif);
        } else {
          const std::string packet(reinterpret_cast<const char*>(body.data()) + kXmpSignatureSize,
                                   body_size - kXmpSignatureSize);
          facts->hasXmp = ReadXmpPacket(packet, &facts->xmp);
        }
      }
    } else if (IsFrameMarker(marker) && body_size >= 5 && !facts->frameWidth) {
      // One byte of sample precision, then height before width. The bytes 08 0B B8 0F A0 give a
      // height of 3000 and a width of 4000.
      uint8_t frame[5];
      if (!ReadAt(fd, pos + 4, frame, sizeof frame)) return;
      facts->frameHeight = static_cast<uint32_t>(Be16(frame + 1));
      facts->frameWidth = static_cast<uint32_t>(Be16(frame + 3));
    }
    // Two marker bytes plus the length: a segment of length 16 has a 14-byte body and the next
    // marker is 18 bytes on. An EXIF thumbnail's own frame header is jumped over with its segment.
    pos += static_cast<off_t>(2 + segment);
  }
}

// Compares the namespace address rather than the prefix, since a document may bind any prefix to
// it.
bool IsElement(const xmlNode* node, const char* ns, const char* name) {
  return node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
         std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0 &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::string Trimmed(std::string text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::string TextOf(const xmlNode* node) {
  // Gathers the text of the node's descendants too. The result is a copy that the caller must free
  // with xmlFree.
  xmlChar* content = xmlNodeGetContent(node);
  if (!content) return std::string();
  std::string text = Trimmed(reinterpret_cast<const char*>(content));
  xmlFree(content);
  return text;
}

// The texts of the rdf:li elements under `node` (a bag, sequence or
// alternative), in document order.
void ListItems(const xmlNode* node, int depth, std::vector<std::string>* items) {
  if (depth > kMaxXmpDepth) return;
  for (const xmlNode* child = node->children; child; child = child->next) {
    if (IsElement(child, kRdfNamespace, "li")) {
      // Items are not searched further, so a list nested inside one contributes its text to that
      // item.
      std::string text = TextOf(child);
      if (!text.empty()) items->push_back(std::move(text));
    } else if (child->type == XML_ELEMENT_NODE) {
      ListItems(child, depth + 1, items);
    }
  }
}

// Visits siblings in a loop and children by recursion, so depth grows with nesting and not with
// the number of elements. A null node, as for an element without children, does nothing. The
// rating may be an attribute or an element; the first that is not empty wins.
void WalkXmp(const xmlNode* node, int depth, XmpFacts* facts) {
  if (depth > kMaxXmpDepth) return;
  for (const xmlNode* child = node; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    for (const xmlAttr* attribute = child->properties; attribute; attribute = attribute->next) {
      if (attribute->ns && attribute->ns->href &&
          std::strcmp(reinterpret_cast<const char*>(attribute->ns->href), kXmpNamespace) == 0 &&
          std::strcmp(reinterpret_cast<const char*>(attribute->name), "Rating") == 0 &&
          facts->rating.empty()) {
        // The value may be split over several nodes; this joins them, with entities replaced, into
        // a string to be freed.
        xmlChar* value = xmlNodeListGetString(child->doc, attribute->children, 1);
        if (value) {
          facts->rating = Trimmed(reinterpret_cast<const char*>(value));
          xmlFree(value);
        }
      }
    }
    if (IsElement(child, kXmpNamespace, "Rating")) {
      if (facts->rating.empty()) facts->rating = TextOf(child);
    } else if (IsElement(child, kDcNamespace, "subject")) {
      std::vector<std::string> keywords;
      ListItems(child, depth + 1, &keywords);
      // Appends to what earlier subject elements gave, so items "sea" and "sunset" become "sea,
      // sunset".
      for (const std::string& keyword : keywords) {
        if (!facts->keywords.empty()) facts->keywords += ", ";
        facts->keywords += keyword;
      }
    } else if (IsElement(child, kDcNamespace, "rights")) {
      std::vector<std::string> rights;
      ListItems(child, depth + 1, &rights);
      if (facts->rights.empty() && !rights.empty()) facts->rights = rights.front();
    } else {
      WalkXmp(child->children, depth + 1, facts);
    }
  }
}

// Shortest decimal text that reads back as the same number.
string16 NumberText(double value) {
  char buffer[64];
  // to_chars ignores the locale, so the decimal sign is a point everywhere: 2.8 gives "2.8" and
  // 4.0 gives "4".
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (result.ec != std::errc()) return string16();
  return Utf8ToUtf16(std::string(buffer, result.ptr));
}

string16 NumberText(uint32_t value) { return Utf8ToUtf16(std::to_string(value)); }

// A text element, left out when empty or not UTF-8.
void WriteText(XmlWriter* writer, const char* name, const std::string& text) {
  string16 value;
  if (text.empty() || !ConvertUtf8ToUtf16(text, &value) || value.empty()) return;
  writer->WriteElement(name, value);
}

void WriteNumber(XmlWriter* writer, const char* name, const std::optional<double>& value) {
  if (value) writer->WriteElement(name, NumberText(*value));
}

void WriteNumber(XmlWriter* writer, const char* name, const std::optional<uint32_t>& value) {
  if (value) writer->WriteElement(name, NumberText(*value));
}

void WriteRating(XmlWriter* writer, const std::string& rating) {
  double value = 0;
  const char* end = rating.data() + rating.size();
  const std::from_chars_result result = std::from_chars(rating.data(), end, value);
  // The whole text must be a number: "4.0" is written as 4, while "4 stars" stops at the blank and
  // is dropped. from_chars skips no leading blanks, so it relies on the rating having been
  // trimmed.
  if (rating.empty() || result.ec != std::errc() || result.ptr != end) return;
  writer->WriteIndent();
  writer->WriteText(u"<gd:rating max=\"5\" min=\"1\" value=\"" +
                    Utf8ToUtf16(XmlEscape(NumberText(value))) + u"\"/>");
  writer->WriteNewline();
}

// "YYYY:MM:DD HH:MM:SS" in local time, as cameras write it.
std::optional<double> ExifDateSeconds(const std::string& text) {
  int year, month, day, hour, minute, second;
  char tail;
  // The closing %c detects trailing text: a clean date converts six fields, anything after it
  // makes seven.
  if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute,
                  &second, &tail) != 6) {
    return std::nullopt;
  }
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 60 || hour < 0 || minute < 0 || second < 0) {
    return std::nullopt;
  }
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // Lets mktime work out from the time zone's rules whether daylight saving time applied.
  parts.tm_isdst = -1;
  const time_t seconds = std::mktime(&parts);
  if (seconds == static_cast<time_t>(-1)) return std::nullopt;
  return static_cast<double>(seconds);
}

// The file's birth time where the file system keeps one, else its
// modification time.
std::optional<double> FileDateSeconds(int fd) {
  struct statx facts;
  // The empty path with AT_EMPTY_PATH asks about the open descriptor itself.
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME | STATX_MTIME, &facts) == 0) {
    // The call can succeed without a birth time; the mask tells which fields were really filled
    // in.
    if (facts.stx_mask & STATX_BTIME) {
      return static_cast<double>(facts.stx_btime.tv_sec) + facts.stx_btime.tv_nsec * 1e-9;
    }
    if (facts.stx_mask & STATX_MTIME) {
      return static_cast<double>(facts.stx_mtime.tv_sec) + facts.stx_mtime.tv_nsec * 1e-9;
    }
  }
  // Reached when statx fails, as on a kernel without it, or when it supplied neither time.
  struct stat status;
  if (fstat(fd, &status) != 0) return std::nullopt;
  return static_cast<double>(status.st_mtim.tv_sec) + status.st_mtim.tv_nsec * 1e-9;
}

// The target of `path` when it is a symbolic link (a relative target taken
// from the link's own folder, not the working folder), else `path`.
string16 FollowOneSymbolicLink(const string16& path) {
  string16 target;
  if (!ReadSymbolicLink(path, &target) || target.empty()) return path;
  if (target[0] == u'/') return target;
  string16 folder;
  if (!GetParentPath(path, &folder)) return target;
  // A link /photos/a.jpg to ../b.jpg gives /photos/../b.jpg. A folder that already ends in a
  // slash, such as the root, gets no second one.
  return folder + (folder.back() == u'/' ? u"" : u"/") + target;
}

}  // namespace

bool ReadXmpPacket(const std::string& packet, XmpFacts* facts) {
  // A packet declares no document type; one that does may define entities.
  if (packet.find("<!DOCTYPE") != std::string::npos ||
      packet.find("<!ENTITY") != std::string::npos || packet.size() > INT32_MAX) {
    return false;
  }
  // The parser takes the size as an int, hence the limit above. XML_PARSE_NONET keeps it off the
  // network, and the other two flags keep its messages from being printed.
  xmlDocPtr document =
      xmlReadMemory(packet.data(), static_cast<int>(packet.size()), nullptr, "UTF-8",
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!document) return false;
  WalkXmp(xmlDocGetRootElement(document), 0, facts);
  xmlFreeDoc(document);
  return true;
}

// The checks that can end the call early come before the first write, so they leave the writer
// untouched.
void WriteSpotlightMetadata(const string16& path, XmlWriter* writer) {
  const string16 target = FollowOneSymbolicLink(path);
  std::string native;
  if (!PathToNative(target, &native)) return;
  // The link is followed once: a second link is not opened.
  const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat status;
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; whatever is not a regular
  // file is then dropped before any read. Asking the descriptor means the file checked is the one
  // read.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return;
  }
  PhotoFacts facts;
  ReadJpegFacts(fd, &facts);
  if (!facts.hasExif && !facts.hasXmp) {
    close(fd);
    return;
  }
  const ExifPhotoTags& exif = facts.exif;
  WriteRating(writer, facts.xmp.rating);
  // The frame header describes the pixels actually stored, so it goes before the size noted in
  // EXIF.
  WriteNumber(writer, "gphoto:width", facts.frameWidth ? facts.frameWidth : exif.pixelWidth);
  WriteNumber(writer, "gphoto:height", facts.frameHeight ? facts.frameHeight : exif.pixelHeight);
  // Opened even when just XMP was found; values that are absent add nothing inside it.
  writer->OpenTag("exif:tags");
  WriteNumber(writer, "exif:exposure", exif.exposureSeconds);
  WriteNumber(writer, "exif:focallength", exif.focalLength);
  WriteNumber(writer, "exif:fstop", exif.fNumber);
  if (exif.iso && *exif.iso >= kMinIso) WriteNumber(writer, "exif:iso", exif.iso);
  // Bit 0 of the EXIF flash value says whether it fired; the higher bits hold mode and return
  // light. 25 gives 1 and 24 gives 0.
  if (exif.flash) WriteNumber(writer, "exif:flash", std::optional<uint32_t>(*exif.flash & 1));
  WriteText(writer, "exif:make", exif.make);
  WriteText(writer, "exif:model", exif.model);
  writer->CloseTag();
  WriteText(writer, "media:keywords", facts.xmp.keywords);
  WriteText(writer, "copyright", exif.copyright.empty() ? facts.xmp.rights : exif.copyright);
  std::optional<double> created = ExifDateSeconds(exif.dateTimeOriginal);
  // Needs the descriptor, which is why it is closed only after this.
  if (!created) created = FileDateSeconds(fd);
  close(fd);
  if (created) {
    const string16 text = FormatTimestamp(*created);
    if (!text.empty()) writer->WriteElement("creation-date", text);
  }
}

}  // namespace tesselo
