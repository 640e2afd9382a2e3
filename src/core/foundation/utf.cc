#include "core/foundation/utf.h"

#include <algorithm>
#include <cstdint>
#include <ostream>

#include "core/foundation/secure_string.h"
#include "core/foundation/utf_internal.h"
#include "core/foundation/utf_kernels.h"

// Both conversions validate and write in one pass. UTF-8 to UTF-16 sizes
// its output once at one unit per byte. UTF-16 to UTF-8 starts from a guess
// for mostly ASCII text and grows once, when it runs short, to the bound of
// three bytes per unit left: zero-filling four bytes per unit up front would
// cost more than converting ASCII text. Either output is cut to what was
// written at the end; any malformed sequence empties it, so nothing partial
// is ever returned.
//
// The pass alternates between a vector kernel and a scalar stretch. The
// kernel of the best instruction set the processor has (chosen once, at the
// first conversion) takes whole blocks and stops at the first block it cannot
// take whole: anything malformed, or too little input left. The scalar
// stretch then converts a short stretch unit by unit with all checks, and
// reports malformed input. So the kernels never need to say what is wrong,
// only to refuse blocks that are not plainly well-formed.

namespace tesselo {

namespace {

constexpr size_t kMaxUtf16Units = size_t{1} << 29;

// Units or bytes the scalar stretch takes before the kernel is tried again.
constexpr size_t kScalarStretch = 64;

inline bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes the sequence with a non-ASCII lead byte at `s` (`avail` bytes
// left) into `out`. Returns the bytes read, 0 when malformed; *units gets the
// number of units written (1 or 2).
inline size_t DecodeMultiByte(const unsigned char* s, size_t avail, char16* out, size_t* units) {
  const unsigned char c = s[0];
  unsigned char low = 0x80, high = 0xBF;
  size_t length;
  if (c < 0xC2) {
    return 0;  // Continuation byte as lead, or overlong two-byte form.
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
    return 0;
  }
  if (avail < length || s[1] < low || s[1] > high) return 0;
  if (length == 2) {
    out[0] = static_cast<char16>(((c & 0x1F) << 6) | (s[1] & 0x3F));
    *units = 1;
    return 2;
  }
  if ((s[2] & 0xC0) != 0x80) return 0;
  if (length == 3) {
    out[0] = static_cast<char16>(((c & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
    *units = 1;
    return 3;
  }
  if ((s[3] & 0xC0) != 0x80) return 0;
  const uint32_t v =
      ((c & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
  out[0] = static_cast<char16>(0xD800 + ((v - 0x10000) >> 10));
  out[1] = static_cast<char16>(0xDC00 + ((v - 0x10000) & 0x3FF));
  *units = 2;
  return 4;
}

// Converts from s[*i] until at least `stretch_end` (or the end), writing at
// out[*o]. False on malformed input. `out` has room for one unit per byte.
bool DecodeUtf8Stretch(const unsigned char* s, size_t n, size_t stretch_end, size_t* i_io,
                       char16* out, size_t* o_io) {
  size_t i = *i_io;
  size_t o = *o_io;
  while (i < stretch_end) {
    if (s[i] < 0x80) {
      out[o++] = s[i++];
      continue;
    }
    // Runs of non-ASCII forms go without the ASCII test in between.
    do {
      size_t units = 0;
      const size_t read = DecodeMultiByte(s + i, n - i, out + o, &units);
      if (read == 0) return false;
      i += read;
      o += units;
    } while (i < stretch_end && s[i] >= 0x80);
  }
  *i_io = i;
  *o_io = o;
  return true;
}

// Converts from s[*i] until at least `stretch_end` (or the end), writing at
// out[*o]. False on malformed input. `out` has room for 3 bytes per unit
// left plus 8.
bool EncodeUtf16Stretch(const char16* s, size_t n, size_t stretch_end, size_t* i_io, char* out,
                        size_t* o_io) {
  size_t i = *i_io;
  size_t o = *o_io;
  while (i < stretch_end) {
    if (s[i] < 0x80) {
      out[o++] = static_cast<char>(s[i++]);
      continue;
    }
    // Runs of non-ASCII units go without the ASCII test in between.
    do {
      const uint32_t u = s[i];
      if (u < 0x800) {
        out[o++] = static_cast<char>(0xC0 | (u >> 6));
        out[o++] = static_cast<char>(0x80 | (u & 0x3F));
      } else if (IsHighSurrogate(u)) {
        if (i + 1 == n || !IsLowSurrogate(s[i + 1])) return false;
        const uint32_t v = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
        out[o++] = static_cast<char>(0xF0 | (v >> 18));
        out[o++] = static_cast<char>(0x80 | ((v >> 12) & 0x3F));
        out[o++] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out[o++] = static_cast<char>(0x80 | (v & 0x3F));
        ++i;
      } else if (IsLowSurrogate(u)) {
        return false;
      } else {
        out[o++] = static_cast<char>(0xE0 | (u >> 12));
        out[o++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out[o++] = static_cast<char>(0x80 | (u & 0x3F));
      }
      ++i;
    } while (i < stretch_end && s[i] >= 0x80);
  }
  *i_io = i;
  *o_io = o;
  return true;
}

// The kernels of one path; null on the scalar path.
struct Kernels {
  utf_kernels::DecodeKernel decode = nullptr;
  utf_kernels::EncodeKernel encode = nullptr;
};

Kernels KernelsOf(utf_internal::Path path) {
#if defined(VISTRAMA_UTF_X86_KERNELS)
  switch (path) {
    case utf_internal::Path::kSse2:
      return {utf_kernels::DecodeUtf8Sse2, utf_kernels::EncodeUtf16Sse2};
    case utf_internal::Path::kSsse3:
      return {utf_kernels::DecodeUtf8Ssse3, utf_kernels::EncodeUtf16Ssse3};
    case utf_internal::Path::kAvx2:
      return {utf_kernels::DecodeUtf8Avx2, utf_kernels::EncodeUtf16Avx2};
    case utf_internal::Path::kAvx512:
      return {utf_kernels::DecodeUtf8Avx512, utf_kernels::EncodeUtf16Avx2};
    case utf_internal::Path::kScalar:
      break;
  }
#endif
  return {};
}

utf_internal::Path DetectPath() {
#if defined(VISTRAMA_UTF_X86_KERNELS)
  if (utf_kernels::HasAvx512()) return utf_internal::Path::kAvx512;
  if (utf_kernels::HasAvx2()) return utf_internal::Path::kAvx2;
  if (utf_kernels::HasSsse3()) return utf_internal::Path::kSsse3;
  return utf_internal::Path::kSse2;
#else
  return utf_internal::Path::kScalar;
#endif
}

const Kernels& ChosenKernels() {
  static const Kernels kernels = KernelsOf(utf_internal::ChosenPath());
  return kernels;
}

bool ConvertUtf8ToUtf16Impl(const char* utf8, size_t length, string16* out,
                            const Kernels& kernels) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  out->resize(length);  // One unit per byte at most.
  char16* d = out->data();
  size_t i = 0;
  size_t o = 0;
  while (i < length) {
    if (kernels.decode) {
      kernels.decode(s, length, &i, d, &o);
      if (i == length) break;
    }
    const size_t stretch_end = std::min(length, i + kScalarStretch);
    if (!DecodeUtf8Stretch(s, length, stretch_end, &i, d, &o)) {
      out->clear();
      return false;
    }
  }
  out->resize(o);
  return true;
}

template <typename Bytes>
bool ConvertUtf16ToUtf8Impl(const char16* utf16, size_t length, Bytes* out,
                            const Kernels& kernels) {
  if (length >= kMaxUtf16Units) {
    out->clear();
    return false;
  }
  // A first guess for mostly ASCII text (one two-byte form in sixteen
  // units); grown once to the bound of three bytes per unit left (a surrogate
  // pair gives four bytes for two units) when it runs short. Zero-filling
  // the full bound up front costs more than the conversion of ASCII text
  // itself, and so does a generous guess when `out` is reused: the room past
  // its last result is filled again each time. A reused `out` keeps its
  // size, as that is room already filled. The slack lets the kernels store
  // whole vectors.
  constexpr size_t kSlack = utf_kernels::kEncodeRoom;
  size_t capacity = std::max(length + length / 16 + kSlack, out->size());
  out->resize(capacity);
  size_t i = 0;
  size_t o = 0;
  while (i < length) {
    if (capacity - o < 3 * (std::min(length, i + kScalarStretch) - i) + kSlack) {
      capacity = o + 3 * (length - i) + kSlack;
      out->resize(capacity);
    }
    if (kernels.encode) {
      kernels.encode(utf16, length, &i, out->data(), &o, capacity);
      if (i == length) break;
      // Out of room: grow first.
      if (capacity - o < 3 * (std::min(length, i + kScalarStretch) - i) + kSlack) continue;
    }
    if (!EncodeUtf16Stretch(utf16, length, std::min(length, i + kScalarStretch), &i, out->data(),
                            &o)) {
      out->clear();
      return false;
    }
  }
  out->resize(o);
  return true;
}

}  // namespace

bool ConvertUtf8ToUtf16(const char* utf8, size_t length, string16* out) {
  return ConvertUtf8ToUtf16Impl(utf8, length, out, ChosenKernels());
}

bool ConvertUtf8ToUtf16(const std::string& utf8, string16* out) {
  return ConvertUtf8ToUtf16(utf8.data(), utf8.size(), out);
}

bool ConvertUtf16ToUtf8(const char16* utf16, size_t length, std::string* out) {
  return ConvertUtf16ToUtf8Impl(utf16, length, out, ChosenKernels());
}

bool ConvertUtf16ToUtf8(const char16* utf16, size_t length, SecureString* out) {
  return ConvertUtf16ToUtf8Impl(utf16, length, out, ChosenKernels());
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

namespace utf_internal {

const char* PathName(Path path) {
  switch (path) {
    case Path::kScalar:
      return "scalar";
    case Path::kSse2:
      return "SSE2";
    case Path::kSsse3:
      return "SSSE3";
    case Path::kAvx2:
      return "AVX2";
    case Path::kAvx512:
      return "AVX-512";
  }
  return "?";
}

bool IsPathSupported(Path path) {
#if defined(VISTRAMA_UTF_X86_KERNELS)
  switch (path) {
    case Path::kScalar:
    case Path::kSse2:
      return true;
    case Path::kSsse3:
      return utf_kernels::HasSsse3();
    case Path::kAvx2:
      return utf_kernels::HasAvx2();
    case Path::kAvx512:
      return utf_kernels::HasAvx512();
  }
  return false;
#else
  return path == Path::kScalar;
#endif
}

Path ChosenPath() {
  static const Path path = DetectPath();
  return path;
}

bool ConvertUtf8ToUtf16On(Path path, const char* utf8, size_t length, string16* out) {
  return ConvertUtf8ToUtf16Impl(utf8, length, out,
                                IsPathSupported(path) ? KernelsOf(path) : Kernels());
}

bool ConvertUtf16ToUtf8On(Path path, const char16* utf16, size_t length, std::string* out) {
  return ConvertUtf16ToUtf8Impl(utf16, length, out,
                                IsPathSupported(path) ? KernelsOf(path) : Kernels());
}

}  // namespace utf_internal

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
