// What the layout request tests share: the real main loop, HTTP requests over
// curl (recorded, so a test can tell what was read), a loopback server that
// serves style sheets and the remote default sheet, a resource folder of
// their own, and listeners that record what a request handed over.
#ifndef VISTRAMA_TESTS_LAYOUT_LAYOUT_REQUEST_FIXTURE_H_
#define VISTRAMA_TESTS_LAYOUT_LAYOUT_REQUEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/http_request.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/foundation/xslt_loader.h"
#include "core/layout/create_layout_request.h"
#include "core/layout/layout_context.h"
#include "core/layout/node.h"
#include "core/layout/render_layout_request.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/main_loop_linux.h"
#include "platform/linux/text_break_locator_icu.h"
#include "support/loopback_http_server.h"
#include "support/patience.h"
#include "support/temp_dir.h"
#include "support/test_preferences.h"

namespace vistrama_layout {

using tesselo::ContentFeed;
using tesselo::ContentFeedPtr;
using tesselo::ContentItem;
using tesselo::ContentItemPtr;
using tesselo::string16;

inline std::string U8(const string16& text) { return tesselo::Utf16ToUtf8(text); }
inline string16 U16(const std::string& text) { return tesselo::Utf8ToUtf16(text); }

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A style sheet declaring the layout namespace as vs, XUL as xul and XHTML
// as h; `top` goes at the top level (parameters, templates), `body` is the
// template of the root.
inline std::string Sheet(const std::string& body, const std::string& top = "") {
  return "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
         "xmlns:xul='http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul' "
         "xmlns:h='http://www.w3.org/1999/xhtml' "
         "xmlns:vs='http://schemas.vistrama.com/layout/2008'>" +
         top + "<xsl:template match='/'>" + body + "</xsl:template></xsl:stylesheet>";
}

// A window (without id when `id` is empty) holding one box of `root_id`.
inline std::string Window(const std::string& id, const std::string& root_id) {
  return "<xul:window" + (id.empty() ? std::string() : " id='" + id + "'") + "><xul:box id='" +
         root_id + "'/></xul:window>";
}

inline std::string LayoutSet(const std::string& inner) {
  return "<vs:layoutSet>" + inner + "</vs:layoutSet>";
}

// Every id of the layout's nodes, depth first.
inline void CollectIds(const Node* node, std::vector<std::string>* ids) {
  if (!node) return;
  if (!node->id_.empty()) ids->push_back(node->id_);
  for (const Node* child : node->children_) CollectIds(child, ids);
}
inline std::vector<std::string> IdsOf(const std::shared_ptr<VsLayout>& layout) {
  std::vector<std::string> ids;
  if (layout) CollectIds(layout->root, &ids);
  return ids;
}
inline const Node* FindNode(const Node* node, const std::string& id) {
  if (!node) return nullptr;
  if (node->id_ == id) return node;
  for (const Node* child : node->children_) {
    if (const Node* found = FindNode(child, id)) return found;
  }
  return nullptr;
}

// Records each request made through curl, then makes it.
class RecordingCurlFactory : public tesselo::HttpRequestFactory {
 public:
  tesselo::HttpRequest* Create(const string16& method, const string16& url) override {
    std::lock_guard<std::mutex> lock(mutex_);
    urls_.push_back(U8(url));
    return tesselo::HttpRequestCurl::Create(method, url);
  }
  std::vector<std::string> urls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return urls_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> urls_;
};

// Requests that say when they are deleted.
class TrackedCreateRequest : public CreateLayoutRequest {
 public:
  explicit TrackedCreateRequest(bool* deleted) : deleted_(deleted) {}

 protected:
  ~TrackedCreateRequest() override { *deleted_ = true; }

 private:
  bool* deleted_;
};

class TrackedRenderRequest : public RenderLayoutRequest {
 public:
  explicit TrackedRenderRequest(bool* deleted) : deleted_(deleted) {}

 protected:
  ~TrackedRenderRequest() override { *deleted_ = true; }

