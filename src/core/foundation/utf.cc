#include "core/foundation/utf.h"

#include <cstdint>
#include <cstring>
#include <ostream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Both conversions run in two passes: the first validates and counts the
// output, the second writes it without checks. Malformed input is therefore
// rejected before anything is written, the output is sized exactly once, and
// runs of ASCII take a 16-byte fast path in both passes.

namespace tesselo {

namespace {

constexpr size_t kMaxUtf16Units = size_t{1} << 29;

#if defined(__SSE2__)
// Number of leading ASCII bytes among the 16 at `p`.
inline size_t AsciiPrefix16Bytes(const unsigned char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(v));
  return mask == 0 ? 16 : static_cast<size_t>(__builtin_ctz(mask));
}

// Number of leading units below 0x80 among the 8 at `p`.
inline size_t AsciiPrefix8Units(const char16* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80)));
  const unsigned ascii =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())));
  return ascii == 0xFFFF ? 8 : static_cast<size_t>(__builtin_ctz(~ascii)) / 2;
}
#endif

// Number of UTF-16 units that `s` decodes to, or -1 when it is malformed.
ptrdiff_t CountUtf16Units(const unsigned char* s, size_t n) {
  size_t i = 0;
  size_t units = 0;
  while (i < n) {
#if defined(__SSE2__)
    if (n - i >= 16) {
      const size_t ascii = AsciiPrefix16Bytes(s + i);
      i += ascii;
      units += ascii;
      if (ascii == 16) continue;
    }
#endif
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      ++units;
      continue;
    }
    size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (c < 0xC2) {
      return -1;  // Continuation byte as lead, or overlong two-byte form.
    } else if (c < 0xE0) {
      length = 2;
    } else if (c < 0xF0) {
      length = 3;
      if (c == 0xE0)
        low = 0xA0;  // Overlong.
      else if (c == 0xED)
        high = 0x9F;  // Surrogate code points.
    } else if (c < 0xF5) {
      length = 4;
      if (c == 0xF0)
        low = 0x90;  // Overlong.
      else if (c == 0xF4)
        high = 0x8F;  // Above U+10FFFF.
    } else {
      return -1;
    }
    if (n - i < length) return -1;
    if (s[i + 1] < low || s[i + 1] > high) return -1;
    for (size_t k = 2; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return -1;
    }
    i += length;
    units += length == 4 ? 2 : 1;
  }
  return static_cast<ptrdiff_t>(units);
}

void DecodeValidUtf8(const unsigned char* s, size_t n, char16* out) {
  size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    if (n - i >= 16) {
      const size_t ascii = AsciiPrefix16Bytes(s + i);
      if (ascii == 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
        i += 16;
        out += 16;
        continue;
      }
      for (size_t end = i + ascii; i < end; ++i) *out++ = s[i];
    }
#endif
    const unsigned char c = s[i];
    if (c < 0x80) {
      *out++ = c;
      ++i;
    } else if (c < 0xE0) {
      *out++ = static_cast<char16>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
      i += 2;
    } else if (c < 0xF0) {
      *out++ =
          static_cast<char16>(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
      i += 3;
    } else {
      const uint32_t v = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) |
                         ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
      *out++ = static_cast<char16>(0xD800 + ((v - 0x10000) >> 10));
      *out++ = static_cast<char16>(0xDC00 + ((v - 0x10000) & 0x3FF));
      i += 4;
    }
  }
}

inline bool IsHighSurrogate(char16 u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(char16 u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Number of UTF-8 bytes that `s` encodes to, or -1 when it is malformed.
ptrdiff_t CountUtf8Bytes(const char16* s, size_t n) {
  size_t i = 0;
  size_t bytes = 0;
  while (i < n) {
#if defined(__SSE2__)
    if (n - i >= 8) {
      const size_t ascii = AsciiPrefix8Units(s + i);
      i += ascii;
      bytes += ascii;
      if (ascii == 8) continue;
    }
#endif
    const char16 u = s[i];
    if (u < 0x80) {
      bytes += 1;
    } else if (u < 0x800) {
      bytes += 2;
    } else if (IsHighSurrogate(u)) {
      if (i + 1 == n || !IsLowSurrogate(s[i + 1])) return -1;
      bytes += 4;
      ++i;
    } else if (IsLowSurrogate(u)) {
      return -1;
    } else {
      bytes += 3;
    }
    ++i;
  }
  return static_cast<ptrdiff_t>(bytes);
}

void EncodeValidUtf16(const char16* s, size_t n, char* out) {
  size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    if (n - i >= 8) {
      const size_t ascii = AsciiPrefix8Units(s + i);
      if (ascii == 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
        i += 8;
        out += 8;
        continue;
      }
      for (size_t end = i + ascii; i < end; ++i) *out++ = static_cast<char>(s[i]);
    }
#endif
    const uint32_t u = s[i];
    if (u < 0x80) {
      *out++ = static_cast<char>(u);
    } else if (u < 0x800) {
      *out++ = static_cast<char>(0xC0 | (u >> 6));
      *out++ = static_cast<char>(0x80 | (u & 0x3F));
    } else if (IsHighSurrogate(static_cast<char16>(u))) {
      const uint32_t v = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
      *out++ = static_cast<char>(0xF0 | (v >> 18));
      *out++ = static_cast<char>(0x80 | ((v >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (v & 0x3F));
      ++i;
    } else {
      *out++ = static_cast<char>(0xE0 | (u >> 12));
      *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (u & 0x3F));
    }
    ++i;
  }
}

}  // namespace

bool ConvertUtf8ToUtf16(const char* utf8, size_t length, string16* out) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
  const ptrdiff_t units = CountUtf16Units(bytes, length);
  if (units < 0) {
    out->clear();
    return false;
  }
  out->resize(static_cast<size_t>(units));
  DecodeValidUtf8(bytes, length, out->data());
  return true;
}

bool ConvertUtf8ToUtf16(const std::string& utf8, string16* out) {
  return ConvertUtf8ToUtf16(utf8.data(), utf8.size(), out);
}

bool ConvertUtf16ToUtf8(const char16* utf16, size_t length, std::string* out) {
  const ptrdiff_t bytes = length >= kMaxUtf16Units ? -1 : CountUtf8Bytes(utf16, length);
  if (bytes < 0) {
    out->clear();
    return false;
  }
  out->resize(static_cast<size_t>(bytes));
  EncodeValidUtf16(utf16, length, out->data());
  return true;
}

bool ConvertUtf16ToUtf8(const string16& utf16, std::string* out) {
  return ConvertUtf16ToUtf8(utf16.data(), utf16.size(), out);
}

string16 Utf8ToUtf16(const std::string& utf8) {
  string16 out;
  ConvertUtf8ToUtf16(utf8, &out);
  return out;
}

std::string Utf16ToUtf8(const string16& utf16) {
  std::string out;
  ConvertUtf16ToUtf8(utf16, &out);
  return out;
}

void PrintTo(const string16& text, std::ostream* os) {
  std::string utf8;
  if (ConvertUtf16ToUtf8(text, &utf8)) {
    *os << '"' << utf8 << '"';
    return;
  }
  static const char kHex[] = "0123456789ABCDEF";
  *os << "[malformed UTF-16:";
  for (char16 u : text) {
    *os << ' ' << kHex[(u >> 12) & 15] << kHex[(u >> 8) & 15] << kHex[(u >> 4) & 15]
        << kHex[u & 15];
  }
  *os << ']';
}

}  // namespace tesselo
