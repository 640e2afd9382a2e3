// The viewer's command line and the sources it accepts.
#include "host/viewer/viewer_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/foundation/utf.h"
#include "support/run_unprivileged.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

// Runs a command line given as a list of arguments through ParseViewerOptions, so the option tests
// state only what a user would type. The list is taken by value because a program name is put in
// front of it: {"--size", "0x0"} reaches the parser as three entries, and an empty list as one.
// The preference cases also go straight to ParseViewerPreference, and the later tests call
// ViewerWindowTitle and ResolveViewerSource, the latter against real folders in a temporary
// directory.
bool Parse(std::vector<const char*> args, ViewerOptions* options, std::string* error) {
  args.insert(args.begin(), "vistrama-viewer");
  return ParseViewerOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(ViewerOptionsTest, ReadsEveryOptionInBothForms) {
  ViewerOptions options;
  std::string error;
  ASSERT_TRUE(Parse({"--png", "out.png", "--size=640x480", "--full-screen", "--timeout", "2.5",
                     "https://example.test/feed.rss"},
                    &options, &error))
      << error;
  EXPECT_EQ(options.png, "out.png");
  EXPECT_EQ(options.width, 640);
  EXPECT_EQ(options.height, 480);
  EXPECT_TRUE(options.size_given);
  EXPECT_TRUE(options.full_screen);
  EXPECT_DOUBLE_EQ(options.timeout_seconds, 2.5);
  EXPECT_EQ(options.source, "https://example.test/feed.rss");

  ViewerOptions defaults;
  ASSERT_TRUE(Parse({}, &defaults, &error));
  EXPECT_EQ(defaults.width, 1280);
  EXPECT_EQ(defaults.height, 800);
  EXPECT_DOUBLE_EQ(defaults.timeout_seconds, 60);
  EXPECT_TRUE(defaults.source.empty());
  EXPECT_TRUE(defaults.png.empty());

  // After "--" a name starting with "-" is a source.
  ViewerOptions dashed;
  ASSERT_TRUE(Parse({"--", "-folder"}, &dashed, &error));
  EXPECT_EQ(dashed.source, "-folder");
}

TEST(ViewerOptionsTest, RefusesBadCommandLines) {
  // Each message is only the start of the expected error. "99999x1" has an acceptable form, so it
  // is refused for its range, while "640x" lacks a height. "nan" needs care because C number
  // parsing accepts it and every ordered comparison with it is false, so a plain "value <= 0" test
  // would let it through.
  const struct {
    std::vector<const char*> args;
    const char* message;
  } kCases[] = {
      {{"--colour"}, "unknown option --colour"},
      {{"--size", "0x0"}, "bad size \"0x0\""},
      {{"--size", "99999x1"}, "bad size \"99999x1\""},
      {{"--size", "axb"}, "bad size \"axb\""},
      {{"--size", "640x"}, "bad size \"640x\""},
      {{"--size", "-640x480"}, "bad size \"-640x480\""},
      {{"--size"}, "--size needs a value"},
      {{"--timeout", "0"}, "bad timeout \"0\""},
      {{"--timeout", "nan"}, "bad timeout \"nan\""},
      {{"--timeout", "5s"}, "bad timeout \"5s\""},
      {{"--png="}, "--png needs a file name"},
      {{"a", "b"}, "more than one source: a and b"},
  };
  for (const auto& c : kCases) {
    // Several cases share the same first argument, so the trace alone does not identify one; the
    // printed error does.
    SCOPED_TRACE(c.args[0]);
    ViewerOptions options;
    std::string error;
    EXPECT_FALSE(Parse(c.args, &options, &error));
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
}

// --pref KEY=VALUE, repeatable and in order; keys under com.vistrama only.
TEST(ViewerOptionsTest, PreferencesUnderComVistrama) {
  ViewerOptions options;
  std::string error;
  ASSERT_TRUE(Parse({"--pref", "com.vistrama.debug.performanceoverlay=1",
                     "--pref=com.vistrama.wall.rows=3", "--pref", "com.vistrama.gfx.background="},
                    &options, &error))
      << error;
  // Fatal on a wrong count, because the lines below index the vector.
  ASSERT_EQ(options.prefs.size(), 3u);
  EXPECT_EQ(options.prefs[0].key, "com.vistrama.debug.performanceoverlay");
  EXPECT_EQ(options.prefs[0].value, "1");
  EXPECT_EQ(options.prefs[1].key, "com.vistrama.wall.rows");
  EXPECT_EQ(options.prefs[1].value, "3");
  EXPECT_EQ(options.prefs[2].value, "") << "an empty value";

  // The key ends at the "=", and the dot after "com.vistrama" is part of the required prefix:
  // "com.vistramax.a" shares the letters but fails. "com.vistrama." has the dot but no name after
  // it. The byte 0xFF never occurs in UTF-8.
  const struct {
    const char* text;
    const char* message;
  } kCases[] = {
      {"com.vistrama.debug.performanceoverlay", "--pref needs KEY=VALUE"},
      {"browser.startup=1", "--pref: \"browser.startup\" is not a preference under com.vistrama"},
      {"com.vistrama=1", "--pref: \"com.vistrama\" is not"},
      {"com.vistrama.=1", "--pref: \"com.vistrama.\" is not"},
      {"com.vistramax.a=1", "--pref: \"com.vistramax.a\" is not"},
      {"com.vistrama.a b=1", "--pref: \"com.vistrama.a b\" is not"},
      {"=1", "--pref: \"\" is not"},
      {"com.vistrama.a=\xFF", "--pref: the value of com.vistrama.a is not UTF-8"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    ViewerPreference preference;
    EXPECT_FALSE(ParseViewerPreference(c.text, &preference, &error));
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    // The same text must also fail as a --pref argument, so the command line cannot accept what
    // the direct call refuses.
    ViewerOptions refused;
    EXPECT_FALSE(Parse({"--pref", c.text}, &refused, &error));
  }
}

// The window's title: the feed's own, else what the viewer was given.
TEST(ViewerOptionsTest, WindowTitles) {
  ViewerSource feed;
  ViewerSource folder;
  folder.folder = "/srv/photos/Bilder \xC3\xA4";
  // Spaces around the feed's title are trimmed.
  EXPECT_EQ(ViewerWindowTitle(u" Harbour feed ", "https://e.test/f.rss", feed), u"Harbour feed");
  EXPECT_EQ(ViewerWindowTitle(u"", "https://e.test/f.rss", feed), u"https://e.test/f.rss");
  // With no title, a folder gives its last path component, decoded from UTF-8: the bytes C3 A4
  // become U+00E4.
  EXPECT_EQ(ViewerWindowTitle(u"", "/srv/photos/Bilder \xC3\xA4", folder), u"Bilder \u00E4");
  EXPECT_EQ(ViewerWindowTitle(u"/srv/photos", "/srv/photos", folder), u"/srv/photos");
}

class ViewerSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  std::string Make(const std::string& name) {
    const std::string path = dir_.path() + "/" + name;
    // EXPECT rather than ASSERT, since gtest's fatal assertions cannot be used in a function that
    // returns a value.
    EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
    return path;
  }
  testing_support::ScopedTempDir dir_{"vistrama-viewer-source"};
};

TEST_F(ViewerSourceTest, FeedUrlsAndFoldersBecomeFeedQueries) {
  ViewerSource source;
  std::string error;
  // The feed's own "?", "=" and "&" must come out escaped, or "y=2" would read as a separate
  // parameter of the outer query.
  ASSERT_TRUE(ResolveViewerSource("https://example.test/a feed?x=1&y=2", "", &source, &error));
  EXPECT_EQ(Utf16ToUtf8(source.feed_spec),
            "cs=11&url=https%3A%2F%2Fexample.test%2Fa%20feed%3Fx%3D1%26y%3D2");
  EXPECT_TRUE(source.folder.empty());

  // Spaces and non-ASCII letters in a folder's name, by path and by URL.
  const std::string folder = Make("Ferien 2026 \xc3\xa9t\xc3\xa9");
  ASSERT_TRUE(ResolveViewerSource(folder, "", &source, &error)) << error;
  EXPECT_EQ(source.folder, folder);
  const std::string expected_url = "file://" + dir_.path() + "/Ferien%202026%20%C3%A9t%C3%A9";
  ViewerSource by_url;
  ASSERT_TRUE(ResolveViewerSource(expected_url, "", &by_url, &error)) << error;
  // A path and its file URL must give the same query, so one folder has one spec however it was
  // named.
  EXPECT_EQ(by_url.feed_spec, source.feed_spec);
  EXPECT_EQ(Utf16ToUtf8(source.feed_spec).rfind("cs=21&url=file%3A%2F%2F", 0), 0u);

  // No source: the demo folder.
  ViewerSource demo;
  // The second argument stands in when the source is empty.
  ASSERT_TRUE(ResolveViewerSource("", folder, &demo, &error));
  EXPECT_EQ(demo.folder, folder);
}

TEST_F(ViewerSourceTest, RefusesWhatItCannotShow) {
  const std::string file = dir_.path() + "/picture.jpg";
  // The temporary stream closes at the end of this statement, so the file exists before any case
  // runs.
  std::ofstream(file) << "not a folder";
  const std::string locked = Make("locked");
  chmod(locked.c_str(), 0);
  const struct {
    std::string source;
    std::string message;
  } kCases[] = {
      {dir_.path() + "/missing", "no such folder: "},
      {file, "not a folder: "},
      {"file://" + file, "not a folder: "},
      {"file://otherhost/tmp", "not a local file URL: "},
      {"javascript:alert(1)", "cannot show javascript:alert(1)"},
      {"ftp://example.test/", "cannot show ftp://example.test/"},
      {"http:///feed", "no host in http:///feed"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.source);
    ViewerSource source;
    std::string error;
    EXPECT_FALSE(ResolveViewerSource(c.source, "", &source, &error));
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
  // As nobody (root reads any folder), the locked folder is unreadable.
  chmod(dir_.path().c_str(), 0755);
  // The callback folds both checks into one number, 0 for a refusal with the exact message, and
  // the comparison is made out here.
  EXPECT_EQ(testing_support::RunUnprivileged([&locked] {
              ViewerSource source;
              std::string error;
              return !ResolveViewerSource(locked, "", &source, &error) &&
                             error == "cannot read the folder " + locked
                         ? 0
                         : 1;
            }),
            0);
  // Gives the owner access again, since an ordinary user has to open this folder to remove the
  // tree.
  chmod(locked.c_str(), 0700);
}

}  // namespace
}  // namespace tesselo
