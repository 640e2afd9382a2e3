/*
 * Exercises the life of a bitmap: asked for by URL, fetched or joined to a running fetch, decoded
 * at a size, shared, released, and then parked for reuse or deleted. A load returns at once and
 * ends as the main loop runs, so a test starts its loads, turns the loop until they are done, and
 * then compares state and size with the requests the server saw. The manager's registry, pools and
 * fetch queue outlive single bitmaps, which is why URLs are kept apart and live counts are
 * compared with a baseline taken shortly before. Deletion too waits for the loop, so checks of the
 * live count poll. The last tests make bitmaps without a fetch and cover pool limits, reduced
 * levels and resource files.
 */
#include "core/render/bitmap.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/utf.h"
#include "render/image_server_fixture.h"
#include "support/patience.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

// Counts the completion signals of the bitmaps it watches.
class DoneCounter : public sigslot::has_slots<> {
 public:
  // Must run before the loop delivers the completion: a signal that has already fired is not
  // repeated for a late listener.
  void Watch(const BitmapPtr& bitmap) { bitmap->SignalDone.connect(this, &DoneCounter::OnDone); }
  void OnDone(Bitmap* bitmap) { done.push_back(bitmap); }
  // Raw pointers that keep no bitmap alive; the tests read just how many there are.
  std::vector<Bitmap*> done;
};

using BitmapFetchTest = ImageServerTest;

TEST_F(BitmapFetchTest, EmptyUrlFailsAtOnceWithoutFetch) {
  // The state is final when Load returns, before a single turn of the loop, unlike a load that has
  // to ask the server.
  BitmapPtr bitmap = Bitmap::Load(string16(), 0);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->state(), Bitmap::kStateFailed);
  EXPECT_FALSE(BitmapManager::Instance()->IsQueued(bitmap.get()));
  // A turn of the loop, so that a fetch merely put off would show in the count below.
  loop_.RunOnce(0.0);
  EXPECT_EQ(creates_, 0);
  // Released, it is forgotten like any failed bitmap.
  const int live = Bitmap::live_count();
  bitmap = nullptr;
  EXPECT_EQ(BitmapManager::Instance()->RegisteredCount(string16()), 0u);
  // The bound is <= and not ==, because bitmaps released earlier may be deleted during the same
  // turns and lower the count further.
  ASSERT_TRUE(RunUntil([&] { return Bitmap::live_count() <= live - 1; }));
}

TEST_F(BitmapFetchTest, LoadsWhileLoadingShareOneFetchForTheSameSize) {
  DoneCounter counter;
  BitmapPtr first = Bitmap::Load(Url("/jpeg/64"), u"http://referer.test/page", {256, 256}, 0);
  // Asks with no referrer of its own. It joins the first load, so the one request carries the
  // referrer given there, as the last check shows.
  BitmapPtr second = Bitmap::Load(Url("/jpeg/64"), string16(), {256, 256}, 0);
  EXPECT_EQ(first, second);
  counter.Watch(first);
  ASSERT_TRUE(WaitDone(first));
  EXPECT_EQ(first->state(), Bitmap::kStateLoaded);
  EXPECT_EQ(counter.done.size(), 1u);
  // The box of 256 is an upper bound: the 64-pixel picture keeps its size and so equals its source
  // size.
  EXPECT_EQ(first->size(), (TSSize{64, 64}));
  EXPECT_EQ(first->source_size(), (TSSize{64, 64}));
  // The request belongs to the loading phase and is gone once the bitmap is done.
  EXPECT_EQ(first->request(), nullptr);
  ASSERT_EQ(server_->requests().size(), 1u);
  EXPECT_EQ(server_->requests()[0].Header("Referer"), "http://referer.test/page");
}

