// The environment of a host program a test starts: a home of the test's own
// (data, configuration and cache folders under it) and no display.
#ifndef VISTRAMA_TESTS_SUPPORT_HOST_PROGRAM_ENV_H_
#define VISTRAMA_TESTS_SUPPORT_HOST_PROGRAM_ENV_H_

#include <map>
#include <string>

namespace tesselo {
namespace testing_support {

// `extra` is kept where it names the same variables.
inline std::map<std::string, std::string> HostProgramEnvironment(
    const std::string& home, std::map<std::string, std::string> extra = {}) {
  extra.insert({{"HOME", home},
                {"XDG_DATA_HOME", home + "/data"},
                {"XDG_CONFIG_HOME", home + "/config"},
                {"XDG_CACHE_HOME", home + "/cache"},
                {"DISPLAY", ""}});
  return extra;
}

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_HOST_PROGRAM_ENV_H_
