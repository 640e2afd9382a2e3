// The extension's helper for the host tests: one that has nothing to give (no
// folder, no selected window, no loads, no user agent) and accepts the rest.
// Tests that record calls override those.
#ifndef VISTRAMA_TESTS_HOST_HOST_TEST_JS_HELPER_H_
#define VISTRAMA_TESTS_HOST_HOST_TEST_JS_HELPER_H_

#include <cstdint>
#include <string>

#include "host/gecko/tesselo_interfaces.h"

namespace tesselo::testing_support {

class HostTestJsHelper : public XpcObject<IJsHelper> {
 public:
  nsresult GetExtensionPath(std::u16string*) override { return NS_ERROR_FAILURE; }
  nsresult GetSelectedWindow(nsIDOMDocument**) override { return NS_ERROR_FAILURE; }
  nsresult OpenUrl(const std::u16string&, bool, bool) override { return NS_OK; }
  nsresult SetButtonState(nsIDOMWindow*, nsIDOMDocument*, const std::u16string&) override {
    return NS_OK;
  }
  nsresult LoadUrl(const std::u16string&, uint64_t*) override { return NS_ERROR_FAILURE; }
  nsresult ReleaseLoad(uint64_t) override { return NS_OK; }
  nsresult IsLoadForWindow(uint64_t, nsIDOMDocument*, bool* result) override {
    *result = false;
    return NS_OK;
  }
  nsresult GetUserAgent(nsIDOMWindow*, std::u16string*) override { return NS_ERROR_FAILURE; }

 protected:
  ~HostTestJsHelper() override = default;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_HOST_HOST_TEST_JS_HELPER_H_
