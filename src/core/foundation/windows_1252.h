// Windows-1252's characters for 0x80 to 0x9F, as browsers read both the bytes
// of a windows-1252 (or latin-1 labelled) document and HTML's numeric
// references to those C1 code points. Any thread.
#ifndef VISTRAMA_CORE_FOUNDATION_WINDOWS_1252_H_
#define VISTRAMA_CORE_FOUNDATION_WINDOWS_1252_H_

#include <cstdint>

namespace tesselo {

// The characters of 0x80 to 0x9F, in order.
inline constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The character of `code` when it is 0x80 to 0x9F; the five that windows-1252
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D), and every other value,
// come back as they are.
constexpr uint32_t Windows1252CodePoint(uint32_t code) {
  return code >= 0x80 && code < 0xA0 ? kWindows1252High[code - 0x80] : code;
}

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_WINDOWS_1252_H_