 private:
  bool* deleted_;
};

// Takes what a request hands over; may release the request inside the call.
class RecordingListener : public LayoutRequest::Listener {
 public:
  void OnLayoutRequestComplete(LayoutRequest* request) override {
    ++calls_;
    if (auto* create = dynamic_cast<CreateLayoutRequest*>(request)) {
      layouts_ = create->layouts();
      usedParameters_ = create->used_parameters();
    }
    if (auto* render = dynamic_cast<RenderLayoutRequest*>(request)) {
      context_ = render->TakeContext();
      size_ = render->size();
    }
    if (releaseInside_) request->Release();
  }

  // The main layout's node ids, or those of the layout of `id`.
  std::vector<std::string> Ids(const std::string& id = "") const {
    auto found = layouts_.find(U16(id));
    return found == layouts_.end() ? std::vector<std::string>{"(none)"} : IdsOf(found->second);
  }
  // Each layout's id to its root's id.
  std::map<std::string, std::string> RootIds() const {
    std::map<std::string, std::string> roots;
    for (const auto& [key, layout] : layouts_) {
      const std::vector<std::string> ids = IdsOf(layout);
      roots[U8(key)] = ids.empty() ? "" : ids.front();
    }
    return roots;
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& [key, layout] : layouts_) keys.push_back(U8(key));
    return keys;
  }

  int calls_ = 0;
  bool releaseInside_ = false;
  CreateLayoutRequest::LayoutMap layouts_;
  std::vector<string16> usedParameters_;
  std::unique_ptr<LayoutContext> context_;
  tesselo::TSSize size_;
};

class LayoutRequestTest : public ::testing::Test {
 protected:
  using Request = tesselo::LoopbackHttpServer::Request;
  using Response = tesselo::LoopbackHttpServer::Response;

  void SetUp() override {
    ASSERT_TRUE(resources_.ok());
    server_ = std::make_unique<tesselo::LoopbackHttpServer>(
        [this](const Request& request) { return Serve(request); });
    ASSERT_TRUE(server_->Start());
    tesselo::SetTrustedHostsForTesting({u"vendor.test"}, {u"127.0.0.1"});
    tesselo::SetResourceFolder(U16(resources_.path()));
    SetDefaultStyleSheetUrlForTesting(U16(ServerUrl("/layout/default.xslt")));
    tesselo::XsltLoader::ForgetAllForTesting();
    WriteResource("default.xslt", ReadWholeFile(VISTRAMA_SOURCE_RESOURCE_DIR "/default.xslt"));
    tesselo::EngineGlobals* globals = tesselo::EngineGlobals::Instance();
    savedSystemProperties_ = std::move(globals->systemProperties);
    globals->systemProperties = std::make_unique<tesselo::InMemoryPropertyGroup>();
    preferences_ = tesselo::testing_support::TestPreferenceGroup();
  }

  void TearDown() override {
    for (const string16& key : preferenceKeys_) tesselo::testing_support::RemovePreference(key);
    tesselo::EngineGlobals::Instance()->systemProperties = std::move(savedSystemProperties_);
    tesselo::XsltLoader::ForgetAllForTesting();
    SetDefaultStyleSheetUrlForTesting(string16());
    tesselo::SetResourceFolder(string16());
    tesselo::ResetTrustedHostsForTesting();
    server_.reset();
  }

