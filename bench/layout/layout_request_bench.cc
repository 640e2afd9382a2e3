// A create request for an item (parameters resolved on the main thread, the
// item parsed, transformed and its window parsed into a layout on the pool,
// the result handed back through the main loop) against libxslt applying
// the same style sheet, compiled once, to the same item text. The style
// sheet is loaded by a first request before timing starts. A second pair
// runs the request's own steps on one thread, without the hand-overs between
// the main loop and the pool: the rest of the first ratio is those hand-overs.
// A third pair times the hand-overs alone, the same two a request makes with
// no work in them, against the same libxslt figure, and a fourth the same two
// wakes between bare threads.

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "baseline.h"
#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/http_request.h"
#include "core/foundation/property_group.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/text_break_locator.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/utf.h"
#include "core/foundation/worker_pool.h"
#include "core/foundation/xsl_transform.h"
#include "core/layout/create_layout_request.h"
#include "core/layout/layout_parser.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/main_loop_linux.h"
#include "platform/linux/text_break_locator_icu.h"
#include "temp_folder.h"

namespace vistrama_layout {
namespace {

constexpr int kMedia = 12;

// A caption layout: thumbnail, title, a row per media entry and the
// description, with two parameters from the item and the system properties.
const char kSheet[] =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'"
    " xmlns:xul='http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul'"
    " xmlns:vs='http://schemas.vistrama.com/layout/2008'"
    " xmlns:media='http://search.yahoo.com/mrss/' exclude-result-prefixes='media'>"
    "<xsl:param name='vs:com.vistrama.favorite'/><xsl:param name='vs:sys.accent'/>"
    "<xsl:template match='/item'><xul:window><xul:vbox id='cell' style='padding:4px'>"
    "<xul:image id='thumb' src='{media:thumbnail/@url}'/>"
    "<xul:description id='title' style='color:{$vs:sys.accent}'>"
    "<xsl:if test=\"$vs:com.vistrama.favorite = 'true'\">* </xsl:if>"
    "<xsl:value-of select='normalize-space(title)'/></xul:description>"
    "<xsl:for-each select='media:group/media:content'><xul:hbox id='media-{position()}'>"
    "<xul:image id='m-{position()}' src='{@url}' style='width:{@width}px;height:{@height}px'/>"
    "<xul:box flex='1'/></xul:hbox></xsl:for-each>"
    "<xsl:if test=\"@vs:state = 'selected'\"><xul:description id='caption'>"
    "<xsl:value-of select='normalize-space(description)'/></xul:description></xsl:if>"
    "</xul:vbox></xul:window></xsl:template></xsl:stylesheet>";

std::string ItemText() {
  std::string text =
      "<item xmlns:media='http://search.yahoo.com/mrss/'><title>A walk along the river, "
      "late in the afternoon</title><description>";
  for (int i = 0; i < 20; ++i) text += "Light on the water and the bridges further down. ";
  text +=
      "</description><link>http://photos.example.test/walk</link>"
      "<media:thumbnail url='http://photos.example.test/walk/t.jpg' width='160' height='120'/>"
      "<media:group>";
  for (int i = 0; i < kMedia; ++i) {
    const std::string n = std::to_string(i);
    text += "<media:content url='http://photos.example.test/walk/" + n +
            ".jpg' width='64' height='48' type='image/jpeg'/>";
  }
  return text + "</media:group></item>";
}

class Listener : public LayoutRequest::Listener {
 public:
  void OnLayoutRequestComplete(LayoutRequest* request) override {
    auto* create = static_cast<CreateLayoutRequest*>(request);
    found_ = create->layouts().count(tesselo::string16()) == 1;
    done_ = true;
  }
  bool done_ = false;
  bool found_ = false;
};

void CreateRequest(benchmark::State& state) {
  tesselo::bench::TempFolder folder("layout-request-bench");
  std::ofstream(folder.path() + "/bench.xslt") << kSheet;
  tesselo::SetResourceFolder(tesselo::Utf8ToUtf16(folder.path()));
  tesselo::MainLoopLinux loop;
  tesselo::HttpRequestCurlFactory factory;
  tesselo::HttpRequestFactory::ScopedInstall install_factory(&factory);
  tesselo::TextBreakLocatorIcu icu;
  tesselo::TextBreakLocator::ScopedInstall install_icu(&icu);
  tesselo::EngineGlobals* globals = tesselo::EngineGlobals::Instance();
  if (!globals->systemProperties) {
    globals->systemProperties = std::make_unique<tesselo::InMemoryPropertyGroup>();
  }
  globals->systemProperties->Set(u"sys.accent", u"#ffcc00",
                                 tesselo::PropertyGroup::kChangeExternal);

  auto feed = std::make_shared<tesselo::ContentFeed>(tesselo::kContentSourceRss,
                                                     u"http://photos.example.test/feed.xml");
  feed->Initialize();
  auto item = std::make_shared<tesselo::ContentItem>(feed);
  item->mediaRssXml_ = tesselo::Utf8ToUtf16(ItemText());
  item->stylesheetUrl_ = u"resource:/bench.xslt";
  item->Set(u"com.vistrama.favorite", u"true", tesselo::PropertyGroup::kChangeExternal);

  auto run_one = [&] {
    Listener listener;
    auto* request = new CreateLayoutRequest;
    request->set_listener(&listener);
    request->Start(item, 4, false);
    loop.RunUntil([&] { return listener.done_; }, 20.0);
    request->Release();
    return listener.found_;
  };
  if (!run_one()) {  // loads and compiles the sheet
    state.SkipWithError("no layout");
    return;
  }
  for (auto _ : state) {
    if (!run_one()) state.SkipWithError("no layout");
  }
  tesselo::SetResourceFolder(tesselo::string16());
}

void ApplyWithLibxslt(benchmark::State& state) {
  const std::string item = ItemText();
  xmlDocPtr sheet_doc = xmlReadMemory(kSheet, sizeof(kSheet) - 1, nullptr, nullptr, 0);
  xsltStylesheetPtr sheet = sheet_doc ? xsltParseStylesheetDoc(sheet_doc) : nullptr;
  if (!sheet) {
    state.SkipWithError("the sheet does not compile");
    return;
  }
  const char* params[] = {"com.vistrama.favorite", "'true'", "sys.accent", "'#ffcc00'", nullptr};
  for (auto _ : state) {
    xmlDocPtr input = xmlReadMemory(item.data(), static_cast<int>(item.size()), nullptr, nullptr,
                                    XML_PARSE_NONET);
    xmlSetNsProp(xmlDocGetRootElement(input),
                 xmlNewNs(xmlDocGetRootElement(input),
                          BAD_CAST "http://schemas.vistrama.com/layout/2008", BAD_CAST "vs"),
                 BAD_CAST "state", BAD_CAST "selected");
    xmlDocPtr output = xsltApplyStylesheet(sheet, input, params);
    if (!output || !xmlDocGetRootElement(output)) state.SkipWithError("no output");
    benchmark::DoNotOptimize(output);
    xmlFreeDoc(output);
    xmlFreeDoc(input);
  }
  xsltFreeStylesheet(sheet);
}

VISTRAMA_BENCHMARK_WITH_BASELINE("CreateLayoutRequest/item with 12 media entries", CreateRequest,
                                 "libxslt", ApplyWithLibxslt);

}  // namespace
}  // namespace vistrama_layout

