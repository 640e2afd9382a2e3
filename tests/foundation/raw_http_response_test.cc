/*
 * Feeds raw response bytes to the parser and compares the header list, in order, and the body byte
 * for byte.
 */
#include "core/foundation/raw_http_response.h"

#include <gtest/gtest.h>

namespace tesselo {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(ParseRawHttpResponse, Table) {
  struct Case {
    const char* name;
    std::string data;
    Headers headers;
    std::string body;
  };
  // The two inputs with a zero byte need explicit lengths, or the string would stop at that byte.
  // In the last row the headers and separator take 8 of 15 bytes, leaving a 7-byte body.
  const Case cases[] = {
      {"two headers and body",
       "Content-Type: text/plain\r\nContent-Length: 3\r\n\r\nabc",
       {{"Content-Type", "text/plain"}, {"Content-Length", "3"}},
       "abc"},
      {"short separator", "A: 1\r\n\nbody", {{"A", "1"}}, "body"},
      {"no body", "A: 1\r\n\r\n", {{"A", "1"}}, ""},
      {"line without colon-space skipped", "junk\r\nB:x\r\nC: d: e\r\n\r\nz", {{"C", "d: e"}}, "z"},
      {"empty value", "A: \r\n\r\n", {{"A", ""}}, ""},
      {"body keeps blank lines", "A: 1\r\n\r\nx\r\n\r\nB: 2", {{"A", "1"}}, "x\r\n\r\nB: 2"},
      {"empty input", "", {}, ""},
      {"no blank line: all body", "A: 1\r\nB: 2", {}, "A: 1\r\nB: 2"},
      {"empty header text: all body",
       std::string("\0\r\n\r\nrest", 9),
       {},
       std::string("\0\r\n\r\nrest", 9)},
      {"headers end at zero byte",
       std::string("A: 1\r\n\r\nbi\0n\r\n\r\n", 15),
       {{"A", "1"}},
       std::string("bi\0n\r\n\r\n", 7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpResponse response;
    // Old content must be replaced even where the result is empty.
    response.headers = {{"stale", "x"}};
    response.body = Bytes("stale");
    // Succeeds for every row, even empty input, so the result does not tell whether headers were
    // found.
    EXPECT_TRUE(ParseRawHttpResponse(Bytes(c.data), &response));
    EXPECT_EQ(response.headers, c.headers);
    EXPECT_EQ(response.body, Bytes(c.body));
  }
}

}  // namespace
}  // namespace tesselo