  std::string ServerUrl(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
  }
  void ServeSheet(const std::string& path, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    served_[path] = text;
  }
  int Hits(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return hits_[path];
  }
  // Writes a file into the resource folder and gives its path.
  std::string WriteResource(const std::string& name, const std::string& text) {
    const std::string path = resources_.path() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = files_.path() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  void SetPreference(const string16& key, const string16& value) {
    preferenceKeys_.push_back(key);
    tesselo::testing_support::SetPreference(key, value);
  }
  void SetSystemProperty(const string16& key, const string16& value) {
    tesselo::EngineGlobals::Instance()->systemProperties->Set(
        key, value, tesselo::PropertyGroup::kChangeExternal);
  }

  // An initialized feed of that kind and an item of it.
  ContentFeedPtr MakeFeed(tesselo::ContentSources source = tesselo::kContentSourceRss) {
    auto feed = std::make_shared<ContentFeed>(source, u"http://feeds.example.test/feed.xml");
    feed->Initialize();
    return feed;
  }
  ContentItemPtr MakeItem(const ContentFeedPtr& feed, const std::string& xml,
                          const std::string& sheet_url) {
    auto item = std::make_shared<ContentItem>(feed);
    item->mediaRssXml_ = U16(xml);
    item->stylesheetUrl_ = U16(sheet_url);
    item->pageUrl_ = u"http://feeds.example.test/feed.xml";
    return item;
  }

  // Starts a create request and runs the loop until it completes; the
  // listener releases it afterwards. Fails the test when it never completes
  // or is not freed.
  void RunCreate(const ContentItemPtr& item, int state, bool chrome, RecordingListener* listener) {
    bool deleted = false;
    auto* request = new TrackedCreateRequest(&deleted);
    request->set_listener(listener);
    request->Start(item, state, chrome);
    ASSERT_TRUE(loop_.RunUntil([&] { return listener->calls_ > 0; },
                               tesselo::testing_support::kPatienceSeconds));
    request->Release();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(1, listener->calls_);
  }

  // The default sheet's layout of an item of `xml` in `state`, as `listener`
  // recorded it; null (the failure reported) when it recorded none.
  std::shared_ptr<VsLayout> DefaultSheetLayout(const std::string& xml, int state,
                                               RecordingListener* listener) {
    RunCreate(MakeItem(MakeFeed(), xml, "resource:/default.xslt"), state, false, listener);
    const auto found = listener->layouts_.find(string16());
    if (found == listener->layouts_.end()) {
      ADD_FAILURE() << "no layout recorded";
      return nullptr;
    }
    return found->second;
  }

  // Measures `layout` in `available` with the given image sizes (by node id).
  void RunRender(const std::shared_ptr<VsLayout>& layout, const tesselo::TSSize& available,
                 const std::map<std::string, tesselo::TSSize>& images,
                 RecordingListener* listener) {
    bool deleted = false;
    auto* request = new TrackedRenderRequest(&deleted);
    request->set_listener(listener);
    request->set_layout(layout);
    request->set_available_size(available);
    for (const auto& [id, size] : images) {
      const Node* node = FindNode(layout->root, id);
      ASSERT_TRUE(node) << id;
      request->SetImageSize(node, size);
    }
    request->Start();
    ASSERT_TRUE(loop_.RunUntil([&] { return listener->calls_ > 0; },
                               tesselo::testing_support::kPatienceSeconds));
    request->Release();
    EXPECT_TRUE(deleted);
  }

  tesselo::MainLoopLinux loop_;
  tesselo::TextBreakLocatorIcu icu_;
  tesselo::TextBreakLocator::ScopedInstall icuInstalled_{&icu_};
  RecordingCurlFactory factory_;
  tesselo::HttpRequestFactory::ScopedInstall factoryInstalled_{&factory_};
  tesselo::testing_support::ScopedTempDir resources_{"layout-request-resources"};
  tesselo::testing_support::ScopedTempDir files_{"layout-request-files"};
  std::unique_ptr<tesselo::LoopbackHttpServer> server_;
  tesselo::StoredPropertyGroup* preferences_ = nullptr;

 private:
  Response Serve(const Request& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++hits_[request.target];
    auto found = served_.find(request.target);
    if (found == served_.end()) return Response::NotFound();
    Response response = Response::Text(200, found->second);
    response.headers = {{"Content-Type", "text/xml"}};
    return response;
  }

  std::mutex mutex_;
  std::map<std::string, std::string> served_;
  std::map<std::string, int> hits_;
  std::unique_ptr<tesselo::PropertyGroup> savedSystemProperties_;
  std::vector<string16> preferenceKeys_;
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_TESTS_LAYOUT_LAYOUT_REQUEST_FIXTURE_H_
