// The embedding plug-in in a second process: vistrama-nphost plays the
// browser, with the real engine library started as the extension starts it,
// pages of a loopback server and the wall drawn offscreen.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/gecko/embed_api.h"
#include "support/child_process.h"
#include "support/host_program_env.h"
#include "support/loopback_http_server.h"
#include "support/reference_image.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

namespace tesselo {
namespace {

using testing_support::ChildResult;
using testing_support::RunChild;

// The lines of `out` that start with `prefix`.
std::vector<std::string> NpHostLines(const std::string& out, const std::string& prefix) {
  // Matches keep the order in which the host printed them, so a test that compares the whole
  // vector checks the sequence and the count as well as the text. Callers often end the prefix
  // with a space: "get a feed " does not pick up a line that begins "get a feedTitle".
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // Searching backwards from position 0 can match at position 0 alone, which makes this a
    // starts-with test; the prefix occurring later in a line does not count.
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

// Resolves symbolic links, so that a path known at build time can be compared with one that was
// already resolved. When resolving fails the path comes back unchanged, and the comparison then
// fails showing a readable name.
std::string NpHostRealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// A picture of one colour per item, so that the wall's thumbnails are told
// apart.
std::string NpHostPicture(int index) {
  // Opaque colours, picked by index modulo 6. The feed below has items 0 to 5, so each gets a
  // colour of its own; a seventh item would repeat the first.
  static const uint32_t kColours[] = {0xffd03020, 0xff20a040, 0xff2050d0,
                                      0xffe0c020, 0xff9030c0, 0xff20c0c0};
  const int width = 160;
  const int height = 120;
  // The cast comes before the multiplication, so the count is computed in size_t: 160 * 120 gives
  // 19200 equal pixels.
  const std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, kColours[index % 6]);
  const test_images::Bytes png = test_images::EncodePngArgb(pixels, width, height);
  // Built from a range because PNG data contains zero bytes; a conversion that treats the data as
  // a C string would stop at the first of them.
  return std::string(png.begin(), png.end());
}

// Each test gets its own home folder and server. RunHost hands the host a complete script and
// collects the child's result, so the tests judge a finished run by its printed lines and do not
// interact with it on the way.
class NpHostTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test asks for URLs from a
  // server that did not start.
  void SetUp() override {
    ASSERT_TRUE(home_.ok());
    ASSERT_TRUE(server_.Start());
  }

  // Writes the commands one per line to script.txt in the home folder, then starts the host with
  // the options first and the three positional arguments after them: extension folder, plug-in
  // library, script. A second call in the same test replaces the script. `env` is handed on to the
  // helper that builds the child's environment.
  ChildResult RunHost(const std::vector<std::string>& options,
                      const std::vector<std::string>& lines,
                      std::map<std::string, std::string> env = {}) {
    const std::string script = home_.path() + "/script.txt";
    std::ofstream out(script);
    for (const std::string& line : lines) out << line << "\n";
    // The script has to be flushed before the child reads it. Left to the destructor, that would
    // happen only after RunChild had returned.
    out.close();
    std::vector<std::string> argv = {VISTRAMA_NPHOST};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {VISTRAMA_EXTENSION_FOLDER, VISTRAMA_PLUGIN_LIBRARY, script});
    return RunChild(argv, testing_support::HostProgramEnvironment(home_.path(), std::move(env)),
                    home_.path());
  }

  // The feed's query text: its URL, escaped.
  std::string FeedSpec() const {
    std::string url = server_.Url("/feed.xml");
    std::string escaped;
    for (char c : url) {
      if (c == ':') {
        escaped += "%3A";
      } else if (c == '/') {
        escaped += "%2F";
      } else {
        escaped.push_back(c);
      }
    }
    return "url=" + escaped;
  }

  // The tests use this address as the page's location. The handler below has no branch for it, so
  // a request for the page itself would be answered with not found.
  std::string TrustedPage() const { return server_.Url("/page.html"); }

