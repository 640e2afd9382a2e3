#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/dynamic_symbols.h"

namespace tesselo {
namespace {

TEST(EngineLibraryTest, ExportsOnlyTheNamesOfItsVersionScript) {
  std::string error;
  const std::set<std::string> names =
      testing_support::DefinedDynamicNames(VISTRAMA_ENGINE_LIBRARY, &error);
  EXPECT_EQ(names, (std::set<std::string>{"NSModule", "g_vistrama_functions",
                                          "g_vistrama_functions_mac", "vistrama_library_path"}))
      << error;
}

}  // namespace
}  // namespace tesselo
