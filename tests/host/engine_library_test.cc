/*
 * Compares the dynamic names each engine library defines with an exact list, so an extra export
 * fails just as a missing one does.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/dynamic_symbols.h"

namespace tesselo {
namespace {

TEST(EngineLibraryTest, ExportsOnlyTheNamesOfItsVersionScript) {
  const struct {
    const char* library;
    std::set<std::string> names;
  } kCases[] = {
      {VISTRAMA_ENGINE_LIBRARY,
       {"NSModule", "g_vistrama_functions", "g_vistrama_functions_mac", "vistrama_library_path"}},
      // The older build's entry point in place of the module record.
      {VISTRAMA_STUB_LIBRARY,
       {"NSGetModule", "g_vistrama_functions", "g_vistrama_functions_mac",
        "vistrama_library_path"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.library);
    std::string error;
    // Not fatal, so a mismatch in the first library still lets the second be checked.
    EXPECT_EQ(testing_support::DefinedDynamicNames(c.library, &error), c.names) << error;
  }
}

}  // namespace
}  // namespace tesselo