// A load of a URL whose first load is still under way gets the size it asks
// for, as it would once the first had loaded: the wall's 256-pixel thumbnail
// of a picture must not become the picture an item's layout measures. The
// bytes are fetched once and decoded at each size.
TEST_F(BitmapFetchTest, LoadWhileLoadingGetsTheSizeItAsksFor) {
  // The picture is 1000 x 1000 and is fitted into the box with its shape kept. For 1280 x 800 the
  // scale is the smaller of 1.28 and 0.8, which gives 800 x 800. For 257 the result would be one
  // pixel off the 256 already under way, so that load gets the same bitmap and its size of 256.
  const struct {
    const char* name;
    TSSize first;
    TSSize second;
    bool shared;
    TSSize first_size;
    TSSize second_size;
  } cases[] = {
      {"WithinAPixel", {256, 256}, {257, 257}, true, {256, 256}, {256, 256}},
      {"Larger", {256, 256}, {1280, 800}, false, {256, 256}, {800, 800}},
      {"Smaller", {1280, 800}, {256, 256}, false, {800, 800}, {256, 256}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The query makes a URL of its own for each case. Otherwise a bitmap left by one case could
    // answer the loads of the next, and the request count would run across cases.
    const std::string path = std::string("/jpeg/1000?case=") + c.name;
    BitmapPtr first = Bitmap::Load(Url(path), string16(), c.first, 0);
    BitmapPtr second = Bitmap::Load(Url(path), string16(), c.second, 0);
    // No loop turn lies between the two loads, so the first cannot have finished; the case would
    // prove nothing about joining if it had.
    ASSERT_EQ(first->state(), Bitmap::kStateLoading);
    EXPECT_EQ(first == second, c.shared);
    ASSERT_TRUE(WaitDone(first));
    ASSERT_TRUE(WaitDone(second));
    EXPECT_EQ(first->size(), c.first_size);
    EXPECT_EQ(second->size(), c.second_size);
    // One request also where two bitmaps came out: the same bytes were decoded twice.
    EXPECT_EQ(CountTarget(path), 1);
  }
}

// The same while the first fetch is running: the later load waits for its
// bytes (and reads its progress), then decodes them at its own size.
TEST_F(BitmapFetchTest, LoadAtAnotherSizeJoinsTheRunningFetch) {
  const string16 url = Url("/slow/joined");
  DoneCounter counter;
  BitmapPtr small = Bitmap::Load(url, string16(), {8, 8}, 0);
  // Waits until the server holds the request, so the second load meets a fetch that is truly
  // running and not one still queued. The reply stays back until OpenGate.
  ASSERT_TRUE(RunUntil([&] { return SlowWaiting() == 1; }));
  BitmapPtr large = Bitmap::Load(url, string16(), {64, 64}, 0);
  ASSERT_NE(small, large);
  counter.Watch(small);
  counter.Watch(large);
  EXPECT_NE(large->request(), nullptr);
  // Both bitmaps point at one request, which is how the later one can report progress. It takes no
  // place in the queue, as the next check shows.
  EXPECT_EQ(large->request(), small->request());
  EXPECT_FALSE(BitmapManager::Instance()->IsQueued(large.get()));
  OpenGate();
  ASSERT_TRUE(WaitDone(small));
  ASSERT_TRUE(WaitDone(large));
  EXPECT_EQ(small->state(), Bitmap::kStateLoaded);
  EXPECT_EQ(large->state(), Bitmap::kStateLoaded);
  EXPECT_EQ(small->size(), (TSSize{8, 8}));
  // The picture is 20 x 20 and is never enlarged.
  EXPECT_EQ(large->size(), (TSSize{20, 20}));
  EXPECT_EQ(large->source_size(), (TSSize{20, 20}));
  // One signal for each bitmap, although a single reply finished both.
  EXPECT_EQ(counter.done.size(), 2u);
  EXPECT_EQ(CountTarget("/slow/joined"), 1);
  EXPECT_EQ(large->request(), nullptr);
}

// A fetch whose own users let go while another load waits for its bytes runs
// on for that load, and is not decoded for nobody.
TEST_F(BitmapFetchTest, FetchRunsOnForTheLoadThatWaitsForIt) {
  BitmapManager* manager = BitmapManager::Instance();
  const string16 url = Url("/slow/outlived");
  BitmapPtr first = Bitmap::Load(url, string16(), {8, 8}, 0);
  ASSERT_TRUE(RunUntil([&] { return SlowWaiting() == 1; }));
  BitmapPtr second = Bitmap::Load(url, string16(), {64, 64}, 0);
  // Drops the bitmap that started the fetch. The fetch must still count as in flight, since the
  // second load has no other source for its bytes.
  first = nullptr;
  EXPECT_EQ(manager->in_flight_count(), 1u);
  OpenGate();
  ASSERT_TRUE(WaitDone(second));
  EXPECT_EQ(second->state(), Bitmap::kStateLoaded);
  EXPECT_EQ(second->size(), (TSSize{20, 20}));
  EXPECT_EQ(CountTarget("/slow/outlived"), 1);
  // The fetch may leave the in-flight count after the bitmap is done, so this polls instead of
  // checking once.
  ASSERT_TRUE(RunUntil([&] { return manager->in_flight_count() == 0; }));
  // Just the 64-pixel load is registered; an entry for the abandoned 8-pixel size would make this
  // 2.
  EXPECT_EQ(manager->RegisteredCount(url), 1u);
}

// When every load of the URL lets go, in either order, the shared fetch is
// cancelled and no bitmap is left behind.
TEST_F(BitmapFetchTest, SharedFetchIsCancelledWhenEveryLoadLetsGo) {
  BitmapManager* manager = BitmapManager::Instance();
  const struct {
    const char* name;
    bool fetching_load_first;
  } cases[] = {{"FetchingLoadFirst", true}, {"WaitingLoadFirst", false}};
  // Requests the server has received and holds back. A cancelled one still counts there, so the
  // second case has to wait for 2, not 1.
  int held = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const string16 url = Url(std::string("/slow/abandoned-") + c.name);
    BitmapPtr fetching = Bitmap::Load(url, string16(), {8, 8}, 0);
    ++held;
    ASSERT_TRUE(RunUntil([&] { return SlowWaiting() == held; }));
    BitmapPtr waiting = Bitmap::Load(url, string16(), {64, 64}, 0);
    // Taken while both bitmaps exist, hence the drop of two awaited at the end of the case.
    const int live = Bitmap::live_count();
    // Sets the order of release. In the first case the fetching load goes here and the last
    // assignment does nothing; in the second the waiting load goes first and the fetching one
    // last.
    if (c.fetching_load_first) fetching = nullptr;
    waiting = nullptr;
    fetching = nullptr;
    // Checked with no loop turn in between: cancelling and unregistering happen within the last
    // release, while deletion needs the loop.
    EXPECT_EQ(manager->in_flight_count(), 0u);
    EXPECT_EQ(manager->RegisteredCount(url), 0u);
    ASSERT_TRUE(RunUntil([&] { return Bitmap::live_count() <= live - 2; }));
  }
}

