/*
 * Compares the dynamic names defined by the built plug-in library with an exact set of four, so an
 * extra exported symbol fails the test just as a missing one does.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/dynamic_symbols.h"

namespace tesselo {
namespace {

TEST(PluginLibraryTest, ExportsOnlyItsFourEntryPoints) {
  std::string error;
  const std::set<std::string> names =
      testing_support::DefinedDynamicNames(VISTRAMA_PLUGIN_LIBRARY, &error);
  EXPECT_EQ(names, (std::set<std::string>{"NP_Initialize", "NP_GetEntryPoints", "NP_Shutdown",
                                          "NP_GetMIMEDescription"}))
      << error;
}

}  // namespace
}  // namespace tesselo