  testing_support::ScopedTempDir home_{"vistrama-nphost"};
  // The handler captures the fixture to build absolute URLs from the same server that is
  // answering, so it must not outlive the fixture.
  LoopbackHttpServer server_{[this](const LoopbackHttpServer::Request& request) {
    if (request.target == "/feed.xml") {
      std::ostringstream xml;
      xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\"><channel>"
             "<title>Embedded pictures</title><link>"
          << server_.Url("/") << "</link>";
      // Item 3, for example, has the guid item-3 and the thumbnail /pic/3.png, which the next
      // branch answers with colour 3 of the table. The guids have to stay distinct for the items
      // to be told apart.
      for (int i = 0; i < 6; ++i) {
        xml << "<item><guid>item-" << i << "</guid><link>" << server_.Url("/page/") << i
            << "</link><media:thumbnail url=\"" << server_.Url("/pic/") << i
            << ".png\" width=\"160\" height=\"120\"/><title>Picture " << i << "</title></item>";
      }
      xml << "</channel></rss>\n";
      return LoopbackHttpServer::Response::Text(200, xml.str());
    }
    // The number is read just past the five characters of "/pic/" and ends at the dot, so
    // /pic/3.png gives 3.
    if (request.target.rfind("/pic/", 0) == 0) {
      LoopbackHttpServer::Response response = LoopbackHttpServer::Response::Text(
          200, NpHostPicture(std::atoi(request.target.c_str() + 5)));
      response.headers.push_back({"Content-Type", "image/png"});
      return response;
    }
    return LoopbackHttpServer::Response::NotFound();
  }};
};

// Runs one host process per case, so an engine loaded for one case cannot affect the next. There
// are three outcomes: a wall is made, NP_Initialize succeeds but NPP_New refuses, or NP_Initialize
// refuses and no instance is attempted.
TEST_F(NpHostTest, InitializationAnswersForEachEngineAndBrowser) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::map<std::string, std::string> env;
    // The page address given to the host, which decides between the first two cases: their options
    // and environment are the same.
    std::string location;
    std::string initialize;  // The plug-in's answer to NP_Initialize.
    std::string made;        // NPP_New's answer, when the instance is made.
    // Compared only for cases that expect an NPP_New answer; the loop moves on before this check
    // when `made` is empty.
    bool engine_loaded;
  };
  const std::string trusted = TrustedPage();
  // Each case after the first changes one condition of the trusted page that works. The case with
  // the variable set shows that naming an engine file is not enough: the engine is still not
  // loaded and the answer is the same 1 as with no engine at all. In 0x11b the major version is
  // the part above the low byte, 0x11b >> 8 = 1.
  const Case cases[] = {
      {"a trusted page", {}, {}, trusted, "initialize 0", "new a 0", true},
      {"a page outside the trusted sites",
       {},
       {},
       "https://example.org/",
       "initialize 0",
       "new a 10",
       true},
      {"no engine", {"--no-engine"}, {}, trusted, "initialize 0", "new a 1", false},
      {"the variable names a file not loaded",
       {"--no-engine"},
       {{"VISTRAMA_LIBRARY_PATH", VISTRAMA_ENGINE_LIBRARY}},
       trusted,
       "initialize 0",
       "new a 1",
       false},
      {"an engine of another build",
       {"--engine", VISTRAMA_OTHER_ENGINE},
       {},
       trusted,
       "initialize 0",
       "new a 1",
       false},
      {"no Core Animation", {"--no-core-animation"}, {}, trusted, "initialize 0", "new a 8", true},
      {"a table of major version 1",
       {"--np-version", "0x11b"},
       {},
       trusted,
       "initialize 8",
       "",
       true},
      {"a table without deferred calls",
       {"--np-version", "13"},
       {},
       trusted,
       "initialize 8",
       "",
       true},
      {"a deferred call entry missing", {"--no-async-call"}, {}, trusted, "initialize 8", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult run =
        RunHost(c.options, {"page a " + c.location, "wait", "layer a", "engine-loaded"}, c.env);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(NpHostLines(run.out, "initialize "), std::vector<std::string>{c.initialize});
    // After a refused NP_Initialize there must be no NPP_New line whatever, so the remaining
    // checks, which presume an attempted instance, are skipped.
    if (c.made.empty()) {
      EXPECT_EQ(NpHostLines(run.out, "new ").size(), 0u) << run.out;
      continue;
    }
    EXPECT_EQ(NpHostLines(run.out, "new "), std::vector<std::string>{c.made});
    EXPECT_EQ(NpHostLines(run.out, "engine-loaded "),
              std::vector<std::string>{c.engine_loaded ? "engine-loaded yes" : "engine-loaded no"});
    // Of the expected answers, 0 alone comes with a wall. The layer command prints one line in
    // either case; that line says "none" exactly when there is no wall, and EmbedInitialized is
    // dispatched exactly when there is one.
    const bool wall = c.made == "new a 0";
    EXPECT_EQ(NpHostLines(run.out, "layer a ").size(), 1u);
    EXPECT_EQ(NpHostLines(run.out, "layer a none").size(), wall ? 0u : 1u) << run.out;
    EXPECT_EQ(NpHostLines(run.out, "dispatch a EmbedInitialized").size(), wall ? 1u : 0u);
  }
}