// A fetch that fails fails every load waiting for it; the URL was asked for
// once.
TEST_F(BitmapFetchTest, FailedSharedFetchFailsEveryLoad) {
  DoneCounter counter;
  BitmapPtr small = Bitmap::Load(Url("/status/404"), string16(), {8, 8}, 0);
  // Made before the loop turns, so it joins the first load's fetch at another size and must share
  // its failure too.
  BitmapPtr large = Bitmap::Load(Url("/status/404"), string16(), {64, 64}, 0);
  ASSERT_NE(small, large);
  counter.Watch(small);
  counter.Watch(large);
  ASSERT_TRUE(WaitDone(small));
  ASSERT_TRUE(WaitDone(large));
  EXPECT_EQ(small->state(), Bitmap::kStateFailed);
  EXPECT_EQ(large->state(), Bitmap::kStateFailed);
  EXPECT_EQ(counter.done.size(), 2u);
  // The failure is passed on to the second size as it is, without asking the server again for it.
  EXPECT_EQ(CountTarget("/status/404"), 1);
}

// The platform makes a local thumbnail at its own size: every load of it is
// one bitmap, whatever size it asks for.
TEST_F(BitmapFetchTest, LocalThumbnailIsOneBitmapAtAnySize) {
  testing_support::ScopedTempDir dir("vistrama-bitmap-thumbnail");
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.path() + "/picture.jpg";
  const test_images::Bytes jpeg = Jpeg(600);
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(jpeg.data(), 1, jpeg.size(), file), jpeg.size());
  // Closing flushes the buffered bytes; a load started earlier could read a file cut short.
  std::fclose(file);
  const string16 url = Utf8ToUtf16("thumbnail:file://" + path);
  BitmapPtr small = Bitmap::Load(url, string16(), {64, 64}, 0);
  BitmapPtr large = Bitmap::Load(url, string16(), {1280, 800}, 0);
  // For a picture from the server, sizes this far apart give two bitmaps, as the "Larger" case
  // above shows.
  EXPECT_EQ(small, large);
  ASSERT_TRUE(WaitDone(small));
  ASSERT_EQ(small->state(), Bitmap::kStateLoaded);
  // The same holds after loading: a request for 32 pixels gets the bitmap first asked for at 64.
  BitmapPtr later = Bitmap::Load(url, string16(), {32, 32}, 0);
  EXPECT_EQ(later, small);
  EXPECT_EQ(BitmapManager::Instance()->RegisteredCount(url), 1u);
  EXPECT_EQ(creates_, 0);
}

TEST_F(BitmapFetchTest, ScaledImageIsSharedOnlyByRequestsThatDecodeToTheSameSize) {
  const string16 url = Url("/jpeg/1000");
  // Held for the whole test, so the later loads are compared with a finished, registered bitmap
  // and not with a running fetch.
  BitmapPtr at256 = Bitmap::Load(url, string16(), {256, 256}, 0);
  ASSERT_TRUE(WaitDone(at256));
  ASSERT_EQ(at256->state(), Bitmap::kStateLoaded);
  EXPECT_EQ(at256->size(), (TSSize{256, 256}));
  EXPECT_EQ(at256->source_size(), (TSSize{1000, 1000}));

  // 257 would decode one pixel larger: close enough to share.
  BitmapPtr at257 = Bitmap::Load(url, string16(), {257, 257}, 0);
  EXPECT_EQ(at257, at256);
  // Gives a fetch wrongly queued by the last load the chance to start before the requests are
  // counted.
  loop_.RunOnce(0.0);
  EXPECT_EQ(CountTarget("/jpeg/1000"), 1);

  // 128 would decode half as large: a second bitmap and a second fetch.
  BitmapPtr at128 = Bitmap::Load(url, string16(), {128, 128}, 0);
  EXPECT_NE(at128, at256);
  ASSERT_TRUE(WaitDone(at128));
  EXPECT_EQ(at128->size(), (TSSize{128, 128}));
  // Sizes asked for during a fetch share its bytes, but here the first fetch is over and there is
  // nothing left to join, so the URL is asked for again.
  EXPECT_EQ(CountTarget("/jpeg/1000"), 2);
  EXPECT_EQ(BitmapManager::Instance()->RegisteredCount(url), 2u);
}

