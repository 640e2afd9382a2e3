// The viewer run as a second process: its messages and exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/foundation/storage.h"
#include "core/foundation/utf.h"
#include "support/child_process.h"
#include "support/network_sandbox.h"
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

// The settings store of the viewer's installation under `data`, if any.
std::string FindSettingsStore(const std::string& data) {
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(data, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename() == "prefs.sqlite") return it->path().parent_path().string();
  }
  return std::string();
}

// Every file under `folder` whose name ends in ".desktop".
std::vector<std::string> DesktopEntries(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().extension() == ".desktop") found.push_back(it->path().string());
  }
  return found;
}

// --pref stores the preference as the browser's set-preference entry does:
// in the settings store, for this run and the later ones. The performance
// overlay it turns on redraws itself but still lets the wall settle. A key
// outside com.vistrama is refused before anything starts.
TEST_F(ViewerProcessTest, PrefIsStoredAndTheOverlaySettles) {
  const ChildResult refused = RunViewer({"--pref", "browser.startup=1", "--png", "out.png"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.err.rfind("vistrama-viewer: --pref: \"browser.startup\" is not a preference "
                              "under com.vistrama\n",
                              0),
            0u)
      << refused.err;
  struct stat st;
  EXPECT_NE(stat((home_.path() + "/data").c_str(), &st), 0) << "nothing written";

  const ChildResult run = RunViewer(
      {"--png", "out.png", "--timeout", "60", "--pref", "com.vistrama.debug.performanceoverlay=1"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("wrote "), std::string::npos) << run.out;

  const std::string store_folder = FindSettingsStore(home_.path() + "/data");
  ASSERT_FALSE(store_folder.empty());
  Storage store;
  ASSERT_TRUE(store.Open(Utf8ToUtf16(store_folder)));
  string16 value;
  EXPECT_TRUE(
      store.Get(u"Prefs", u"LocalConfig", u"com.vistrama.debug.performanceoverlay", &value));
  EXPECT_EQ(value, u"1");

  // A later run without the option reads it from there, and settles too.
  const ChildResult later = RunViewer({"--png", "later.png", "--timeout", "60"});
  EXPECT_EQ(later.exit_code, 0) << later.err;
}

// The launcher's desktop entry belongs to the browser component's
// installation: a viewer run writes none, wherever the desktop keeps them.
TEST_F(ViewerProcessTest, ARunWritesNoDesktopEntry) {
  const ChildResult run = RunViewer({"--png", "out.png", "--timeout", "60"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(DesktopEntries(home_.path()), std::vector<std::string>{});
}

// The demo folder in a network of the test's own: no name is asked of DNS
// and no connection is made. The same sandbox run on a feed URL sees the
// feed's host asked for and its connection, so it would see the others.
TEST_F(ViewerProcessTest, TheDemoFolderAsksNothingOfTheNetwork) {
  const std::map<std::string, std::string> env = {{"HOME", home_.path()},
                                                  {"XDG_DATA_HOME", home_.path() + "/data"},
                                                  {"XDG_CONFIG_HOME", home_.path() + "/config"},
                                                  {"DISPLAY", ""}};
  std::string why;
  testing_support::RecordingNetworkSandbox feed_sandbox(home_.path());
  ChildResult feed;
  if (!feed_sandbox.Run({VISTRAMA_VIEWER, "--png", "feed.png", "--timeout", "30",
                         "http://feeds.example.test/photos.rss"},
                        env, home_.path(), &feed, &why)) {
    GTEST_SKIP() << "no network namespace: " << why;
  }
  EXPECT_EQ(feed.exit_code, 1) << feed.err;
  const std::vector<std::string> asked = feed_sandbox.queries();
  EXPECT_NE(std::find(asked.begin(), asked.end(), "feeds.example.test"), asked.end());
  EXPECT_GE(feed_sandbox.connections(), 1);

  testing_support::RecordingNetworkSandbox sandbox(home_.path());
  ChildResult demo;
  ASSERT_TRUE(sandbox.Run({VISTRAMA_VIEWER, "--png", "demo.png", "--timeout", "60"}, env,
                          home_.path(), &demo, &why))
      << why;
  EXPECT_EQ(demo.exit_code, 0) << demo.err;
  EXPECT_NE(demo.out.find("wrote "), std::string::npos) << demo.out;
  EXPECT_EQ(sandbox.queries(), std::vector<std::string>{});
  EXPECT_EQ(sandbox.connections(), 0);
}

}  // namespace
}  // namespace tesselo
