/*
 * Checks how ImageLoader works through a list of URLs, using a real loopback server and a main
 * loop. Load starts a request, the loop carries it on, and SignalDone reaches a Receiver that
 * counts the calls. The tests then compare the loader's state, its bitmap and the signal count,
 * and in the table test also the server's request log. Loads that end inside Load itself are
 * checked without waiting on the loop.
 */
#include "core/render/image_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/image_server_fixture.h"

namespace tesselo {
namespace {

class ImageLoaderTest : public ImageServerTest {
 protected:
  void SetUp() override {
    ImageServerTest::SetUp();
    loader_.set_max_size({128, 128});
    loader_.SignalDone.connect(&receiver_, &Receiver::OnDone);
  }

  bool WaitLoader() {
    // Any state but loading ends the wait, so a failed load returns true as well and callers must
    // check the state themselves. The result is false only when RunUntil gives up.
    return RunUntil([&] { return loader_.state() != ImageLoaderBase::kLoaderLoading; });
  }

  struct Receiver : sigslot::has_slots<> {
    void OnDone(ImageLoaderBase* loader) {
      ++signals;
      states.push_back(loader->state());
    }
    int signals = 0;
    std::vector<ImageLoaderBase::State> states;
  };

  ImageLoader loader_;
  Receiver receiver_;
};

TEST_F(ImageLoaderTest, TriesUrlsFromTheLastAndSignalsOnce) {
  const struct {
    std::string name;
    std::vector<std::string> paths;
    ImageLoaderBase::State state;
    std::vector<std::string> fetched;
  } cases[] = {
      {"last loads",
       {"/jpeg/21", "/jpeg/22", "/jpeg/23"},
       ImageLoaderBase::kLoaderLoaded,
       {"/jpeg/23"}},
      {"middle loads",
       {"/jpeg/24", "/jpeg/25", "/status/404?a"},
       ImageLoaderBase::kLoaderLoaded,
       {"/status/404?a", "/jpeg/25"}},
      {"none loads",
       {"/status/404?b", "/status/400?b"},
       ImageLoaderBase::kLoaderFailed,
       {"/status/400?b", "/status/404?b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    receiver_.signals = 0;
    // The server's log keeps growing through the cases, so its length is noted here and the older
    // entries are cut off below. The second case starts with one entry, /jpeg/23, and is left with
    // /status/404?a and /jpeg/25.
    const size_t before = server_->requests().size();
    std::vector<string16> urls;
    for (const std::string& path : c.paths) urls.push_back(Url(path));
    loader_.Load(urls, u"http://referer.test/");
    ASSERT_TRUE(WaitLoader());
    EXPECT_EQ(loader_.state(), c.state);
    EXPECT_EQ(receiver_.signals, 1);
    // The list is emptied on success too: in the first case /jpeg/21 and /jpeg/22 are dropped
    // without being tried.
    EXPECT_TRUE(loader_.urls().empty());
    std::vector<std::string> targets = Targets();
    targets.erase(targets.begin(), targets.begin() + static_cast<long>(before));
    EXPECT_EQ(targets, c.fetched);
    if (c.state == ImageLoaderBase::kLoaderLoaded) {
      ASSERT_TRUE(loader_.bitmap());
      EXPECT_EQ(loader_.bitmap()->state(), Bitmap::kStateLoaded);
      EXPECT_EQ(loader_.bitmap()->flags(), static_cast<uint32_t>(Bitmap::kBitmapMipmaps));
      EXPECT_FLOAT_EQ(loader_.GetProgress(), 1.0f);
    } else {
      EXPECT_FALSE(loader_.bitmap());
      EXPECT_EQ(loader_.GetProgress(), 0.0f);
    }
    // Nothing more is heard once the loop runs on.
    loop_.RunOnce(0.0);
    EXPECT_EQ(receiver_.signals, 1);
  }
}

TEST_F(ImageLoaderTest, EmptyListFailsAtOnce) {
  loader_.Load({}, string16());
  EXPECT_EQ(loader_.state(), ImageLoaderBase::kLoaderFailed);
  EXPECT_EQ(receiver_.signals, 1);
  loop_.RunOnce(0.0);
  // The loop has had a turn by now, so a request that was merely put off would have been counted.
  EXPECT_EQ(creates_, 0);
}

TEST_F(ImageLoaderTest, CachedUrlSignalsBeforeLoadReturns) {
  // Uses the loader's size limit and referer, but flags 0 where the loader's bitmaps carry
  // kBitmapMipmaps. The loader must still end up with this very bitmap.
  BitmapPtr held = Bitmap::Load(Url("/jpeg/30"), string16(), {128, 128}, 0);
  ASSERT_TRUE(WaitDone(held));
  loader_.Load({Url("/jpeg/30")}, string16());
  EXPECT_EQ(receiver_.signals, 1);
  EXPECT_EQ(loader_.state(), ImageLoaderBase::kLoaderLoaded);
  EXPECT_EQ(loader_.bitmap(), held);
}

TEST_F(ImageLoaderTest, LoadWhileLoadingCancelsWithoutASignal) {
  // The gate stays shut until TearDown, so this request cannot finish during the test, and the one
  // signal counted below must come from the second load.
  loader_.Load({Url("/slow/first")}, string16());
  BitmapPtr first = loader_.bitmap();
  ASSERT_TRUE(first);
  EXPECT_EQ(loader_.GetProgress(), 0.0f);  // No length announced yet.
  loader_.Load({Url("/jpeg/31")}, string16());
  EXPECT_EQ(receiver_.signals, 0);
  EXPECT_NE(loader_.bitmap(), first);
  ASSERT_TRUE(WaitLoader());
  EXPECT_EQ(loader_.state(), ImageLoaderBase::kLoaderLoaded);
  EXPECT_EQ(receiver_.signals, 1);

  // Stop returns to idle without a signal.
  loader_.Stop();
  EXPECT_EQ(loader_.state(), ImageLoaderBase::kLoaderIdle);
  EXPECT_FALSE(loader_.bitmap());
  EXPECT_EQ(receiver_.signals, 1);
}

TEST_F(ImageLoaderTest, OwnerMayLoadAgainFromItsSlot) {
  struct Reloader : sigslot::has_slots<> {
    void OnDone(ImageLoaderBase* base) {
      auto* loader = static_cast<ImageLoader*>(base);
      ++signals;
      // Only the first signal, the 404, starts another load. Without the test on the count, the
      // JPEG's own signal would start a third.
      if (signals == 1) loader->Load(next, string16());
    }
    std::vector<string16> next;
    int signals = 0;
  } reloader;
  reloader.next = {Url("/jpeg/34")};
  // A separate loader is used because loader_ already reports to receiver_.
  ImageLoader loader;
  loader.set_max_size({64, 64});
  loader.SignalDone.connect(&reloader, &Reloader::OnDone);
  loader.Load({Url("/status/404?reload")}, string16());
  ASSERT_TRUE(RunUntil([&] { return reloader.signals == 2; }));
  EXPECT_EQ(loader.state(), ImageLoaderBase::kLoaderLoaded);
}

}  // namespace
}  // namespace tesselo
