// The browser side of the host object for the host tests: no selected page,
// no user agent, background loads answered at once with no page, paths as
// named; cancelled loads and closed walls recorded in `calls`. Tests
// override what else they watch.
#ifndef VISTRAMA_TESTS_HOST_HOST_TEST_PLUGIN_H_
#define VISTRAMA_TESTS_HOST_HOST_TEST_PLUGIN_H_

#include <string>
#include <vector>

#include "host/gecko/plugin.h"

namespace tesselo::testing_support {

class HostTestPluginBase : public Plugin {
 public:
  WebPage* GetSelectedWebPage() override { return nullptr; }
  void OpenUrl(const string16&, bool, bool, int) override {}
  string16 GetUserAgent() override { return string16(); }
  void LoadUrlInPage(const string16&, PageDone done) override { done(nullptr); }
  void CancelPageLoads(int) override {}
  void CancelPendingLoads() override { calls.push_back("CancelPendingLoads"); }
  void OnWallClosed(UIController*) override { calls.push_back("OnWallClosed"); }
  string16 GetResourcePath(const string16& name) override { return name; }
  string16 GetLibraryPath(const string16& name) override { return name; }
  int GetHostValue() override { return 0; }
  string16 GetBrowserVersion() override { return string16(); }

  std::vector<std::string> calls;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_HOST_HOST_TEST_PLUGIN_H_
