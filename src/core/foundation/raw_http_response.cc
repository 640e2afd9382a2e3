/*
 * Splits a byte buffer at its first blank line into name and value pairs and a body, copying both
 * into the response.
 */
#include "core/foundation/raw_http_response.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace tesselo {

bool ParseRawHttpResponse(const std::vector<uint8_t>& data, RawHttpResponse* response) {
  response->headers.clear();
  response->body.clear();
  const auto* bytes = reinterpret_cast<const char*>(data.data());
  // Only the search for headers stops at a zero byte; the body may contain zeros.
  const size_t zero = static_cast<size_t>(std::find(data.begin(), data.end(), 0) - data.begin());
  const std::string_view header_text(bytes, zero);

  size_t headers_end = header_text.find("\r\n\r\n");
  // For "A: b\r\n\r\nxy" headers_end is 4 and body_start is 8, giving the pair (A, b) and the body
  // "xy". When nothing is found the sum wraps, and is replaced below.
  size_t body_start = headers_end + 4;
  if (headers_end == std::string_view::npos) {
    headers_end = header_text.find("\r\n\n");
    body_start = headers_end + 3;
  }
  if (headers_end == std::string_view::npos) {
    body_start = 0;  // No blank line: nothing reads as a header.
  } else {
    for (size_t line_start = 0;;) {
      const size_t line_end = header_text.find("\r\n", line_start);
      // The last header line ends exactly at headers_end, so only a greater position stops the
      // loop.
      if (line_end == std::string_view::npos || line_end > headers_end) break;
      const std::string_view line = header_text.substr(line_start, line_end - line_start);
      const size_t colon = line.find(": ");
      if (colon != std::string_view::npos) {
        response->headers.emplace_back(std::string(line.substr(0, colon)),
                                       std::string(line.substr(colon + 2)));
      }
      line_start = line_end + 2;
    }
  }
  response->body.assign(data.begin() + static_cast<ptrdiff_t>(body_start), data.end());
  return true;
}

}  // namespace tesselo
