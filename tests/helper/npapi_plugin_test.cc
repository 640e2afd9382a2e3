// The browser side of the hosted plug-in, with the real test plug-in loaded
// into this process: its log shows the plug-in's view of every call.
#include "helper/npapi_plugin.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "helper/testplugin/test_plugin.h"
#include "support/file_lines.h"

namespace tesselo {
namespace {

// The tests that load the plug-in directly all get its path here, so they and the registered type
// work on the same library.
std::string NpapiPluginTestLibrary() { return VISTRAMA_TEST_PLUGIN; }

// A log file of the test's own, named through the plug-in's environment.
class NpapiPluginTest : public ::testing::Test {
 protected:
  // mkstemp writes the chosen name over the six X characters, so path has to be a writable array.
  // Only the name is needed afterwards, so the descriptor is closed at once. The variable has to
  // be set before a test makes the plug-in log anything.
  void SetUp() override {
    char path[] = "/tmp/npapi_plugin_test_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    logPath_ = path;
    setenv(kTestPluginLogVariable, path, 1);
  }
  // The variable goes first, so nothing that runs after this test is pointed at a file that no
  // longer exists.
  void TearDown() override {
    unsetenv(kTestPluginLogVariable);
    unlink(logPath_.c_str());
  }
  // Reads the file afresh on each call, so call it after the last plug-in call whose line matters.
  std::vector<std::string> LogLines() const { return testing_support::FileLines(logPath_); }
  std::string logPath_;
};

// Plug-ins may keep the table's address, so it must not move between calls. The literals 220 and
// 12 are the ones the plug-in logs from NP_Initialize in LoadsTheTestPluginAndKeepsItsEntries; a
// change to the table has to change both tests.
TEST_F(NpapiPluginTest, BrowserTableIsFixedAndFilledOnce) {
  for (int i = 0; i < 3; ++i) {
    const NPNetscapeFuncs* funcs = NPAPIBrowserFuncs();
    EXPECT_EQ(funcs, NPAPIBrowserFuncs());
    EXPECT_EQ(funcs->size, 220);
    EXPECT_EQ(funcs->version, 12);
    // These three entries stay null although the table announces version 12, so a plug-in has to
    // test the pointer before calling. The plug-in's log shows the first of them as
    // asynccall=null.
    EXPECT_EQ(funcs->pluginthreadasynccall, nullptr);
    EXPECT_EQ(funcs->construct, nullptr);
    EXPECT_EQ(funcs->unfocusinstance, nullptr);
    EXPECT_NE(funcs->enumerate, nullptr);
  }
}

TEST_F(NpapiPluginTest, FixedEntriesAnswerWithoutAnInstance) {
  NPNetscapeFuncs* funcs = NPAPIBrowserFuncs();
  EXPECT_STREQ(funcs->uagent(nullptr), kNPAPIDefaultUserAgent);
  EXPECT_EQ(funcs->requestread(nullptr, nullptr), NPERR_GENERIC_ERROR);
  EXPECT_EQ(funcs->memflush(100), 0u);
  // Memory from memalloc goes back through memfree of the same table, never through another
  // allocator.
  void* memory = funcs->memalloc(64);
  ASSERT_NE(memory, nullptr);
  funcs->memfree(memory);
  EXPECT_EQ(funcs->getstringidentifier("x"), nullptr);
  EXPECT_EQ(funcs->createobject(nullptr, nullptr), nullptr);
  NPVariant result{};
  EXPECT_FALSE(funcs->evaluate(nullptr, nullptr, nullptr, &result));

  // A null handle, and one that is no instance of this process.
  NPP_t stranger{nullptr, &result};
  // The stranger's ndata points at an NPVariant, so an entry that took any non-null handle for an
  // instance would read the wrong type. The cast gives both list elements the type NPP, without
  // which the loop's list has no single type.
  for (NPP handle : {static_cast<NPP>(nullptr), &stranger}) {
    SCOPED_TRACE(handle == nullptr ? "null" : "unknown");
    // 7 is neither false nor true, so a refused getvalue that still wrote an answer would show.
    NPBool value = 7;
    EXPECT_EQ(funcs->getvalue(handle, NPNVsupportsCoreGraphicsBool, &value),
              NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(funcs->setvalue(handle, NPPVpluginDrawingModel, nullptr),
              NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(funcs->geturl(handle, "http://a.test/", nullptr), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(funcs->destroystream(handle, nullptr, NPRES_DONE), NPERR_INVALID_INSTANCE_ERROR);
    // write reports a byte count and not an NPError, so its refusal is 0 bytes. uagent has no
    // error value either and falls back to the default text.
    EXPECT_EQ(funcs->write(handle, nullptr, 4, &value), 0);
    EXPECT_STREQ(funcs->uagent(handle), kNPAPIDefaultUserAgent);
  }
}

// The instance is made with a null plug-in, so what is checked here comes from the browser side
// alone.
TEST_F(NpapiPluginTest, InstanceEntriesAnswerAsTheTable) {
  NPAPIInstance instance(nullptr, "http://movies.test/a.swf");
  instance.set_user_agent("Agent/3");
  NPNetscapeFuncs* funcs = NPAPIBrowserFuncs();
  EXPECT_STREQ(funcs->uagent(instance.handle()), "Agent/3");
  NPBool value = 90;
  EXPECT_EQ(funcs->getvalue(instance.handle(), NPNVsupportsCoreGraphicsBool, &value),
            NPERR_NO_ERROR);
  EXPECT_EQ(value, 1);
  // The refused variables must leave value at 90. NPNVWindowNPObject would be answered with a
  // pointer, which is larger than an NPBool, so passing this one-byte value relies on the refusal.
  for (NPNVariable variable :
       {NPNVsupportsCocoaBool, NPNVsupportsCoreAnimationBool, NPNVWindowNPObject}) {
    SCOPED_TRACE(variable);
    value = 90;
    EXPECT_EQ(funcs->getvalue(instance.handle(), variable, &value), NPERR_GENERIC_ERROR);
    EXPECT_EQ(value, 90);
  }
  // The drawing model travels in the pointer argument itself: 4 is the value, not an address to
  // read from.
  EXPECT_EQ(funcs->setvalue(instance.handle(), NPPVpluginDrawingModel, reinterpret_cast<void*>(4)),
            NPERR_NO_ERROR);
  EXPECT_EQ(funcs->setvalue(instance.handle(), NPPVpluginTransparentBool, nullptr),
            NPERR_GENERIC_ERROR);
  // newstream reports success yet leaves made null, so a caller has to check the stream as well as
  // the error code. The write and destroystream calls below accordingly pass a null stream.
  NPStream* made = nullptr;
  EXPECT_EQ(funcs->newstream(instance.handle(), nullptr, "_blank", &made), NPERR_NO_ERROR);
  EXPECT_EQ(made, nullptr);
  char byte = 'x';
  EXPECT_EQ(funcs->write(instance.handle(), nullptr, 1, &byte), 0);
  EXPECT_EQ(funcs->destroystream(instance.handle(), nullptr, NPRES_DONE), NPERR_NO_ERROR);
}

TEST_F(NpapiPluginTest, LoadsTheTestPluginAndKeepsItsEntries) {
  NPAPIPlugin::RegisterMimeType("application/x-npapi-plugin-test", NpapiPluginTestLibrary());
  NPAPIPlugin* plugin = NPAPIPlugin::GetForMimeType("application/x-npapi-plugin-test");
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(NPAPIPlugin::GetForMimeType("application/x-npapi-plugin-test"), plugin);
  // The plug-in loaded for the MIME type is also the one Instance hands out, so both routes share
  // one object.
  EXPECT_EQ(NPAPIPlugin::Instance(true), plugin);
  // The entries have different function types; the casts to void* let one loop check them all.
  for (auto entry :
       {reinterpret_cast<void*>(plugin->npp_new), reinterpret_cast<void*>(plugin->npp_destroy),
        reinterpret_cast<void*>(plugin->npp_newstream),
        reinterpret_cast<void*>(plugin->npp_destroystream),
        reinterpret_cast<void*>(plugin->npp_writeready), reinterpret_cast<void*>(plugin->npp_write),
        reinterpret_cast<void*>(plugin->npp_urlnotify)}) {
    EXPECT_NE(entry, nullptr);
  }
  EXPECT_EQ(NPAPIPlugin::GetForMimeType("application/x-not-registered"), nullptr);

  // A second object on the same library sees the tables as a plug-in does.
  NPAPIPluginLinux again;
  // Initialize runs NP_Initialize and then NP_GetEntryPoints even though the library may already
  // be loaded, adding two log lines. The log may thus hold two or four lines, and the checks count
  // from the end.
  ASSERT_TRUE(again.Initialize(NpapiPluginTestLibrary()));
  // (The first load, when this test is the process's first, logged the same
  // two lines before.)
  const std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "NP_Initialize size=220 version=12 asynccall=null");
  EXPECT_EQ(lines.back(), "NP_GetEntryPoints size=68");
}

TEST_F(NpapiPluginTest, LibraryWithoutEntryPointsIsNoPlugin) {
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"no such file", "/nonexistent/libnpnothing.so"},
      {"a library without the entry points", VISTRAMA_HELPER_WINDOW_LIBRARY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each case, so the null npp_new below is the result of this Initialize and
    // not of an earlier one.
    NPAPIPluginLinux plugin;
    EXPECT_FALSE(plugin.Initialize(c.path));
    EXPECT_EQ(plugin.npp_new, nullptr);
    // Registered, it gives no plug-in, and a later request tries again.
    NPAPIPlugin::RegisterMimeType("application/x-npapi-plugin-broken", c.path);
    EXPECT_EQ(NPAPIPlugin::GetForMimeType("application/x-npapi-plugin-broken"), nullptr);
    EXPECT_EQ(NPAPIPlugin::GetForMimeType("application/x-npapi-plugin-broken"), nullptr);
  }
}

TEST_F(NpapiPluginTest, CreateInstanceHandsParametersSortedByName) {
  NPAPIPluginLinux plugin;
  ASSERT_TRUE(plugin.Initialize(NpapiPluginTestLibrary()));
  // The names are listed in reverse order on purpose for the check: std::map sorts them, so the
  // plug-in receives flashvars, height, play, width, wmode.
  const std::map<std::string, std::string> params = {{"wmode", "opaque"},
                                                     {"width", "640"},
                                                     {"play", "true"},
                                                     {"height", "480"},
                                                     {"flashvars", "a=1&b=2"}};
  std::unique_ptr<NPAPIInstance> instance =
      plugin.CreateInstance(kHostedPluginMimeType, "http://movies.test/a.swf", params);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->movie_url(), "http://movies.test/a.swf");
  // Destroying the instance calls NPP_Destroy, so it has to happen before the log is read for that
  // to be the last line.
  instance.reset();
  std::vector<std::string> lines = LogLines();
  // Two lines from Initialize, one for NPP_New and five for the parameters make 8, so the indexes
  // 2 to 7 below exist.
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[2], "NPP_New mime=application/x-shockwave-flash mode=1 argc=5");
  EXPECT_EQ(lines[3], "param flashvars=a=1&b=2");
  EXPECT_EQ(lines[4], "param height=480");
  EXPECT_EQ(lines[5], "param play=true");
  EXPECT_EQ(lines[6], "param width=640");
  EXPECT_EQ(lines[7], "param wmode=opaque");
  // What the plug-in saw of the browser from inside NPP_New.
  const std::vector<std::string> asked(lines.begin() + 8, lines.end() - 1);
  // Seven lines remain once the first eight and the closing NPP_Destroy are cut off. In the
  // getvalue lines the error code stands before the slash and the value after it: 0/1 is an answer
  // of true, 1/90 a refusal that left the value alone.
  const std::vector<std::string> expected = {
      "browser uagent=",           std::string("browser uagentnull=") + kNPAPIDefaultUserAgent,
      "browser requestread=1",     "browser getvalue2001=0/1",
      "browser getvalue3001=1/90", "browser setvalue1000=0",
      "browser setvalue3=1",
  };
  EXPECT_EQ(asked, expected);
  EXPECT_EQ(lines.back(), "NPP_Destroy");
}

// The failnew parameter makes NPP_New fail after it has logged its parameters. CreateInstance then
// has to return null, and the log must end there, with no browser line and no NPP_Destroy.
TEST_F(NpapiPluginTest, FailedNewLeavesNoInstance) {
  NPAPIPluginLinux plugin;
  ASSERT_TRUE(plugin.Initialize(NpapiPluginTestLibrary()));
  EXPECT_EQ(
      plugin.CreateInstance(kHostedPluginMimeType, "http://movies.test/a.swf", {{"failnew", "1"}}),
      nullptr);
  const std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  // Deleted without NPP_Destroy: the plug-in never made it.
  EXPECT_EQ(lines.back(), "param failnew=1");
}

}  // namespace
}  // namespace tesselo