namespace vistrama_layout {
namespace {

// The request's own work without the thread hand-overs: the item parsed, its
// state set, transformed and the window parsed, all on this thread.
void RequestStepsOnOneThread(benchmark::State& state) {
  tesselo::TextBreakLocatorIcu icu;
  tesselo::TextBreakLocator::ScopedInstall install_icu(&icu);
  std::unique_ptr<tesselo::XslTransform> transform =
      tesselo::XslTransform::Create(tesselo::DomDocument::ParseXml(kSheet, u"", 0));
  const tesselo::string16 item = tesselo::Utf8ToUtf16(ItemText());
  const tesselo::XslParameters parameters = {{u"com.vistrama.favorite", u"true"},
                                             {u"sys.accent", u"#ffcc00"}};
  for (auto _ : state) {
    tesselo::DomDocumentPtr input = ParseItemText(item, u"http://photos.example.test/");
    input->GetDocumentElement()->SetAttributeNS(tesselo::kLayoutNamespaceUri, u"vs:state",
                                                u"selected");
    tesselo::DomDocumentPtr output = transform->Transform(input, parameters);
    std::shared_ptr<VsLayout> layout =
        output ? ParseLayout(output->GetDocumentElement(), u"http://photos.example.test/", u"")
               : nullptr;
    if (!layout) state.SkipWithError("no layout");
    benchmark::DoNotOptimize(layout.get());
  }
}

VISTRAMA_BENCHMARK_WITH_BASELINE("CreateLayoutRequest steps on one thread", RequestStepsOnOneThread,
                                 "libxslt", ApplyWithLibxslt);

}  // namespace
}  // namespace vistrama_layout

namespace vistrama_layout {
namespace {

// A request's hand-overs with nothing done in them: from the main thread to
// the pool (the transform; the sheet is already loaded, so Start posts it
// at once) and back to the main queue (the completion).
void HandOversAlone(benchmark::State& state) {
  tesselo::MainLoopLinux loop;
  for (auto _ : state) {
    bool done = false;
    tesselo::GetXsltWorkerPool()->Post(
        [&done] { tesselo::ThreadQueue::Main()->Post([&done] { done = true; }); });
    loop.RunUntil([&done] { return done; }, 20.0);
  }
}

VISTRAMA_BENCHMARK_WITH_BASELINE("CreateLayoutRequest hand-overs alone", HandOversAlone, "libxslt",
                                 ApplyWithLibxslt);

// The floor under the hand-overs: the same two wakes with nothing of the
// engine, a waiting thread woken through a condition variable and the
// answer back through an eventfd the calling thread polls, as the pool and
// the main loop do. What this costs is the system's (and a virtual
// machine's) price for waking an idle thread.
void BareThreadRoundTrip(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable wake;
  bool asked = false;
  bool quit = false;
  const int answer = eventfd(0, EFD_CLOEXEC);
  std::thread worker([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return asked || quit; });
      if (quit) return;
      asked = false;
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t written = write(answer, &one, sizeof(one));
    }
  });
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      asked = true;
    }
    wake.notify_one();
    pollfd fd{answer, POLLIN, 0};
    ppoll(&fd, 1, nullptr, nullptr);
    uint64_t count;
    [[maybe_unused]] ssize_t got = read(answer, &count, sizeof(count));
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    quit = true;
  }
  wake.notify_one();
  worker.join();
  close(answer);
}

VISTRAMA_BENCHMARK_WITH_BASELINE("CreateLayoutRequest bare thread round trip", BareThreadRoundTrip,
                                 "libxslt", ApplyWithLibxslt);

}  // namespace
}  // namespace vistrama_layout
