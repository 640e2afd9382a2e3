#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "support/child_process.h"

namespace tesselo {
namespace {

// The names of the library's dynamic symbol table that it defines.
std::set<std::string> EngineLibraryDefinedNames(std::string* error) {
  const testing_support::ChildResult result =
      testing_support::RunChild({"/usr/bin/nm", "-D", "--defined-only", VISTRAMA_ENGINE_LIBRARY});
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
  std::string error;
  const std::set<std::string> names = EngineLibraryDefinedNames(&error);
  EXPECT_EQ(names, (std::set<std::string>{"NSModule", "vistrama_library_path"})) << error;
}

}  // namespace
}  // namespace tesselo
