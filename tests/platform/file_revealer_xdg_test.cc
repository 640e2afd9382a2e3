// Revealing a file: xdg-open on its folder, started through the installed
// launcher (here one that records the call and starts nothing).
#include "platform/linux/file_revealer_xdg.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/foundation/utf.h"
#include "platform/linux/process_launcher.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

using testing_support::ScopedTempDir;

// Stands in for the real launcher and reports success for each command, so a false from Reveal has
// to come from the revealer's own checks.
class RecordingLauncher : public ProcessLauncher {
 public:
  bool Launch(const std::vector<std::string>& argv) override {
    launched.push_back(argv);
    return true;
  }
  std::vector<std::vector<std::string>> launched;
};

// A trailing slash does not count as a level of its own: "/a/b/" gives "/a", not "/a/b". The root
// is its own folder, also when written as "//".
TEST(ContainingFolder, Cases) {
  struct Case {
    const char* path;
    const char* folder;
  };
  const Case cases[] = {
      {"/a/b/c.jpg", "/a/b"}, {"/a/b/", "/a"}, {"/a", "/"}, {"/", "/"}, {"//", "/"},
      {"relative/x", ""},     {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ContainingFolder(c.path), c.folder);
  }
}

TEST(FileRevealerXdg, OpensTheFolderOfAnExistingPathOnly) {
  ScopedTempDir dir("vistrama-reveal");
  ASSERT_TRUE(dir.ok());
  // The space in the name checks that paths are handed over as separate arguments and not split as
  // a shell would do.
  const std::string file = dir.path() + "/a b.jpg";
  std::ofstream(file) << "x";
  RecordingLauncher launcher;
  ProcessLauncher::ScopedInstall install(&launcher);
  FileRevealerXdg revealer;

  EXPECT_TRUE(revealer.Reveal(Utf8ToUtf16(file)));
  // A directory is treated like a file: its parent is opened, not the directory itself.
  EXPECT_TRUE(revealer.Reveal(Utf8ToUtf16(dir.path())));
  ASSERT_EQ(launcher.launched.size(), 2u);
  EXPECT_EQ(launcher.launched[0], (std::vector<std::string>{"xdg-open", dir.path()}));
  EXPECT_EQ(launcher.launched[1][0], "xdg-open");
  EXPECT_EQ(launcher.launched[1][1], ContainingFolder(dir.path()));

  // Read as a C string, this path would end at the NUL and name the existing file, so an existence
  // check alone would accept it.
  string16 with_nul = Utf8ToUtf16(file);
  with_nul.push_back(0);
  with_nul += u"x";
  // A lone surrogate cannot be converted to UTF-8, so no file name can be formed from it.
  string16 bad_utf16 = Utf8ToUtf16(file);
  bad_utf16.push_back(0xD800);
  for (const string16& path : {Utf8ToUtf16(dir.path() + "/missing"), string16(u"a b.jpg"),
                               string16(), with_nul, bad_utf16}) {
    EXPECT_FALSE(revealer.Reveal(path));
  }
  // Still the two launches from above: the refused paths were turned down before the launcher was
  // called.
  EXPECT_EQ(launcher.launched.size(), 2u);
}

// Uses the fallback launcher itself, not the recorder. A program that cannot be started must be
// reported as false to the caller.
TEST(ProcessLauncher, RefusesAnEmptyCommandAndAMissingProgram) {
  ProcessLauncher* launcher = ProcessLauncher::Fallback();
  EXPECT_FALSE(launcher->Launch({}));
  EXPECT_FALSE(launcher->Launch({"/nonexistent/vistrama-no-such-program"}));
}

}  // namespace
}  // namespace tesselo
