// Splitting of a raw block of header lines and a body, as a hosted plug-in
// hands over the data of an upload. Any thread.
#ifndef VISTRAMA_CORE_FOUNDATION_RAW_HTTP_RESPONSE_H_
#define VISTRAMA_CORE_FOUNDATION_RAW_HTTP_RESPONSE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tesselo {

struct RawHttpResponse {
  // (name, value) in the order of the lines.
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<uint8_t> body;
};

// Fills `response` from `data`: header lines ("Name: value", separated by
// "\r\n") up to the first "\r\n\r\n" (or, when there is none, "\r\n\n"),
// then the body. The header block ends at the first zero byte. Without a
// blank line there are no headers and the whole buffer is the body. Always
// returns true.
bool ParseRawHttpResponse(const std::vector<uint8_t>& data, RawHttpResponse* response);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_RAW_HTTP_RESPONSE_H_
