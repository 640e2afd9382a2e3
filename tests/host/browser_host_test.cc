// The browser-host program running the engine library in a second process,
// with a home of its own and pages served on the loopback interface.
#include <dirent.h>
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/host_program_env.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

using testing_support::ChildResult;
using testing_support::RunChild;

constexpr char kBrowserHostPage[] =
    "<html><head><title>t</title></head><body><p>text</p>"
    "<img src=\"a.jpg\" width=\"100\" height=\"80\"></body></html>";

class BrowserHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.ok());
    ASSERT_TRUE(server_.Start());
  }

  // The program over the build's extension folder (or `extension`).
  // `env` adds to the program's environment.
  ChildResult RunHost(const std::vector<std::string>& args,
                      std::map<std::string, std::string> env = {}) {
    std::vector<std::string> argv = {VISTRAMA_BROWSER_HOST};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChild(argv, testing_support::HostProgramEnvironment(home_.path(), std::move(env)),
                    home_.path());
  }

  ChildResult RunScript(const std::vector<std::string>& lines, bool legacy = false,
                        std::map<std::string, std::string> env = {}) {
    const std::string script = home_.path() + "/script.txt";
    std::ofstream out(script);
    for (const std::string& line : lines) out << line << "\n";
    out.close();
    if (legacy) return RunHost({"--legacy", VISTRAMA_EXTENSION_FOLDER, script}, std::move(env));
    return RunHost({VISTRAMA_EXTENSION_FOLDER, script}, std::move(env));
  }

  // The settings store's folder the run made (the one folder under the
  // data folder's product folder).
  std::string StoreFolder() {
    const std::string parent = home_.path() + "/data/Vistrama";
    std::string found;
    if (DIR* dir = opendir(parent.c_str())) {
      while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') found = parent + "/" + entry->d_name;
      }
      closedir(dir);
    }
    return found;
  }

  // The lines of `out` that start with `prefix`.
  static std::vector<std::string> Lines(const std::string& out, const std::string& prefix) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
      size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      const std::string line = out.substr(start, end - start);
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
      start = end + 1;
    }
    return lines;
  }

  testing_support::ScopedTempDir home_{"vistrama-browser-host"};
  LoopbackHttpServer server_{[](const LoopbackHttpServer::Request& request) {
    if (request.target == "/page.html")
      return LoopbackHttpServer::Response::Text(200, kBrowserHostPage);
    if (request.target == "/page.xml")
      return LoopbackHttpServer::Response::Text(200, "<doc><p>x</p></doc>");
    return LoopbackHttpServer::Response::NotFound();
  }};
};

