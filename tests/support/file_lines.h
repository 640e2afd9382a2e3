// The lines of a text file, for tests that read what a plug-in or a child
// process logged.
#ifndef VISTRAMA_TESTS_SUPPORT_FILE_LINES_H_
#define VISTRAMA_TESTS_SUPPORT_FILE_LINES_H_

#include <fstream>
#include <string>
#include <vector>

namespace tesselo::testing_support {

// The file's lines so far, without their ends; none when it cannot be read.
inline std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The file's lines that begin with `prefix`, in order.
inline std::vector<std::string> FileLinesStarting(const std::string& path,
                                                  const std::string& prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : FileLines(path)) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

// Whether one of the file's lines begins with `prefix`.
inline bool FileHasLineStarting(const std::string& path, const std::string& prefix) {
  return !FileLinesStarting(path, prefix).empty();
}

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_SUPPORT_FILE_LINES_H_
