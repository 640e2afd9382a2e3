#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "support/child_process.h"

namespace tesselo {
namespace {

// The names of the library's dynamic symbol table that it defines.
std::set<std::string> EngineLibraryDefinedNames(const char* library, std::string* error) {
  const testing_support::ChildResult result =
      testing_support::RunChild({"/usr/bin/nm", "-D", "--defined-only", library});
  *error = "exit " + std::to_string(result.exit_code) + ": " + result.err;
  std::set<std::string> names;
  if (result.exit_code != 0) return names;
  std::istringstream lines(result.out);
  std::string line;
  while (std::getline(lines, line)) {
    // "address type name", or "type name" for absolute symbols.
    const size_t space = line.rfind(' ');
    if (space != std::string::npos) names.insert(line.substr(space + 1));
  }
  return names;
}

TEST(EngineLibraryTest, ExportsOnlyTheNamesOfItsVersionScript) {
  const struct {
    const char* library;
    std::set<std::string> names;
  } kCases[] = {
      {VISTRAMA_ENGINE_LIBRARY, {"NSModule", "vistrama_library_path"}},
      // The older build's entry point in place of the module record.
      {VISTRAMA_STUB_LIBRARY, {"NSGetModule", "vistrama_library_path"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.library);
    std::string error;
    EXPECT_EQ(EngineLibraryDefinedNames(c.library, &error), c.names) << error;
  }
}

}  // namespace
}  // namespace tesselo