TEST_F(BrowserHostTest, BadUsageExits2AndAMissingLibraryExits1) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  };
  const std::string garbage = home_.path() + "/garbage";
  ASSERT_EQ(system(("mkdir -p " + garbage + "/libs && echo x > " + garbage +
                    "/libs/libvistrama.so && echo x > " + garbage + "/libs/libvistramastub.so")
                       .c_str()),
            0);
  const Case cases[] = {
      {{}, 2, "usage: vistrama-browser-host"},
      {{"a", "b", "c"}, 2, "usage: vistrama-browser-host"},
      {{VISTRAMA_EXTENSION_FOLDER, home_.path() + "/no-script"}, 2, "cannot read"},
      {{home_.path() + "/no-extension"}, 1, "cannot load"},
      {{garbage}, 1, "cannot load"},
      {{"--legacy"}, 2, "usage: vistrama-browser-host"},
      {{"--legacy", home_.path() + "/no-extension"}, 1, "cannot load"},
      {{"--legacy", garbage}, 1, "cannot load"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args.back());
    const ChildResult result = RunHost(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(BrowserHostTest, PagesAreRegisteredOnceAndQuitShutsTheEngineDown) {
  const std::string page = server_.Url("/page.html");
  const ChildResult run = RunScript({
      "page a " + page,
      "page a " + page,
      "page x " + server_.Url("/page.xml") + " xml",
      "hover x p",
      "hover a img",
      "leave a img",
      "timers",
      "topic something-else",
      "timers",
      "context a none version",
      "remove a",
      "remove a",
  });
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The module registered; the manager made at profile-after-change.
  EXPECT_EQ(Lines(run.out, "category "),
            (std::vector<std::string>{
                "category profile-after-change TesseloManager @vistrama.com/tesselo/manager;1",
                "category JavaScript-global-constructor TesseloContext "
                "@vistrama.com/tesselo/context;1"}));
  EXPECT_EQ(Lines(run.out, "service "),
            std::vector<std::string>{"service @vistrama.com/tesselo/manager;1 0x00000000"});
  // Added twice, registered once (two hover listeners); the XML page not.
  EXPECT_EQ(Lines(run.out, "page "), (std::vector<std::string>{"page a 0x00000000 listeners=2",
                                                               "page a 0x00000000 listeners=2",
                                                               "page x 0x00000000 listeners=0"}));
  EXPECT_EQ(Lines(run.out, "hover x"), std::vector<std::string>{"hover x p"});
  EXPECT_EQ(Lines(run.out, "hover a"), std::vector<std::string>{"hover a img 0x00000000"});
  // Another topic leaves the engine running; quit-application stops its
  // timers (and the run ends clean of leaks: the exit status is 0).
  EXPECT_EQ(Lines(run.out, "timers"), (std::vector<std::string>{"timers armed", "timers armed"}));
  EXPECT_EQ(Lines(run.out, "context a version 0x00000000 ").size(), 1u);
  EXPECT_EQ(Lines(run.out, "remove a"),
            (std::vector<std::string>{"remove a 0x00000000 listeners=0",
                                      "remove a 0x00000000 listeners=0"}));
  EXPECT_EQ(Lines(run.out, "quit "), std::vector<std::string>{"quit timers=0 watches=0"});
  // The user agent is asked once the first page comes, and kept.
  EXPECT_EQ(Lines(run.out, "helper GetUserAgent").size(), 1u);
}

TEST_F(BrowserHostTest, UninstallOpensItsPageDisableNothingAndLaunchesAreCounted) {
  const std::string page = server_.Url("/page.html");
  const ChildResult run = RunScript({
      "page a " + page,
      "select a",
      "launch-selected",
      "launch-selected",
      "disable",
      "uninstall",
      "context a https://www.vistrama.com/ getpref com.vistrama.hovericon.show",
      "context a http://evil.example/ getpref com.vistrama.hovericon.show",
      "context a none getpref com.vistrama.hovericon.show",
      "context a none getobject cookieJar",
      "context a none invoke cookieJar getCookie vistrama.com toolbarLaunchCount",
      "context a none invoke 0 nothing",
  });
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> opened = Lines(run.out, "helper OpenUrl ");
  ASSERT_EQ(opened.size(), 1u) << run.out;
  EXPECT_EQ(opened[0].rfind("helper OpenUrl https://www.vistrama.com/uninstall?v=", 0), 0u);
  EXPECT_NE(opened[0].find("&b=ff5 true true"), std::string::npos) << opened[0];
  // The disable notice opens nothing: the one URL comes after "disable".
  const size_t disable = run.out.find("disable 0x00000000");
  ASSERT_NE(disable, std::string::npos);
  EXPECT_GT(run.out.find("helper OpenUrl"), disable);
  // The test build names no vendor host: no caller is trusted, whatever its
  // URL (the in-process tests name one).
  EXPECT_EQ(Lines(run.out, "context a getpref "),
            (std::vector<std::string>{"context a getpref 0x00000000 \"\"",
                                      "context a getpref 0x00000000 \"\"",
                                      "context a getpref 0x00000000 \"\""}));

  // Page objects reach page script; a page's object answers what the page
  // may see (no vendor cookies here), and a missing method fails.
  EXPECT_EQ(Lines(run.out, "context a getobject "),
            std::vector<std::string>{"context a getobject 0x00000000 object"});
  EXPECT_EQ(Lines(run.out, "context a invoke "),
            (std::vector<std::string>{"context a invoke 0x00000000 void",
                                      "context a invoke 0x80004005 null"}));

  // The toolbar launches were counted for the page's site in the store.
  const ChildResult counted =
      RunChild({VISTRAMA_COOKIE_JAR_READER, StoreFolder(),
                "127.0.0.1:" + std::to_string(server_.port()), "toolbarLaunchCount"});
  EXPECT_EQ(counted.exit_code, 0) << counted.err;
  EXPECT_EQ(counted.out, "2\n");
}

// The older generation's browser on the older library.
TEST_F(BrowserHostTest, LegacyModeRegistersTheModuleAndMakesTheManagerAtAppStartup) {
  const ChildResult run = RunScript({"page a " + server_.Url("/page.html")}, true);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Lines(run.out, "component "),
            (std::vector<std::string>{
                "component TesseloDomciExtension @vistrama.com/tesselo/domci-extension;1",
                "component TesseloManager @vistrama.com/tesselo/manager;1",
                "component TesseloContext @vistrama.com/tesselo/context;1"}));
  EXPECT_EQ(Lines(run.out, "register "), (std::vector<std::string>{"register 0x00000000"}));
  EXPECT_EQ(Lines(run.out, "category "),
            (std::vector<std::string>{
                "category app-startup/TesseloManager=service,@vistrama.com/tesselo/manager;1",
                "category JavaScript DOM class/TesseloContext="
                "@vistrama.com/tesselo/domci-extension;1"}));
  EXPECT_EQ(Lines(run.out, "service "),
            (std::vector<std::string>{"service @vistrama.com/tesselo/manager;1 made"}));
  EXPECT_EQ(Lines(run.out, "domci"),
            (std::vector<std::string>{"domci-data TesseloContext constructor=none prototype=none "
                                      "interfaces=1 flags=200151557 class=true",
                                      "domci TesseloContext 0x00000000 registered=1"}));
  // The manager made at start-up takes pages as in the current build.
  EXPECT_EQ(Lines(run.out, "page "), (std::vector<std::string>{"page a 0x00000000 listeners=2"}));
  EXPECT_EQ(Lines(run.out, "quit "), (std::vector<std::string>{"quit timers=0 watches=0"}));
}

TEST_F(BrowserHostTest, LegacyModeRegistersOnlyTheExactClassName) {
  const ChildResult run =
      RunScript({"domci TesseloContex", "domci TesseloContextX", "domci -", "domci tesselocontext",
                 "domci TesseloContext", "register-without-category-manager"},
                true);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> answers = Lines(run.out, "domci ");
  ASSERT_EQ(answers.size(), 6u) << run.out;
  // answers[0] is the registration at start-up.
  EXPECT_EQ(std::vector<std::string>(answers.begin() + 1, answers.end()),
            (std::vector<std::string>{"domci TesseloContex 0x80004005 registered=0",
                                      "domci TesseloContextX 0x80004005 registered=0",
                                      "domci - 0x80004005 registered=0",
                                      "domci tesselocontext 0x80004005 registered=0",
                                      "domci TesseloContext 0x00000000 registered=1"}));
  // Without a category manager: unexpected, nothing added.
  EXPECT_EQ(Lines(run.out, "register "),
            (std::vector<std::string>{"register 0x00000000", "register 0x8000ffff categories=0"}));
}

// The older generation's contexts bind themselves to the page whose own
// script is on the older stack: browser code or no script leaves them
// unbound. Entry 14 of the older library's table finds the calling page and
// does nothing more, with or without one.
TEST_F(BrowserHostTest, LegacyContextsBindToThePageWhoseScriptCalls) {
  const std::string page = server_.Url("/page.html");
  const ChildResult run = RunScript(
      {"page a " + page, "context a " + page + " invoke 0 get", "context a - invoke 0 get",
       "context a none invoke 0 get", "context a " + page + " version", "entry14 a", "entry14 none",
       "entry14 nopage", "context a " + page + " invoke 0 get"},
      true);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Lines(run.out, "context a invoke "),
            (std::vector<std::string>{
                "context a invoke 0x00000000 void", "context a invoke 0x80004005 null",
                "context a invoke 0x80004005 null", "context a invoke 0x00000000 void"}));
  EXPECT_EQ(Lines(run.out, "entry14 "),
            (std::vector<std::string>{"entry14 a called argument=14",
                                      "entry14 none called argument=14"}));
  EXPECT_EQ(Lines(run.out, "error: "), std::vector<std::string>{"error: no page nopage"});
  // No page script ran, none was evaluated, nothing was left armed.
  EXPECT_TRUE(Lines(run.out, "evaluate ").empty()) << run.out;
  EXPECT_EQ(Lines(run.out, "quit "), std::vector<std::string>{"quit timers=0 watches=0"});
}