// The boundary lies between 399 and 400: a picture sent with a status below 400 is used. The last
// two replies fail for what they carry, so a reply that arrives is not enough by itself.
TEST_F(BitmapFetchTest, ResponseOutcomes) {
  const struct {
    std::string path;
    Bitmap::State state;
  } cases[] = {
      {"/status/200", Bitmap::kStateLoaded}, {"/status/399", Bitmap::kStateLoaded},
      {"/status/400", Bitmap::kStateFailed}, {"/status/404", Bitmap::kStateFailed},
      {"/status/500", Bitmap::kStateFailed}, {"/truncated", Bitmap::kStateFailed},
      {"/garbage", Bitmap::kStateFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    DoneCounter counter;
    BitmapPtr bitmap = Bitmap::Load(Url(c.path), string16(), {100, 100}, 0);
    counter.Watch(bitmap);
    ASSERT_TRUE(WaitDone(bitmap));
    EXPECT_EQ(bitmap->state(), c.state);
    EXPECT_EQ(counter.done.size(), 1u);
    EXPECT_EQ(bitmap->request(), nullptr);
    // The place among the running fetches must be given back on failure as well as on success, or
    // later loads would be starved.
    EXPECT_FALSE(BitmapManager::Instance()->IsInFlight(bitmap.get()));
    if (c.state == Bitmap::kStateLoaded) {
      // Asked for within 100 x 100, but the picture is 20 x 20 and is not enlarged.
      EXPECT_EQ(bitmap->size(), (TSSize{20, 20}));
    }
  }
}

TEST_F(BitmapFetchTest, FailedUrlIsSharedWhileHeldAndTriedAgainAfterRelease) {
  const string16 url = Url("/status/404");
  BitmapPtr failed = Bitmap::Load(url, 0);
  ASSERT_TRUE(WaitDone(failed));
  ASSERT_EQ(failed->state(), Bitmap::kStateFailed);
  // While someone holds the failed bitmap, a new load gets it back as it is. This keeps a broken
  // URL from being asked for over and over.
  BitmapPtr again = Bitmap::Load(url, 0);
  EXPECT_EQ(again, failed);
  EXPECT_EQ(again->state(), Bitmap::kStateFailed);
  loop_.RunOnce(0.0);
  EXPECT_EQ(CountTarget("/status/404"), 1);

  const int live = Bitmap::live_count();
  failed = nullptr;
  // Both pointers name one bitmap, so it is this second assignment that releases it, and the live
  // count falls by one, not two.
  again = nullptr;
  // A failed bitmap leaves the registry with its last user; if it stayed, the retry below would
  // meet the old failure.
  EXPECT_EQ(BitmapManager::Instance()->RegisteredCount(url), 0u);
  ASSERT_TRUE(RunUntil([&] { return Bitmap::live_count() <= live - 1; }));

  BitmapPtr retry = Bitmap::Load(url, 0);
  ASSERT_TRUE(WaitDone(retry));
  EXPECT_EQ(CountTarget("/status/404"), 2);
}

// Ten different URLs, so that no load joins another. With the gate closed nothing finishes, and
// the split stays put: 0 to 5 are fetching, 6 to 9 are queued.
TEST_F(BitmapFetchTest, AtMostSixFetchesStartFirstInFirstOut) {
  BitmapManager* manager = BitmapManager::Instance();
  std::vector<BitmapPtr> bitmaps;
  for (int i = 0; i < 10; ++i) {
    bitmaps.push_back(Bitmap::Load(Url("/slow/" + std::to_string(i)), 0));
  }
  ASSERT_TRUE(RunUntil([&] { return SlowWaiting() == 6; }));
  EXPECT_EQ(manager->in_flight_count(), 6u);
  EXPECT_EQ(manager->queued_fetch_count(), 4u);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(manager->IsInFlight(bitmaps[i].get()), i < 6);
    EXPECT_EQ(manager->IsQueued(bitmaps[i].get()), i >= 6);
  }

  // Released while queued: never fetched. Released while fetching: its
  // request goes and the oldest queued fetch takes its place.
  bitmaps[9] = nullptr;
  bitmaps[0] = nullptr;
  // The freed place is filled as the loop runs. Number 6 gets it because it has waited longest; 7
  // must still be queued.
  ASSERT_TRUE(RunUntil([&] { return manager->IsInFlight(bitmaps[6].get()); }));
  EXPECT_EQ(manager->in_flight_count(), 6u);
  EXPECT_TRUE(manager->IsQueued(bitmaps[7].get()));

  size_t most_in_flight = 0;
  OpenGate();
  // The condition doubles as a probe: each time it is polled it notes how many fetches are
  // running, so the peak while the queue drains can be checked afterwards.
  ASSERT_TRUE(RunUntil([&] {
    most_in_flight = std::max(most_in_flight, manager->in_flight_count());
    // From 1 to 8, since 0 and 9 were released above and their pointers are null.
    for (int i = 1; i < 9; ++i) {
      if (bitmaps[i]->state() == Bitmap::kStateLoading) return false;
    }
    return true;
  }));
  EXPECT_LE(most_in_flight, 6u);
  for (int i = 1; i < 9; ++i) EXPECT_EQ(bitmaps[i]->state(), Bitmap::kStateLoaded) << i;
  // Number 9 left the queue before its turn, so the server did not hear of it, while 8, queued
  // just ahead of it, was fetched once.
  EXPECT_EQ(CountTarget("/slow/9"), 0);
  EXPECT_EQ(CountTarget("/slow/8"), 1);
}