// The order of the script carries the test: the feed is read before the write, straight after it,
// and again once both events have been awaited. Moving an await ahead of the second read would
// lose the proof that the write is applied later.
TEST_F(NpHostTest, PageScriptSetsTheFeedAndHearsEachEngineEventOnceAfterItReturns) {
  const std::string spec = FeedSpec();
  const ChildResult run = RunHost({}, {
                                          "page a " + TrustedPage(),
                                          "window a 0 0 320 200",
                                          "get a version",
                                          "call a toString",
                                          "call a registerServices",
                                          "get a feed",
                                          "set a feed int:42",
                                          "set a feed str:" + spec,
                                          "get a feed",
                                          "await a FeedChanged",
                                          "await a FeedUpdated",
                                          "get a feed",
                                          "get a feedTitle",
                                          "set a feedTitle str:x",
                                      });
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(
      NpHostLines(run.out, "get a version "),
      std::vector<std::string>{std::string("get a version true \"") + kEmbedApiVersion + "\""});
  EXPECT_EQ(NpHostLines(run.out, "call a "),
            (std::vector<std::string>{"call a toString true \"[Vistrama Object]\"",
                                      "call a registerServices false void"}));
  // A number is refused; a text is taken and applied later: right after the
  // write the wall still shows no feed.
  EXPECT_EQ(
      NpHostLines(run.out, "set a "),
      (std::vector<std::string>{"set a feed false", "set a feed true", "set a feedTitle false"}));
  // Index 0 is the read before the write, 1 the read right after it and 2 the read after the
  // awaits. The title read is left out by the space that ends the prefix.
  const std::vector<std::string> feeds = NpHostLines(run.out, "get a feed ");
  ASSERT_EQ(feeds.size(), 3u);
  EXPECT_EQ(feeds[0], "get a feed true \"f=Home\"");
  EXPECT_EQ(feeds[1], "get a feed true \"f=Home\"");
  // Read back as the engine describes the feed it opened.
  EXPECT_NE(feeds[2].find(spec), std::string::npos) << feeds[2];
  EXPECT_NE(feeds[2], feeds[0]);
  EXPECT_EQ(NpHostLines(run.out, "await "),
            (std::vector<std::string>{"await a FeedChanged ok", "await a FeedUpdated ok"}));
  // Each event once, never while a script call runs.
  EXPECT_EQ(NpHostLines(run.out, "dispatch a EmbedInitialized"),
            std::vector<std::string>{"dispatch a EmbedInitialized"});
  // Comparing with a vector of one line fails on a repeated event as well as on a missing one.
  EXPECT_EQ(NpHostLines(run.out, "dispatch a FeedChanged"),
            std::vector<std::string>{"dispatch a FeedChanged"});
  EXPECT_EQ(NpHostLines(run.out, "dispatch a FeedRedirected").size(), 0u);
  // The whole output is searched, not lines with a given prefix, because the marker may stand
  // anywhere in a line.
  EXPECT_EQ(run.out.find("during-script"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("evaluate"), std::string::npos) << run.out;
}

// Tries a file URL and a jsfeed URL from the loopback page. The answers to the writes are not
// compared, since a text can be taken and refused afterwards; what counts is the feed that
// remains, the absence of feed events and the message on the error stream.
TEST_F(NpHostTest, ALoopbackPageMayNotOpenLocalFiles) {
  // The local machine's page is trusted to embed the wall, not to open what
  // only the vendor's pages may.
  const ChildResult run = RunHost({}, {
                                          "page a " + TrustedPage(),
                                          "set a feed str:url=file%3A%2F%2F%2Fetc%2Fpasswd",
                                          "set a feed str:url=jsfeed%3Ax",
                                          "wait",
                                          "get a feed",
                                      });
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(NpHostLines(run.out, "get a feed "),
            std::vector<std::string>{"get a feed true \"f=Home\""});
  // The short prefix covers FeedChanged, FeedUpdated and FeedRedirected in one check.
  EXPECT_EQ(NpHostLines(run.out, "dispatch a Feed").size(), 0u) << run.out;
  EXPECT_NE(run.err.find("not allowed from this origin"), std::string::npos) << run.err;
}

// Sends events with no window, values that are not texts, a text of 1048576 characters and bytes
// that are not UTF-8 (c3 must be followed by a continuation byte, and 28 is none). Empty, negative
// and oversized windows follow. The closing 64 x 48 window shows that the instance still works
// after all of that.
TEST_F(NpHostTest, HostileValuesWindowsAndEventsDegradeWithoutHarm) {
  const ChildResult run = RunHost({}, {
                                          "page a " + TrustedPage(),
                                          // Events before any window.
                                          "event a 2 10 10",
                                          "event a 99",
                                          "set a feed double:1.5",
                                          "set a feed null",
                                          "set a feed object",
                                          "set a feed repeat:1048576:a",
                                          "set a feed hex:c328ff",
                                          "window a 0 0 0 0",
                                          "window a -5 -5 -10 -10",
                                          "window a 0 0 100000 40",
                                          "frames a 2",
                                          "layer a",
                                          "window a 0 0 64 48",
                                          "frames a 2",
                                          "layer a",
                                          "event a 2 10 10",
                                          "event a 3 10 10",
                                          "wait",
                                          "get a feed",
                                      });
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Two events come before any window and two after the last one; the answer is 0 each time.
  EXPECT_EQ(NpHostLines(run.out, "event a "),
            (std::vector<std::string>{"event a 0", "event a 0", "event a 0", "event a 0"}));
  // Only texts are taken; the engine refuses the long and the malformed.
  EXPECT_EQ(NpHostLines(run.out, "set a "),
            (std::vector<std::string>{"set a feed false", "set a feed false", "set a feed false",
                                      "set a feed true", "set a feed true"}));
  // The last two writes answered true, yet the feed is unchanged: true means that the text was
  // taken, not that it was opened.
  EXPECT_EQ(NpHostLines(run.out, "get a feed "),
            std::vector<std::string>{"get a feed true \"f=Home\""});
  // A huge window is drawn at the renderer's largest size at most; a sound
  // one afterwards is taken.
  const std::vector<std::string> layers = NpHostLines(run.out, "layer a ");
  ASSERT_EQ(layers.size(), 2u);
  int width = 0, height = 0;
  // Two converted numbers are required, so a layer line reading "none" stops the test here instead
  // of comparing zeros.
  ASSERT_EQ(std::sscanf(layers[0].c_str(), "layer a %dx%d", &width, &height), 2) << layers[0];
  // The asked size was 100000 x 40. The width has to be cut to 16384 or less but stay above 64, so
  // a tiny fallback picture would fail, while the height was within limits and stays 40.
  EXPECT_GT(width, 64);
  EXPECT_LE(width, 16384);
  EXPECT_EQ(height, 40);
  EXPECT_EQ(layers[1], "layer a 64x48");
}

// Two instances share one process. After `a` is destroyed, `b` goes on for 20 frames, which gives
// a late invalidation from `a` time to show up before it is counted again.
TEST_F(NpHostTest, NoInvalidationReachesTheBrowserAfterTeardown) {
  const ChildResult run = RunHost({}, {
                                          "page a " + TrustedPage(),
                                          "page b " + TrustedPage(),
                                          "window a 0 0 120 90",
                                          "window b 0 0 120 90",
                                          "frames a 3",
                                          "invalidations a",
                                          "destroy a",
                                          "frames b 20",
                                          "invalidations a",
                                      });
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(NpHostLines(run.out, "destroy a "), std::vector<std::string>{"destroy a 0"});
  const std::vector<std::string> counts = NpHostLines(run.out, "invalidations a ");
  ASSERT_EQ(counts.size(), 2u);
  // The whole plug-in area from the origin: bottom 90, right 120.
  EXPECT_NE(counts[0].find("rect=0,0,90,120"), std::string::npos) << counts[0];
  // The complete lines are compared, so nothing reported for `a` may differ between the moment
  // before its teardown and the end of the frames of `b`.
  EXPECT_EQ(counts[0], counts[1]);
  EXPECT_NE(counts[1].find("after-destroy=0"), std::string::npos);
  // Destroying one instance must leave the other drawing.
  EXPECT_EQ(NpHostLines(run.out, "frames b "), std::vector<std::string>{"frames b ok"});
  EXPECT_EQ(NpHostLines(run.out, "quit "),
            std::vector<std::string>{"quit invalidations-after-destroy=0"});
}

// The page address is one that the initialization cases expect to be refused with 10, so these
// answers have to come without a wall behind them. The variable starts with a stale value to show
// that it gets replaced.
TEST_F(NpHostTest, EntryPointsAnswerNullInstancesVariablesAndStreams) {
  const ChildResult run = RunHost({},
                                  {
                                      "page a https://example.org/",
                                      "getvalue a 14",
                                      "getvalue a 3",
                                      "getvalue a 1",
                                      "stream a",
                                      "nulls",
                                      "env VISTRAMA_LIBRARY_PATH",
                                  },
                                  {{"VISTRAMA_LIBRARY_PATH", "/stale/value"}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(NpHostLines(run.out, "mime "),
            std::vector<std::string>{
                "mime application/x-vistrama-embedded:vistrama:Vistrama embedded in a tab"});
  EXPECT_EQ(NpHostLines(run.out, "entrypoints "),
            std::vector<std::string>{"entrypoints 0 size=136 version=25 urlnotify=yes"});
  // The middle number is the variable asked for in the script and the last one is the answer, in
  // script order.
  EXPECT_EQ(NpHostLines(run.out, "getvalue "),
            (std::vector<std::string>{"getvalue a 14 0", "getvalue a 3 1", "getvalue a 1 0"}));
  // Streams end at the first write.
  EXPECT_EQ(NpHostLines(run.out, "destroystream "),
            std::vector<std::string>{"destroystream http://127.0.0.1/stream 0"});
  // Opening the stream is accepted with 0; the negative write result is what tells an NPAPI
  // browser to end it.
  EXPECT_EQ(NpHostLines(run.out, "stream "), std::vector<std::string>{"stream a new=0 write=-1"});
  // Calls that take an instance answer 2, while the two that take function tables answer 3.
  EXPECT_EQ(NpHostLines(run.out, "nulls "),
            std::vector<std::string>{"nulls new=2 destroy=2 setwindow=2 event=2 layer=2 script=2 "
                                     "stream=2 initialize=3 entrypoints=3"});
  // The engine's own file, whatever the process had.
  EXPECT_EQ(NpHostLines(run.out, "env "),
            std::vector<std::string>{"env VISTRAMA_LIBRARY_PATH " +
                                     NpHostRealPath(VISTRAMA_ENGINE_LIBRARY)});
  EXPECT_EQ(NpHostLines(run.out, "shutdown "), std::vector<std::string>{"shutdown 0"});
}

// The script waits for FeedUpdated before it runs the frames and saves the picture, so that the
// wall is not captured while it still shows its first feed.
TEST_F(NpHostTest, EmbeddedWallMatchesItsReferencePicture) {
  const std::string png = home_.path() + "/wall.png";
  const ChildResult run = RunHost({}, {
                                          "page a " + TrustedPage(),
                                          "window a 0 0 320 200",
                                          "set a feed str:" + FeedSpec(),
                                          "await a FeedUpdated",
                                          "frames a 30",
                                          "png a " + png,
                                      });
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(NpHostLines(run.out, "png "), std::vector<std::string>{"png a ok 320x200"}) << run.out;
  // Both sizes are filled from the PNG and also set the tolerance below: 320 * 200 / 50 = 1280,
  // one fiftieth of the 64000 pixels.
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // Fatal on failure, because the comparison would otherwise run with zero sizes and no pixels.
  ASSERT_TRUE(ReadPngFile(png, &width, &height, &rgba));
  // The feed's six thumbnails (red, green, blue, yellow, purple, cyan) in
  // rows on the wall's dark ground, at the plug-in window's 320 x 200.
  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      VISTRAMA_TEST_DATA_DIR "/embedded_wall.png", width, height, rgba,
      testing_support::PixelTolerance{24, static_cast<size_t>(width * height / 50)}));
}

}  // namespace
}  // namespace tesselo
