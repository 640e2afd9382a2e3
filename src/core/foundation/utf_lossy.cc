/*
 * Converts between UTF-8 and UTF-16 one code point at a time, putting a replacement character
 * where input is malformed and carrying on. The decoder picks a length from the lead byte, gathers
 * continuation bytes, then judges the whole sequence at once. The encoder copies the leading ASCII
 * run, then joins surrogate pairs and writes one to four bytes per code point.
 */
#include "core/foundation/utf_lossy.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tesselo {

string16 Utf8ToUtf16Lossy(const char* data, size_t length, std::vector<size_t>* unit_offsets) {
  string16 out;
  // Units never outnumber bytes: a four-byte form gives two, a malformed sequence one.
  out.reserve(length);
  if (unit_offsets) {
    unit_offsets->clear();
    unit_offsets->reserve(length + 1);
  }
  size_t i = 0;
  // Records where the sequence that gave each unit begins.
  auto push = [&](char16 unit, size_t start) {
    out.push_back(unit);
    if (unit_offsets) unit_offsets->push_back(start);
  };
  while (i < length) {
    const unsigned char lead = static_cast<unsigned char>(data[i]);
    if (lead < 0x80) {
      push(lead, i);
      ++i;
      continue;
    }
    size_t extra = 0;
    uint32_t code = 0, min = 0;
    // C0 and C1 could only start overlong forms and F5 up would pass U+10FFFF, so they end in the
    // last branch with stray continuation bytes, one replacement per byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, code = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, code = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, code = lead & 0x07, min = 0x10000;
    } else {
      push(0xFFFD, i);
      ++i;
      continue;
    }
    // Counts the bytes taken, lead included; j <= extra after the loop means the sequence was cut
    // short.
    size_t j = 1;
    for (; j <= extra && i + j < length; ++j) {
      const unsigned char next = static_cast<unsigned char>(data[i + j]);
      if ((next & 0xC0) != 0x80) break;
      code = (code << 6) | (next & 0x3F);
    }
    if (j <= extra || code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      push(0xFFFD, i);
      // The byte that broke the sequence is read again as a lead: E2 82 41 gives U+FFFD, then 'A'.
      i += j;  // The lead and the continuation bytes read with it.
      continue;
    }
    if (code >= 0x10000) {
      // U+1F600 leaves F600 here, giving D83D and DE00.
      code -= 0x10000;
      push(static_cast<char16>(0xD800 + (code >> 10)), i);
      push(static_cast<char16>(0xDC00 + (code & 0x3FF)), i);
    } else {
      push(static_cast<char16>(code), i);
    }
    i += extra + 1;
  }
  if (unit_offsets) unit_offsets->push_back(length);
  return out;
}

string16 Utf8ToUtf16Lossy(const std::string& utf8) {
  return Utf8ToUtf16Lossy(utf8.data(), utf8.size(), nullptr);
}

std::string Utf16ToUtf8Lossy(const string16& utf16) {
  std::string out;
  // A lower bound, exact for pure ASCII; other text grows the string.
  out.reserve(utf16.size());
  // The ASCII run at the start, often all of the text (URLs, names), is
  // copied in one go rather than unit by unit.
  size_t ascii = 0;
  while (ascii < utf16.size() && utf16[ascii] < 0x80) ++ascii;
  out.resize(ascii);
  std::copy(utf16.begin(), utf16.begin() + static_cast<std::ptrdiff_t>(ascii), out.begin());
  for (size_t i = ascii; i < utf16.size(); ++i) {
    uint32_t code = utf16[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      // Skips the low surrogate just joined; the loop's own step passes the high one.
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;  // an unpaired surrogate
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

}  // namespace tesselo
