// The relay end to end: the engine's bridge and relay in this process, the
// helper built with a bare-instance hook started for real beside the test
// plug-in and the interposer, a loopback server for the movies. The
// plug-in's log shows what reached it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/utf.h"
#include "core/foundation/weak_ptr.h"
#include "core/ui/flash_media_cell.h"
#include "host/bridge_receiver_task.h"
#include "host/flashbridge/http_request_mgr.h"
#include "host/flashbridge/plugin_bridge_linux.h"
#include "host/helper_session_fixture.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/main_loop_linux.h"
#include "support/file_lines.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"
#include "ui/fake_toolkit_owner.h"

namespace tesselo {
namespace {

// Plays three movies in turn through the bridge, the relay and a real helper process, and judges
// each from the lines the plug-in wrote to a log file. The test pumps the main loop, which serves
// the relay's requests, while calls that belong to the bridge go through RunOnReceiver and the
// relay's messages are posted to the bridge. Each case has a bridge, relay and owner of its own,
// but the server, the log and the libs folder are shared. A case has to stop its helper and detach
// the relay before the bridge goes, because TearDown then looks for shared objects left behind.
constexpr char kRelayE2eHelper[] = VISTRAMA_TESSELO_HELPER_BARE;

// "/a/b" gives "/a"; a path without a slash comes back whole.
std::string RelayE2eFolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The index times 11 alone would repeat every 256 bytes, so a quotient is added that grows every
// 263: byte 263 is 78, not 77. Blocks 1024 bytes apart thus differ by 3 or 4 in each byte, and a
// lost or swapped block shows.
std::string RelayE2eBody(size_t length) {
  std::string body(length, ' ');
  for (size_t i = 0; i < length; ++i) body[i] = static_cast<char>((i * 11 + i / 263) & 0xff);
  return body;
}

// Takes two digits a byte, so "0aff" gives 10 and 255. An odd last digit is dropped, and std::stoi
// throws on a pair that does not begin as a number.
std::string RelayE2eUnhex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// The URL here is only a filler: the movie actually asked for is the one given to CreateInstance.
class RelayE2eCell : public FlashMediaCell {
 public:
  RelayE2eCell() : FlashMediaCell(u"http://movies.test/m.swf", 64, 48, false) {}
  void SendEvent(const WindowEvent& event) override {}
};

class RelayE2eOwner : public FlashInstanceOwner {
 public:
  void OnInstanceNumbered(int32_t instance_id) override { id = instance_id; }
  void SetFrameBuffer(SharedArray buffer) override { frame = buffer; }
  void DropFrameBuffer() override { frame = SharedArray(); }
  FlashMediaCell* GetCell() override { return &cell; }
  ToolkitOwner* GetToolkitOwner() override { return &controller; }

  // Empty until the bridge numbers the instance, which the test polls for before it creates
  // anything.
  std::optional<int32_t> id;
  SharedArray frame;
  RelayE2eCell cell;
  testing_support::FakeToolkitOwner controller;
  // Declared last so that it is destroyed first, before the fields the owner's methods use.
  WeakPtrFactory<FlashInstanceOwner> weakFactory{this};
};

class HelperRelayEndToEndTest : public testing_support::HelperSessionTest {
 protected:
  void SetUp() override {
    server_ = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request& r) {
      // For "/bytes/40000" the text after the seven-character prefix is the length of the body;
      // other paths get a 404.
      if (r.target.rfind("/bytes/", 0) == 0) {
        return LoopbackHttpServer::Response::Text(200,
                                                  RelayE2eBody(std::stoul(r.target.substr(7))));
      }
      return LoopbackHttpServer::Response::NotFound();
    });
    ASSERT_TRUE(server_->Start());
    logPath_ = temp_.File("plugin.log");
  }
  void TearDown() override {
    server_->Stop();
    // One pass runs what stopping the server left queued, before the base class checks /dev/shm.
    loop_.RunOnce(0.0);
    HelperSessionTest::TearDown();
  }

