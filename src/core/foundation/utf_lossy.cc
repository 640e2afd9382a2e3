#include "core/foundation/utf_lossy.h"

#include <cstdint>

namespace tesselo {

string16 Utf8ToUtf16Lossy(const char* data, size_t length) {
  string16 out;
  out.reserve(length);
  size_t i = 0;
  while (i < length) {
    const unsigned char lead = static_cast<unsigned char>(data[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    size_t extra = 0;
    uint32_t code = 0, min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, code = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, code = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, code = lead & 0x07, min = 0x10000;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j <= extra && i + j < length; ++j) {
      const unsigned char next = static_cast<unsigned char>(data[i + j]);
      if ((next & 0xC0) != 0x80) break;
      code = (code << 6) | (next & 0x3F);
    }
    if (j <= extra || code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out.push_back(0xFFFD);
      i += j;  // The lead and the continuation bytes read with it.
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16>(code));
    }
    i += extra + 1;
  }
  return out;
}

string16 Utf8ToUtf16Lossy(const std::string& utf8) {
  return Utf8ToUtf16Lossy(utf8.data(), utf8.size());
}

}  // namespace tesselo
