// A base for the tests' stand-in requests: every response getter answers as
// for a request without a response (nothing, false, null), so a stand-in
// writes only what it acts on.
#ifndef VISTRAMA_TESTS_SUPPORT_RESPONSELESS_HTTP_REQUEST_H_
#define VISTRAMA_TESTS_SUPPORT_RESPONSELESS_HTTP_REQUEST_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/http_request.h"

namespace tesselo {
namespace testing_support {

class ResponselessHttpRequest : public HttpRequest {
 public:
  uint32_t GetReceivedLength() const override { return 0; }
  uint32_t GetExpectedLength() const override { return 0xFFFFFFFF; }
  bool GetStatusCode(uint32_t*) const override { return false; }
  bool GetResponseHeaders(string16*) const override { return false; }
  bool GetResponseHeader(const string16&, string16*) const override { return false; }
  bool GetResponseText(string16*) const override { return false; }
  bool GetResponseBody(std::vector<char>*) const override { return false; }
  std::unique_ptr<std::vector<char>> TakeResponseBody() override { return nullptr; }
  const std::vector<char>* GetResponseBuffer() const override { return nullptr; }
  bool WasRedirected() const override { return false; }
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_RESPONSELESS_HTTP_REQUEST_H_