  // A libs folder: the bare helper as TesseloHelper, the interposer.
  std::string MakeLibsFolder() {
    const std::string folder = temp_.File("libs");
    struct stat info;
    // Later cases of the same test find the folder already made; making it again would fail on the
    // existing names.
    if (stat(folder.c_str(), &info) == 0) return folder;
    EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string libs = RelayE2eFolderOf(kRelayE2eHelper);
    EXPECT_EQ(symlink(kRelayE2eHelper, (folder + "/TesseloHelper").c_str()), 0);
    EXPECT_EQ(
        symlink((libs + "/libtesselohelper.so").c_str(), (folder + "/libtesselohelper.so").c_str()),
        0);
    return folder;
  }

  std::unique_ptr<PluginBridgeLinux> MakeBridge(const std::string& params) {
    PluginBridge::Options options;
    options.registry_path = Utf8ToUtf16(temp_.File("helper_sessions"));
    options.helper_environment = {"VISTRAMA_TESTPLUGIN_LOG=" + logPath_,
                                  "VISTRAMA_BARE_INSTANCE_PARAMS=" + params};
    auto bridge = std::make_unique<PluginBridgeLinux>(options);
    const std::string folder = MakeLibsFolder();
    // The folder is captured by value because the bridge calls this after MakeBridge has returned.
    bridge->SetHost({[folder](const string16& name) { return Utf8ToUtf16(folder + "/") + name; },
                     [] { return string16(u"Agent/1.0"); }});
    return bridge;
  }

  bool RunOnReceiver(PluginBridge* bridge, Task task) {
    return testing_support::RunOnBridgeReceiver(loop_, bridge, std::move(task));
  }

  std::vector<std::string> LogLines() const { return testing_support::FileLines(logPath_); }
  bool LogHas(const std::string& prefix) const {
    return testing_support::FileHasLineStarting(logPath_, prefix);
  }

  MainLoopLinux loop_;
  testing_support::ScopedTempDir temp_;
  HttpRequestCurlFactory factory_;
  // Declared after the factory it points to, so it is destroyed before it.
  HttpRequestFactory::ScopedInstall factoryInstalled_{&factory_};
  std::unique_ptr<LoopbackHttpServer> server_;
  std::string logPath_;
};