// The engine calls a page's function (the page's stub builder, when page
// script first asks for a built-in object): the older library evaluates its
// call script in the page's own script context under the page's principal,
// and the page's script applies the function and hands back its result.
// A context of no page asks for nothing and evaluates nothing.
TEST_F(BrowserHostTest, LegacyModeCallsPageFunctionsUnderThePagesPrincipal) {
  const std::string page = server_.Url("/page.html");
  const ChildResult run = RunScript(
      {"page a " + page, "context a - getobject stats", "context a " + page + " getobject stats",
       "context a " + page + " getobject stats"},
      true);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(
      Lines(run.out, "evaluate "),
      std::vector<std::string>{"evaluate a principal=" + page + " file=vistrama line=1 version=0"});
  EXPECT_EQ(Lines(run.out, "call "), std::vector<std::string>{"call a applied"});
  // Unbound: nothing; bound: the stub the builder made, then the same one
  // without another call.
  EXPECT_EQ(Lines(run.out, "context a getobject "),
            (std::vector<std::string>{"context a getobject 0x00000000 void",
                                      "context a getobject 0x00000000 object",
                                      "context a getobject 0x00000000 object"}));
  EXPECT_EQ(Lines(run.out, "quit "), std::vector<std::string>{"quit timers=0 watches=0"});
}

