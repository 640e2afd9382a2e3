// A List reply of 10,000 contacts from its bytes to objects applied in the
// contact manager, against libxml2's xmlReadMemory of the same bytes. The
// measured side does what the engine does with such a reply: the document
// parse and the reading of the objects (the store worker's part), then the
// managers' apply with notices and saves (the main thread's part); the label
// gives the main thread's part of the total.

#include <libxml/parser.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "baseline.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/utf.h"
#include "core/store/contact.h"
#include "core/store/ds_object_db.h"
#include "core/store/ds_object_manager.h"
#include "core/store/ds_object_registry.h"
#include "core/store/ts_server_api.h"
#include "libxml2_baseline.h"
#include "temp_folder.h"

namespace tesselo {
namespace {

constexpr int kContacts = 10000;

// The reply as the account server writes it: one Contact per address-book
// entry, with names, a photo and an e-mail route.
const std::string& Reply() {
  static const std::string* reply = [] {
    auto* text = new std::string(
        "<?xml version=\"1.0\"?>\n<Reply><CorrelationId>1042</CorrelationId><Data><DsObjects>\n");
    for (int i = 1; i <= kContacts; ++i) {
      const std::string n = std::to_string(i);
      *text += "<Contact><Id>" + n + "</Id><Revision>3</Revision><Nickname>friend" + n +
               "</Nickname><Firstname>Ana&#239;s</Firstname><Lastname>Lef&#232;vre " + n +
               "</Lastname><PhotoUrl>http://photos.example.test/u/" + n +
               ".jpg</PhotoUrl><Visible>true</Visible><Route>Email:friend" + n +
               "@mail.example.test</Route></Contact>\n";
    }
    *text += "</DsObjects><Revision>12</Revision></Data></Reply>\n";
    return text;
  }();
  return *reply;
}

// The worker's part: the objects of the reply, made from its bytes.
std::vector<DsObjectPtr> ReadReply(const std::string& bytes) {
  std::vector<DsObjectPtr> objects;
  DomDocumentPtr document = DomDocument::ParseXml(bytes, string16(), 0);
  DomNodePtr root = document ? document->GetDocumentElement() : nullptr;
  DomNodePtr data = root ? FindChildElementByName(root, u"Data") : nullptr;
  TSServerApi::ReadObjects(data, &objects);
  return objects;
}

void ListReplyToManagers(benchmark::State& state) {
  ThreadQueue::Main();
  RegisterDsObjectTypes();
  bench::TempFolder folder("list_reply_bench");
  DsObjectDb db;
  db.OpenInFolder(Utf8ToUtf16(folder.path()));
  db.CreateTables();
  DsObjectManager::set_database(&db);
  ContactManager* contacts = ContactManager::Instance();
  const std::string& bytes = Reply();
  using Clock = std::chrono::steady_clock;
  Clock::duration read_time{}, apply_time{};
  // One untimed pass: the first pays for faulting in the heap.
  ApplyObjectsToManagers(ReadReply(bytes), true, true);
  for (auto _ : state) {
    state.PauseTiming();
    contacts->Clear();
    ThreadQueue::Main()->ProcessPending();
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    std::vector<DsObjectPtr> objects = ReadReply(bytes);
    const Clock::time_point read = Clock::now();
    ApplyObjectsToManagers(std::move(objects), true, true);
    apply_time += Clock::now() - read;
    read_time += read - start;
    if (contacts->byLocalId().size() != kContacts) state.SkipWithError("wrong contact count");
  }
  contacts->Clear();
  ThreadQueue::Main()->ProcessPending();
  DsObjectManager::set_database(nullptr);
  state.SetBytesProcessed(state.iterations() * bytes.size());
  const double share = std::chrono::duration<double>(apply_time).count() /
                       std::chrono::duration<double>(read_time + apply_time).count();
  state.SetLabel("main thread " + std::to_string(static_cast<int>(share * 100 + 0.5)) + "%");
}

void ListReplyWithLibxml2(benchmark::State& state) { ReadWithLibxml2(state, Reply()); }

VISTRAMA_BENCHMARK_WITH_BASELINE("ListReply/10000 contacts to the managers", ListReplyToManagers,
                                 "libxml2", ListReplyWithLibxml2);

}  // namespace
}  // namespace tesselo
