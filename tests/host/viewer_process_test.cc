// The viewer run as a second process: its messages and exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

using testing_support::ChildResult;
using testing_support::RunChild;

class ViewerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(home_.ok()); }

  // The viewer with a home of its own and no display.
  ChildResult RunViewer(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {VISTRAMA_VIEWER};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChild(argv,
                    {{"HOME", home_.path()},
                     {"XDG_DATA_HOME", home_.path() + "/data"},
                     {"XDG_CONFIG_HOME", home_.path() + "/config"},
                     {"DISPLAY", ""}},
                    home_.path());
  }

  testing_support::ScopedTempDir home_{"vistrama-viewer-home"};
};

TEST_F(ViewerProcessTest, BadCommandLinesPrintUsageAndExit2) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } kCases[] = {
      {{"--frobnicate"}, "vistrama-viewer: unknown option --frobnicate\n"},
      {{"--size", "0x0"}, "vistrama-viewer: bad size \"0x0\""},
      {{"--size", "99999x1"}, "vistrama-viewer: bad size \"99999x1\""},
      {{"--size", "axb"}, "vistrama-viewer: bad size \"axb\""},
      {{"/a", "/b"}, "vistrama-viewer: more than one source: /a and /b\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0]);
    const ChildResult result = RunViewer(c.args);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
    EXPECT_NE(result.err.find("usage: vistrama-viewer"), std::string::npos);
    EXPECT_EQ(result.out, "");
  }
  const ChildResult help = RunViewer({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("usage: vistrama-viewer", 0), 0u);
}

// Sources that cannot be shown are refused before the engine starts, with
// one line on standard error, and nothing is written.
TEST_F(ViewerProcessTest, SourcesThatCannotBeShownExit1) {
  const std::string file = home_.path() + "/picture.jpg";
  std::ofstream(file) << "a file";
  const struct {
    std::string source;
    std::string message;
  } kCases[] = {
      {home_.path() + "/no such folder", "no such folder: " + home_.path() + "/no such folder"},
      {file, "not a folder: " + file},
      {"javascript:alert(1)",
       "cannot show javascript:alert(1): only http and https feeds and folders can be shown"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.source);
    const ChildResult result = RunViewer({"--png", "out.png", c.source});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "vistrama-viewer: " + c.message + "\n");
    EXPECT_EQ(result.out, "");
    struct stat st;
    EXPECT_NE(stat((home_.path() + "/out.png").c_str(), &st), 0);
    EXPECT_NE(stat((home_.path() + "/data").c_str(), &st), 0);
  }
}

}  // namespace
}  // namespace tesselo
