// The names a shared object's dynamic symbol table defines, as
// `nm -D --defined-only` lists them.
#ifndef VISTRAMA_TESTS_SUPPORT_DYNAMIC_SYMBOLS_H_
#define VISTRAMA_TESTS_SUPPORT_DYNAMIC_SYMBOLS_H_

#include <set>
#include <sstream>
#include <string>

#include "support/child_process.h"

namespace tesselo {
namespace testing_support {

// Empty, with the reason in *error, when nm fails.
inline std::set<std::string> DefinedDynamicNames(const std::string& library, std::string* error) {
  const ChildResult result = RunChild({"/usr/bin/nm", "-D", "--defined-only", library});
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

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_DYNAMIC_SYMBOLS_H_