TEST_F(BitmapFetchTest, LastReleaseOnAnotherThreadCancelsTheFetch) {
  BitmapManager* manager = BitmapManager::Instance();
  BitmapPtr bitmap = Bitmap::Load(Url("/slow/other-thread"), 0);
  ASSERT_TRUE(RunUntil([&] { return SlowWaiting() == 1; }));
  ASSERT_TRUE(manager->IsInFlight(bitmap.get()));
  const int live = Bitmap::live_count();
  // Moved into the thread, not copied: a copy would leave this thread holding a reference, and the
  // release over there would not be the last. The join makes sure the release is complete before
  // the checks.
  std::thread([moved = std::move(bitmap)]() mutable { moved = nullptr; }).join();
  // The cancel has taken effect by the time the thread ends; the deletion still waits for the main
  // loop.
  EXPECT_EQ(manager->in_flight_count(), 0u);
  ASSERT_TRUE(RunUntil([&] { return Bitmap::live_count() <= live - 1; }));
}

TEST_F(BitmapFetchTest, NoCacheFetchesEveryTimeWithAUniqueQueryAndIsNotParked) {
  // The added parameter must follow the URL's own query if it has one: "/status/200" continues
  // with "?", "/status/200?size=large" with "&".
  const struct {
    std::string path;
    std::string separator;
  } cases[] = {{"/status/200", "?"}, {"/status/200?size=large", "&"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The server keeps its list of requests over both cases, so each case looks only at the
    // entries from this index on.
    const int before = static_cast<int>(server_->requests().size());
    BitmapPtr first = Bitmap::Load(Url(c.path), Bitmap::kBitmapNoCache);
    BitmapPtr second = Bitmap::Load(Url(c.path), Bitmap::kBitmapNoCache);
    EXPECT_NE(first, second);
    ASSERT_TRUE(WaitDone(first));
    ASSERT_TRUE(WaitDone(second));
    EXPECT_EQ(first->state(), Bitmap::kStateLoaded);
    const std::vector<std::string> targets = Targets();
    ASSERT_EQ(static_cast<int>(targets.size()), before + 2);
    const std::string prefix = c.path + c.separator + "vistrama_no_cache=";
    for (size_t i = before; i < targets.size(); ++i) {
      const std::string& target = targets[i];
      // rfind with position 0 can match at the very start and nowhere else, which makes it a test
      // for a prefix.
      EXPECT_EQ(target.rfind(prefix, 0), 0u) << target;
      // substr throws when it starts past the end. The min turns a target shorter than the prefix
      // into an empty number, which fails the next check instead.
      const std::string number = target.substr(std::min(prefix.size(), target.size()));
      EXPECT_FALSE(number.empty());
      EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << target;
    }
    // The bitmap's URL is the one with the parameter added. The two requests may reach the server
    // in either order, so either target is accepted.
    const std::string first_url = Utf16ToUtf8(first->url());
    EXPECT_TRUE(first_url == server_->Url(targets[before]) ||
                first_url == server_->Url(targets[before + 1]))
        << first_url;

    const int live = Bitmap::live_count();
    // Kept as an address to look for in the pool; it must not be dereferenced once the bitmap is
    // released.
    const Bitmap* raw = first.get();
    first = nullptr;
    const auto pool = BitmapManager::Instance()->PoolContents(BitmapManager::kSmallPool);
    EXPECT_EQ(std::count(pool.begin(), pool.end(), raw), 0);
    ASSERT_TRUE(RunUntil([&] { return Bitmap::live_count() <= live - 1; }));
  }
}

TEST_F(BitmapFetchTest, ParkedBitmapIsRevivedWithoutAFetch) {
  const string16 url = Url("/status/200");
  BitmapPtr bitmap = Bitmap::Load(url, string16(), {64, 64}, 0);
  ASSERT_TRUE(WaitDone(bitmap));
  const Bitmap* raw = bitmap.get();
  // Holding the buffer lets the test show later that the revived bitmap has the very same pixels,
  // not a fresh decode.
  const BitmapBufferPtr pixels = bitmap->GetLevelBuffer(0);
  bitmap = nullptr;
  // Reading through the raw pointer is valid here because parking keeps the bitmap alive after its
  // last user lets go.
  EXPECT_TRUE(raw->parked());
  auto pool = BitmapManager::Instance()->PoolContents(BitmapManager::kSmallPool);
  ASSERT_FALSE(pool.empty());
  // The pool lists the latest release first.
  EXPECT_EQ(pool.front(), raw);

  BitmapPtr revived = Bitmap::Load(url, string16(), {64, 64}, 0);
  EXPECT_EQ(revived.get(), raw);
  EXPECT_FALSE(revived->parked());
  EXPECT_EQ(revived->state(), Bitmap::kStateLoaded);
  EXPECT_EQ(revived->GetLevelBuffer(0), pixels);
  pool = BitmapManager::Instance()->PoolContents(BitmapManager::kSmallPool);
  // A revived bitmap has left the pool; if it stayed listed, eviction could take a bitmap that is
  // in use.
  EXPECT_EQ(std::count(pool.begin(), pool.end(), raw), 0);
  loop_.RunOnce(0.0);
  EXPECT_EQ(CountTarget("/status/200"), 1);
}

TEST_F(BitmapFetchTest, ThumbnailOfAMissingFileFailsWithoutHttp) {
  DoneCounter counter;
  BitmapPtr bitmap = Bitmap::Load(u"thumbnail:file:///no/such/folder/picture.jpg", 0);
  // Connecting after Load is early enough: this failure is signalled from the loop, and the
  // counter hears it once.
  counter.Watch(bitmap);
  ASSERT_TRUE(WaitDone(bitmap));
  EXPECT_EQ(bitmap->state(), Bitmap::kStateFailed);
  EXPECT_EQ(counter.done.size(), 1u);
  EXPECT_EQ(creates_, 0);
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(BitmapFetchTest, ProgressIsSignalledOnlyWhenWanted) {
  struct Progress : sigslot::has_slots<> {
    void OnProgress(Bitmap*) { ++calls; }
    int calls = 0;
  } wanted, unwanted;
  // Two different URLs, so each bitmap has its own flag. Both get a listener; the flag alone makes
  // the difference between them.
  BitmapPtr a = Bitmap::Load(Url("/jpeg/32"), 0);
  BitmapPtr b = Bitmap::Load(Url("/jpeg/33"), 0);
  a->set_progress_wanted(true);
  a->SignalProgress.connect(&wanted, &Progress::OnProgress);
  b->SignalProgress.connect(&unwanted, &Progress::OnProgress);
  ASSERT_TRUE(WaitDone(a));
  ASSERT_TRUE(WaitDone(b));
  EXPECT_GT(wanted.calls, 0);
  EXPECT_EQ(unwanted.calls, 0);
  // The length stays readable after the load has ended.
  EXPECT_GT(a->expected_length(), 0);
}

// Notes the outcomes in order of arrival. ObserveBitmap, which registers the delegate with a
// bitmap, comes from the base class.
class RecordingDelegate : public Bitmap::Delegate {
 public:
  void OnBitmapLoaded(Bitmap* bitmap) override { events.push_back("loaded"); }
  void OnBitmapFailed(Bitmap* bitmap) override { events.push_back("failed"); }
  std::vector<std::string> events;
};

TEST_F(BitmapFetchTest, DelegateHearsOnlyBitmapsStillLoading) {
  RecordingDelegate delegate;
  BitmapPtr good = Bitmap::Load(Url("/status/200"), 0);
  BitmapPtr bad = Bitmap::Load(Url("/status/404"), 0);
  delegate.ObserveBitmap(good);
  delegate.ObserveBitmap(bad);
  // A null bitmap is accepted and adds no event.
  delegate.ObserveBitmap(nullptr);
  ASSERT_TRUE(WaitDone(good));
  ASSERT_TRUE(WaitDone(bad));
  // The two loads may end in either order, so the events are sorted before they are compared.
  std::sort(delegate.events.begin(), delegate.events.end());
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"failed", "loaded"}));

  RecordingDelegate late;
  // This bitmap is already loaded and the blank one is loaded from the start. A delegate that
  // comes late is not told of an outcome that has passed.
  late.ObserveBitmap(good);
  late.ObserveBitmap(Bitmap::CreateBlank({4, 4}, 0));
  EXPECT_TRUE(late.events.empty());
}

