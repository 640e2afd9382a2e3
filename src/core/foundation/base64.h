// Base64 with the standard alphabet (RFC 4648, section 4).
#ifndef VISTRAMA_CORE_FOUNDATION_BASE64_H_
#define VISTRAMA_CORE_FOUNDATION_BASE64_H_

#include <cstddef>
#include <string>

namespace tesselo {

// Encodes `length` bytes at `data`; every group of fewer than three bytes is
// completed with `pad` (callers pass '='). The result has 4 * ceil(length / 3)
// characters. Any thread.
std::string Base64Encode(const unsigned char* data, size_t length, char pad);

// Decodes `text`. Never fails: bytes outside the alphabet are skipped wherever
// they stand, decoding stops at a `pad` that directly follows a character of
// an unfinished group, and a group cut short gives the bytes completed so far.
// Callers that need a given length check the size of the result. Any thread.
std::string Base64Decode(const std::string& text, char pad);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_BASE64_H_
