/*
 * Turns hex text into raw bytes and back, and encodes messages, so that tests can state wire data
 * as readable hex and compare encodings with legible failures.
 */
#ifndef VISTRAMA_TESTS_PROTO_PROTO_TEST_UTIL_H_
#define VISTRAMA_TESTS_PROTO_PROTO_TEST_UTIL_H_

#include <cstdio>
#include <string>
#include <string_view>

#include <google/protobuf/message.h>

namespace tesselo::test {

// "08 AC 02" -> the three bytes.
inline std::string Bytes(std::string_view hex) {
  std::string out;
  int high = -1;
  for (char c : hex) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      // Anything but a hex digit is skipped, and a high digit left without a partner is dropped:
      // "08 A" gives one byte.
      continue;
    }
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<char>(high * 16 + digit));
      high = -1;
    }
  }
  return out;
}

inline std::string Hex(std::string_view bytes) {
  std::string out;
  char buffer[4];
  // Unsigned, because a negative char would be sign-extended and AC would print as FFFFFFAC.
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof(buffer), out.empty() ? "%02X" : " %02X", c);
    out += buffer;
  }
  return out;
}

// Encoding without the required-field check, as the senders use it.
inline std::string Encode(const google::protobuf::Message& message) {
  std::string out;
  message.AppendPartialToString(&out);
  return out;
}

}  // namespace tesselo::test

#endif  // VISTRAMA_TESTS_PROTO_PROTO_TEST_UTIL_H_