// Turns each record into one line of outcome, host and role number, such as "ok", the host and 0.
// The times differ from run to run, so they are checked for not being negative and left out of the
// line.
class FakeStatsLog : public StatsLog {
 public:
  void RecordHostSuccess(const string16& host, int fetch_ms, int wait_ms, ItemRole role) override {
    entries.push_back("ok " + Utf16ToUtf8(host) + " " + std::to_string(role));
    EXPECT_GE(fetch_ms, 0);
    EXPECT_GE(wait_ms, 0);
  }
  void RecordHostError(const string16& host, ItemRole role) override {
    entries.push_back("error " + Utf16ToUtf8(host) + " " + std::to_string(role));
  }
  std::vector<std::string> entries;
};

TEST_F(BitmapFetchTest, LoadStatisticsAreRecordedOncePerOutcome) {
  FakeStatsLog log;
  const std::string host = server_->Url("");
  BitmapPtr good = Bitmap::Load(Url("/jpeg/40"), 0);
  BitmapPtr bad = Bitmap::Load(Url("/status/404"), 0);
  good->RecordLoadStats(&log, kRoleContent);  // Still loading: nothing.
  EXPECT_TRUE(log.entries.empty());
  ASSERT_TRUE(WaitDone(good));
  ASSERT_TRUE(WaitDone(bad));
  good->RecordLoadStats(&log, kRoleContent);
  // The second call adds no entry. The early call made while loading did not use up the one
  // record, since the call before this one still produced it.
  good->RecordLoadStats(&log, kRoleContent);
  bad->RecordLoadStats(&log, kRoleAd);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"ok " + host + " 0", "error " + host + " 1"}));
}

// Pools ----------------------------------------------------------------------

