// DsObjectDb::Save of 10,000 attachments and the batch's closing marker,
// against the same deletes and inserts done with raw prepared SQLite
// statements in one transaction, on a file opened the same way, in the same
// folder and the same run.

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "baseline.h"
#include "core/feeds/content_item.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/utf.h"
#include "core/foundation/worker_pool.h"
#include "core/store/archive.h"
#include "core/store/attachment.h"
#include "core/store/ds_object_db.h"
#include "core/store/ds_object_manager.h"
#include "temp_folder.h"

namespace tesselo {
namespace {

// Times storing the same 10,000 objects by three routes: directly through DsObjectDb, through the
// managers and the store worker, and through hand-written SQLite calls as the baseline. The
// objects are built once and shared, and the baseline's rows are derived from them by the same
// archiving step, so the routes work on matching data. Each benchmark opens its own database in
// its own temporary folder and keeps it for all its iterations, so from the second iteration on a
// save replaces rows instead of filling an empty table.
constexpr int kObjects = 10000;

using bench::TempFolder;

// Attachments as a favourites list would hold them.
const std::vector<DsObjectPtr>& Attachments() {
  // Built on the first call and kept for the whole process, so callers fetch it before their timed
  // loop to keep construction out of the figures.
  static const std::vector<DsObjectPtr> objects = [] {
    std::vector<DsObjectPtr> list;
    for (int i = 1; i <= kObjects; ++i) {
      // The empty weak_ptr leaves the item without an owning feed.
      auto item = std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>());
      const std::string n = std::to_string(i);
      item->title_ = Utf8ToUtf16("Holiday picture number " + n);
      item->description_ = Utf8ToUtf16("A caf\xC3\xA9 by the sea, seen from the hill, #" + n);
      item->guid_ = Utf8ToUtf16("urn:photo:" + n);
      item->link_ = Utf8ToUtf16("http://photos.example.test/p/" + n);
      auto attachment = std::make_shared<Attachment>(item);
      // Ids run from 1 and are never 0; BM_RawSave relies on this when it starts with 0 as "no
      // object yet".
      attachment->set_id(static_cast<uint64_t>(i));
      attachment->set_revision(7);
      list.push_back(attachment);
    }
    return list;
  }();
  return objects;
}

// One inserted row: a single tagged value of one object. An object with several text values yields
// several of these, side by side in the list.
struct RawRow {
  int64_t id;
  std::string tag, value;
};

// The rows DsObjectDb writes for the attachments, in UTF-8, made once.
const std::vector<RawRow>& Rows() {
  static const std::vector<RawRow> rows = [] {
    std::vector<RawRow> list;
    for (const DsObjectPtr& object : Attachments()) {
      Archive archive(true);
      StoreToArchive(*object, archive);
      for (const auto& [tag, value] : archive.values()) {
        // Only text values other than LocalId become rows, so the row count depends on what each
        // object archives.
        if (!value.isText || tag == u"LocalId") continue;
        list.push_back(
            {static_cast<int64_t>(object->id()), Utf16ToUtf8(tag), Utf16ToUtf8(value.text)});
      }
    }
    return list;
  }();
  return rows;
}

// Every iteration saves all the objects, then passes null as the batch's closing marker, inside
// the timed part. The folder is declared before the database, so the database is destroyed first
// and its file is not deleted from under it.
void BM_DsObjectDbSave(benchmark::State& state) {
  ConfigSettings::Instance()->Set(DsObjectDb::kSettingsSection, u"DsObjects", u"true");
  TempFolder folder("dsobject_bench");
  DsObjectDb db;
  db.OpenInFolder(Utf8ToUtf16(folder.path()));
  db.CreateTables();
  if (!db.IsOpen()) return state.SkipWithError("open");
  const auto& objects = Attachments();
  for (auto _ : state) {
    for (const DsObjectPtr& object : objects) db.Save(object);
    db.Save(nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
  ConfigSettings::Instance()->Remove(DsObjectDb::kSettingsSection, u"DsObjects");
}

void BM_RawSave(benchmark::State& state) {
  TempFolder folder("dsobject_bench");
  const std::string path = folder.path() + "/raw.db";
  // The file is created here, readable by its owner only, because the open below omits
  // SQLITE_OPEN_CREATE and would fail on a missing file.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_exec(db,
               "CREATE TABLE DsObjects (Id integer PRIMARY KEY AUTOINCREMENT, DsObjectId integer "
               "NOT NULL, DsObjectType text (16) NOT NULL, Tag text (32) NOT NULL, Val text NOT "
               "NULL); CREATE INDEX DsObjectId ON DsObjects (DsObjectId)",
               nullptr, nullptr, nullptr);
  // Fetched before the loop, so archiving and the UTF-8 conversion are not charged to the
  // baseline.
  const auto& rows = Rows();
  const std::string type = "Attachment";
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "DELETE FROM DsObjects WHERE DsObjectId = ?1 AND DsObjectType = ?2", -1,
                       &remove, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO DsObjects (DsObjectId, DsObjectType, Tag, Val) VALUES (?1, "
                       "?2, ?3, ?4)",
                       -1, &insert, nullptr);
    int64_t last = 0;
    for (const RawRow& row : rows) {
      // Deletes once per object, at its first row: for ids 1, 1, 1, 2, 2 it runs at the first and
      // fourth rows. This needs an object's rows to be adjacent; were they scattered, a later
      // delete would remove rows just inserted.
      if (row.id != last) {
        sqlite3_bind_int64(remove, 1, row.id);
        sqlite3_bind_text(remove, 2, type.data(), static_cast<int>(type.size()), SQLITE_STATIC);
        sqlite3_step(remove);
        sqlite3_reset(remove);
        last = row.id;
      }
      sqlite3_bind_int64(insert, 1, row.id);
      sqlite3_bind_text(insert, 2, type.data(), static_cast<int>(type.size()), SQLITE_STATIC);
      // SQLITE_STATIC makes SQLite use the buffer without copying, which holds because the rows
      // outlive every step.
      sqlite3_bind_text(insert, 3, row.tag.data(), static_cast<int>(row.tag.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 4, row.value.data(), static_cast<int>(row.value.size()),
                        SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) return state.SkipWithError("insert");
      // A stepped statement must be reset before new values can be bound to it.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(remove);
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      return state.SkipWithError("commit");
  }
  sqlite3_close(db);
  // Counts objects, not rows, so the rate compares directly with the other benchmarks.
  state.SetItemsProcessed(state.iterations() * kObjects);
}

// The managers' path: the batch applied on this (the main) thread, copies
// posted to the store worker, timed until the worker has committed.
void BM_ApplyObjectsToManagers(benchmark::State& state) {
  ConfigSettings::Instance()->Set(DsObjectDb::kSettingsSection, u"DsObjects", u"true");
  ThreadQueue::Main();
  TempFolder folder("dsobject_bench");
  DsObjectDb db;
  db.OpenInFolder(Utf8ToUtf16(folder.path()));
  db.CreateTables();
  if (!db.IsOpen()) return state.SkipWithError("open");
  DsObjectManager::set_database(&db);
  const auto& objects = Attachments();
  for (auto _ : state) {
    std::promise<void> committed;
    ApplyObjectsToManagers(objects, false, true);
    // An empty task queued behind the saves: when it runs, the worker has got past them, and the
    // wait ends the timed part.
    GetStoreWorkerPool()->Post([&committed] { committed.set_value(); });
    committed.get_future().wait();
    // Emptying the manager and releasing the copies stay untimed, and the next iteration applies
    // to an empty manager again.
    state.PauseTiming();
    AttachmentManager::Instance()->Clear();
    ThreadQueue::Main()->ProcessPending();  // the copies come back here to be released
    state.ResumeTiming();
  }
  // The managers hold a plain pointer to the local database, so it is withdrawn before that
  // database is destroyed.
  DsObjectManager::set_database(nullptr);
  state.SetItemsProcessed(state.iterations() * kObjects);
  ConfigSettings::Instance()->Remove(DsObjectDb::kSettingsSection, u"DsObjects");
}

// Both routes share one baseline, so the gap between their ratios shows what the managers and the
// thread hand-over add.
VISTRAMA_BENCHMARK_WITH_BASELINE("DsObjectManagers/apply_and_save_10000_attachments",
                                 BM_ApplyObjectsToManagers, "raw SQLite", BM_RawSave);

VISTRAMA_BENCHMARK_WITH_BASELINE("DsObjectDb/save_10000_attachments", BM_DsObjectDbSave,
                                 "raw SQLite", BM_RawSave);

}  // namespace
}  // namespace tesselo