TEST_F(HelperRelayEndToEndTest, MovieReachesThePluginThroughTheRelay) {
  struct Case {
    const char* what;
    std::string path;
    std::string params;
    size_t length;
    // The NPAPI reason expected in both closing log lines: 0 for done, 1 for a network error,
    // which is how the 404 must arrive.
    int reason;
  };
  const Case cases[] = {
      {"40000 bytes, 100 a call after 10 not ready", "/bytes/40000", "maxwrite=100;notready=10",
       40000, 0},
      {"no body", "/bytes/0", "", 0, 0},
      {"404", "/missing", "", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one log; without emptying it, the previous case's NPP_DestroyStream would
    // end the wait below at once.
    std::ofstream(logPath_, std::ios::trunc);
    auto bridge = MakeBridge(c.params);
    HttpRequestMgr::Link link;
    PluginBridge* raw = bridge.get();
    link.send = [raw](const HelperMessage& message) {
      // The message is copied into the task, which runs after the reference passed to send may be
      // gone.
      raw->PostTask([raw, message] { raw->SendMessage(message); });
    };
    link.session_text = [raw] { return raw->GetSessionText(); };
    HttpRequestMgr relay(std::move(link));
    bridge->SetHttpRelay(&relay);
    ASSERT_TRUE(bridge->Start());
    const std::string session = bridge->GetSessionText();
    // The bridge chose this session itself, so TearDown has to be told of it.
    UseSession(session);
    RelayE2eOwner owner;
    const WeakPtr<FlashInstanceOwner> weak_owner = owner.weakFactory.GetWeakPtr();
    ASSERT_TRUE(RunOnReceiver(bridge.get(), [&] { bridge->RegisterInstance(weak_owner); }));
    ASSERT_TRUE(
        loop_.RunUntil([&] { return owner.id.has_value(); }, testing_support::kPatienceSeconds));
    const int32_t id = *owner.id;
    ASSERT_TRUE(RunOnReceiver(bridge.get(), [&] {
      EXPECT_TRUE(bridge->CreateInstance(id, "application/x-shockwave-flash", server_->Url(c.path),
                                         8, 8, false));
    }));
    // The stream ended at the plug-in and the relay let its request go
    // (kMsgStreamFinished).
    ASSERT_TRUE(loop_.RunUntil([&] { return LogHas("NPP_DestroyStream"); },
                               testing_support::kPatienceSeconds));
    ASSERT_TRUE(
        loop_.RunUntil([&] { return relay.size() == 0; }, testing_support::kPatienceSeconds));
    // Read while the helper still runs; once it has gone there is no such child and the result is
    // -1.
    const long ticks = testing_support::ChildCpuTicks("TesseloHelper");

    std::string bytes;
    int32_t next = 0;
    bool contiguous = true;
    size_t largest = 0;
    std::string url_notify, destroy;
    for (const std::string& line : LogLines()) {
      if (line.rfind("NPP_Write ", 0) == 0) {
        int32_t offset = 0, len = 0;
        std::sscanf(line.c_str(), "NPP_Write offset=%d len=%d", &offset, &len);
        // Each write must start where the bytes taken so far end: after 100 bytes at offset 0 the
        // next line must say offset=100. A gap or a repeat clears the flag.
        if (offset != next) contiguous = false;
        const std::string taken = RelayE2eUnhex(line.substr(line.find("bytes=") + 6));
        next += static_cast<int32_t>(taken.size());
        largest = std::max(largest, static_cast<size_t>(len));
        bytes += taken;
      }
      if (line.rfind("NPP_URLNotify", 0) == 0) url_notify = line;
      if (line.rfind("NPP_DestroyStream", 0) == 0) destroy = line;
    }
    EXPECT_TRUE(contiguous);
    EXPECT_EQ(bytes, RelayE2eBody(c.length));
    if (c.length > 0) {
      // Only the case with a body sets maxwrite=100, so its 40000 bytes need at least 400 writes.
      EXPECT_LE(largest, 100u);
    }
    EXPECT_EQ(url_notify, "NPP_URLNotify url=" + server_->Url(c.path) +
                              " reason=" + std::to_string(c.reason) + " notify=77");
    // The space after the number keeps reason 1 from matching 10.
    EXPECT_EQ(destroy.rfind("NPP_DestroyStream reason=" + std::to_string(c.reason) + " ", 0), 0u);
    // Not a spin while the plug-in was not ready: well under a second of CPU.
    EXPECT_GE(ticks, 0);
    // The tick rate is ticks per second, so the limit is one second. A missing child's -1 would
    // pass here, hence the check before it.
    EXPECT_LT(ticks, sysconf(_SC_CLK_TCK));
    // Nothing of the response is left shared once it finished.
    for (const std::string& name : testing_support::ShmEntriesOf(session)) {
      EXPECT_EQ(name.find("Http"), std::string::npos) << name;
    }

    ASSERT_TRUE(RunOnReceiver(bridge.get(), [&] { bridge->RequestHelperShutdown(); }));
    ASSERT_TRUE(loop_.RunUntil([&] { return bridge->GetState() == PluginBridge::kStopped; },
                               testing_support::kPatienceSeconds));
    // Detached only once the bridge has stopped, and before it is destroyed, so the bridge never
    // holds a pointer to a relay that has ended.
    bridge->SetHttpRelay(nullptr);
    bridge.reset();
    loop_.RunOnce(0.0);
  }
}

}  // namespace
}  // namespace tesselo