TEST(BitmapPoolTest, EachSizeClassKeepsItsNewestReleasedBitmaps) {
  MainLoopLinux loop;
  // Releases an earlier test left on the main queue would park bitmaps of
  // their own in the middle of the counts below: they go first.
  loop.RunOnce(0.0);
  // The blank bitmaps released below are parked in this manager's pools, and the test reads their
  // contents from it.
  BitmapManager* manager = BitmapManager::Create();
  // The class does not follow from the number of pixels: 513 x 4 has 2052 and goes to the large
  // pool, while 200 x 20 has 4000 and goes to the medium one.
  const struct {
    TSSize size;
    BitmapManager::Pool pool;
    size_t capacity;
  } cases[] = {
      {{32, 10}, BitmapManager::kSmallPool, 96},
      {{200, 20}, BitmapManager::kMediumPool, 32},
      {{513, 4}, BitmapManager::kLargePool, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    EXPECT_EQ(BitmapManager::PoolFor(c.size), c.pool);
    std::vector<const Bitmap*> released;
    for (size_t i = 0; i < c.capacity; ++i) {
      // The pointer ends with each pass of the loop, so every bitmap is parked at once, in the
      // order of creation.
      BitmapPtr bitmap = Bitmap::CreateBlank(c.size, 0);
      released.push_back(bitmap.get());
    }
    std::vector<const Bitmap*> pool = manager->PoolContents(c.pool);
    ASSERT_EQ(pool.size(), c.capacity);
    // The pool runs from newest to oldest and the list from oldest to newest, hence the reverse
    // iterator. The size was asserted first, so the comparison cannot run past either end.
    EXPECT_TRUE(std::equal(pool.begin(), pool.end(), released.rbegin()));

    // One more release evicts (and deletes) the oldest.
    loop.RunOnce(0.0);  // Deletes what the filling evicted.
    const int live = Bitmap::live_count();
    // The temporary pointer dies at the end of this statement: the bitmap is made, released and
    // parked in one line, and what remains is an address to compare.
    const Bitmap* extra = Bitmap::CreateBlank(c.size, 0).get();
    pool = manager->PoolContents(c.pool);
    ASSERT_EQ(pool.size(), c.capacity);
    EXPECT_EQ(pool.front(), extra);
    EXPECT_EQ(std::count(pool.begin(), pool.end(), released.front()), 0);
    // With a capacity of 8 the pool now holds the extra one, then released[7] down to released[1];
    // released[0] had to go.
    EXPECT_EQ(pool.back(), released[1]);
    // One bitmap was added and one evicted, so the count returns to the baseline once the loop has
    // deleted the evicted one.
    ASSERT_TRUE(loop.RunUntil([&] { return Bitmap::live_count() <= live; },
                              testing_support::kPatienceSeconds));
  }
}

TEST(BitmapPoolTest, NoCacheBlankIsDeletedNotParked) {
  MainLoopLinux loop;
  loop.RunOnce(0.0);
  // Taken before the bitmap is made, so the wait at the end is for this same number and not for
  // one less.
  const int live = Bitmap::live_count();
  BitmapPtr bitmap = Bitmap::CreateBlank({10, 10}, Bitmap::kBitmapNoCache);
  const Bitmap* raw = bitmap.get();
  bitmap = nullptr;
  const auto pool = BitmapManager::Instance()->PoolContents(BitmapManager::kSmallPool);
  EXPECT_EQ(std::count(pool.begin(), pool.end(), raw), 0);
  ASSERT_TRUE(loop.RunUntil([&] { return Bitmap::live_count() <= live; },
                            testing_support::kPatienceSeconds));
}

// Bitmaps made by the program --------------------------------------------------

TEST(BitmapCreateTest, BlankAndSolidColourPixels) {
  MainLoopLinux loop;
  // Fractions of a size are cut off, not rounded: 5.9 x 3.2 becomes 5 x 3, the 15 pixels checked
  // below.
  BitmapPtr blank = Bitmap::CreateBlank({5.9f, 3.2f}, 0);
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->state(), Bitmap::kStateLoaded);
  EXPECT_EQ(blank->size(), (TSSize{5, 3}));
  BitmapBufferPtr level0 = blank->GetLevelBuffer(0);
  for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(level0->pixels()[i], 0);

  BitmapPtr solid = Bitmap::CreateSolidColor({4, 2}, 1.0f, 0.5f, 0.0f, 1.0f);
  level0 = solid->GetLevelBuffer(0);
  for (uint32_t i = 0; i < 8; ++i) {
    // Pixels are packed as alpha, red, green, blue from the high byte down. Green at 0.5 is 127.5
    // of 255 and is cut to 127, or 0x7F. They are stored as signed ints, hence the cast before the
    // comparison.
    EXPECT_EQ(static_cast<uint32_t>(level0->pixels()[i]), 0xFFFF7F00u);
  }
  EXPECT_EQ(solid->flags(), 0u);

  // UpdatePixels copies a foreign buffer into level 0; ClearPixels zeroes it.
  blank = Bitmap::CreateBlank({4, 2}, 0);
  // The source is the solid bitmap's own buffer, of the same 4 x 2 size; index 7 is its last
  // pixel.
  blank->UpdatePixels(level0);
  EXPECT_EQ(static_cast<uint32_t>(blank->GetLevelBuffer(0)->pixels()[7]), 0xFFFF7F00u);
  blank->ClearPixels();
  EXPECT_EQ(blank->GetLevelBuffer(0)->pixels()[7], 0);

  // CreateFromBuffer with copy owns a buffer of its own.
  BitmapPtr copied = Bitmap::CreateFromBuffer(level0, true, 0);
  EXPECT_NE(copied->GetLevelBuffer(0), level0);
  EXPECT_EQ(copied->GetLevelBuffer(0)->pixels()[3], level0->pixels()[3]);
  // Without the copy the bitmap uses the caller's buffer itself, so a later write to that buffer
  // changes the bitmap too.
  BitmapPtr shared = Bitmap::CreateFromBuffer(level0, false, 0);
  EXPECT_EQ(shared->GetLevelBuffer(0), level0);
}

