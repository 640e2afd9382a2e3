// Saves batches of saved feeds into the object database of the folder given
// as its argument, without end, and prints the number of each batch once it
// has committed. The kill test stops it at a random moment.
//
//   store_batch_writer FOLDER

#include <cstdio>
#include <memory>
#include <string>

#include "core/foundation/config_settings.h"
#include "core/foundation/utf.h"
#include "core/store/ds_object_db.h"
#include "core/store/feed.h"

namespace {

constexpr int kBatchSize = 40;

}  // namespace

int main(int argc, char** argv) {
  using namespace tesselo;
  if (argc != 2) return 2;
  ConfigSettings::Instance()->Set(DsObjectDb::kSettingsSection, u"DsObjects", u"true");
  DsObjectDb db;
  db.OpenInFolder(Utf8ToUtf16(argv[1]));
  if (!db.IsOpen()) return 3;
  db.CreateTables();
  for (int batch = 1;; ++batch) {
    // Batch b holds feeds b*1000+1 .. b*1000+kBatchSize, each titled with b.
    for (int i = 1; i <= kBatchSize; ++i) {
      auto feed = std::make_shared<Feed>();
      feed->set_id(static_cast<uint64_t>(batch) * 1000 + i);
      feed->set_revision(1);
      feed->title_ = Utf8ToUtf16("batch " + std::to_string(batch));
      feed->weblink_ = Utf8ToUtf16("http://feeds.example.test/" + std::to_string(i) + "/" +
                                   std::string(200, 'x'));
      db.Save(feed);
    }
    if (!db.EndTransaction()) return 4;
    std::printf("%d\n", batch);
    std::fflush(stdout);
  }
}