// Each library names its own generation: the uninstall page's address.
TEST_F(BrowserHostTest, EachLibraryNamesItsOwnGeneration) {
  const struct {
    bool legacy;
    const char* browser;
  } kCases[] = {{false, "&b=ff5 "}, {true, "&b=ff36 "}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.browser);
    const ChildResult run = RunScript({"uninstall"}, c.legacy);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> opened = Lines(run.out, "helper OpenUrl ");
    ASSERT_EQ(opened.size(), 1u) << run.out;
    EXPECT_NE(opened[0].find(c.browser), std::string::npos) << opened[0];
  }
}

// The embedding plug-in finds the engine by this variable: each library
// sets it to its own file when it is loaded, over any value the process had.
TEST_F(BrowserHostTest, LoadingTheLibrarySetsItsPathForTheEmbeddingPlugin) {
  const struct {
    bool legacy;
    const char* library;
  } kLibraries[] = {{false, VISTRAMA_ENGINE_LIBRARY}, {true, VISTRAMA_STUB_LIBRARY}};
  const char* const presets[] = {nullptr, "/stale/libvistrama.so"};
  for (const auto& library : kLibraries) {
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(library.library, resolved), nullptr);
    for (const char* preset : presets) {
      SCOPED_TRACE(std::string(library.library) + " " + (preset != nullptr ? preset : "unset"));
      std::map<std::string, std::string> env;
      if (preset != nullptr) env["VISTRAMA_LIBRARY_PATH"] = preset;
      const ChildResult run = RunScript({"env VISTRAMA_LIBRARY_PATH"}, library.legacy, env);
      ASSERT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(Lines(run.out, "env "),
                std::vector<std::string>{std::string("env VISTRAMA_LIBRARY_PATH ") + resolved});
    }
  }
}

}  // namespace
}  // namespace tesselo