TEST(BitmapCreateTest, ReducedLevelsFollowTheSizeRules) {
  MainLoopLinux loop;
  // Each level halves both sides and rounds down. 32 x 20 gives 16 x 10, 8 x 5, 4 x 2 and 2 x 1.
  // 16 x 16 stops at 2 x 2 after three levels, and 640 x 480 stops at 40 x 30 after four although
  // it could be halved further. 15 x 200 gets none.
  const struct {
    TSSize size;
    uint32_t flags;
    int levels;
    uint32_t lastW, lastH;
  } cases[] = {
      {{16, 16}, Bitmap::kBitmapMipmaps, 3, 2, 2},
      {{32, 20}, Bitmap::kBitmapMipmaps, 4, 2, 1},
      {{640, 480}, Bitmap::kBitmapMipmaps, 4, 40, 30},
      {{15, 200}, Bitmap::kBitmapMipmaps, 0, 0, 0},
      {{640, 480}, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.w << "x" << c.size.h << " flags " << c.flags);
    BitmapPtr bitmap = Bitmap::CreateSolidColor(c.size, 1.0f, 1.0f, 1.0f, 1.0f);  // No mipmaps.
    // Shares level 0 of the solid bitmap. The fill flag is added in every case, so the last row
    // also shows that it makes no levels without the mipmap flag.
    BitmapPtr mipped = Bitmap::CreateFromBuffer(bitmap->GetLevelBuffer(0), false,
                                                c.flags | Bitmap::kBitmapFillLevels);
    EXPECT_EQ(mipped->level_count(), c.levels);
    EXPECT_FALSE(mipped->levels_built_empty());
    if (c.levels > 0) {
      // Level 0 is the full picture and the reduced ones count from 1, so the last index equals
      // the level count.
      BitmapBufferPtr last = mipped->GetLevelBuffer(c.levels);
      ASSERT_TRUE(last);
      EXPECT_EQ(last->width(), c.lastW);
      EXPECT_EQ(last->height(), c.lastH);
      // Filled from level 0: opaque white.
      EXPECT_EQ(static_cast<uint32_t>(last->pixels()[0]), 0xFFFFFFFFu);
    }
  }
  // Without kBitmapFillLevels the levels start zeroed and say so.
  BitmapPtr text = Bitmap::CreateBlank({64, 64}, Bitmap::kBitmapMipmaps);
  EXPECT_EQ(text->level_count(), 4);
  EXPECT_TRUE(text->levels_built_empty());
}

}  // namespace
}  // namespace tesselo

namespace tesselo {
namespace {

// The resolver is installed as a plain function and cannot carry a folder along, so the folder
// sits in a static that the test fills in first.
std::string& ResourceFolder() {
  static std::string folder;
  return folder;
}

string16 ResolveInFolder(const string16& name) {
  return Utf8ToUtf16(ResourceFolder() + "/" + Utf16ToUtf8(name));
}

TEST(BitmapResourceTest, DecodedOnceAndSharedUnreadableIsNullEveryTime) {
  MainLoopLinux loop;
  ImageDecoderLinux decoder;
  // Declared after the decoder and so destroyed before it: the installation does not outlast the
  // object it points to.
  ImageDecoder::ScopedInstall decoder_installed(&decoder);
  testing_support::ScopedTempDir temp("bitmap_resources");
  ASSERT_TRUE(temp.ok());
  const std::string& folder = temp.path();
  ResourceFolder() = folder;
  const test_images::Bytes png = test_images::EncodePngArgb(
      test_images::Quadrants(40, 24, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF), 40, 24);
  const std::string path = temp.File("button.png");
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_TRUE(file);
  fwrite(png.data(), 1, png.size(), file);
  // The file must be complete on disk before the first load, which reads it right away.
  fclose(file);
  BitmapManager::SetResourcePathResolver(&ResolveInFolder);

  BitmapPtr first = Bitmap::LoadResource(u"button.png");
  ASSERT_TRUE(first);
  // Loaded with no turn of the loop: a resource is read and decoded within the call.
  EXPECT_EQ(first->state(), Bitmap::kStateLoaded);
  EXPECT_EQ(first->size(), (TSSize{40, 24}));
  EXPECT_EQ(Bitmap::LoadResource(u"button.png"), first);

  // An unreadable resource gives null, whereas a URL that cannot be loaded gives a bitmap in the
  // failed state. Callers have to check the pointer.
  EXPECT_FALSE(Bitmap::LoadResource(u"missing.png"));
  // Remembered as unreadable, even once the file appears.
  std::rename(path.c_str(), temp.File("missing.png").c_str());
  EXPECT_FALSE(Bitmap::LoadResource(u"missing.png"));
  // Its file is gone after the rename, so this can only be the bitmap decoded earlier.
  EXPECT_EQ(Bitmap::LoadResource(u"button.png"), first);

  // The resolver is set for the whole program; left in place, it would send later tests to a
  // folder that is removed with this one.
  BitmapManager::SetResourcePathResolver(nullptr);
}

}  // namespace
}  // namespace tesselo
