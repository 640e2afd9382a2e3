// The wall of a real controller filled from the ads service: an RSS feed
// fetched from a loopback server, and its ad columns from the loopback ads
// service through the service client's request maker.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/rss_content_feed.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/service/usage/ads_service_request.h"
#include "core/ui/screen/ad_request.h"
#include "core/ui/screen/feed_controller.h"
#include "screen/served_content_fixture.h"
#include "screen/wall_test_support.h"
#include "support/loopback_http_server.h"
#include "support/service_config.h"
#include "support/service_server.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::ServiceServer;
using testing_support::U8;
using AdPlacement = ClientConfig_FeedConfig_AdPlacement;

// An RSS document of `count` items named `prefix` + number, each with a
// picture; marked as ads when `ads`.
std::string WallAdsRss(const std::string& prefix, int count, bool ads) {
  std::string xml = "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:media=\"" +
                    U8(kMediaRssNamespace) + "\"><channel><title>" + prefix + "</title>";
  for (int k = 0; k < count; ++k) {
    const std::string name = prefix + std::to_string(k);
    xml += "<item><title>" + name + "</title><link>http://site.test/" + name + "</link><guid>" +
           name + "</guid><media:content url=\"http://img.test/" + name +
           ".jpg\" type=\"image/jpeg\"/>";
    if (ads) {
      xml += "<media:category scheme=\"" + U8(kServiceCategoryScheme) + "\">ad</media:category>";
    }
    xml += "</item>";
  }
  return xml + "</channel></rss>";
}

class WallAdsServiceTest : public testing_support::WallTest,
                           protected testing_support::ServedContent {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartServing([](const LoopbackHttpServer::Request& request) {
      LoopbackHttpServer::Response response;
      if (request.target != "/feed.xml") return LoopbackHttpServer::Response::NotFound();
      response.headers = {{"Content-Type", "application/rss+xml"}};
      response.parts = {WallAdsRss("item-", 12, false)};
      return response;
    }));
    ASSERT_TRUE(ads_.Start());
    ads_.PointEngineAtIt();
    // Every feed draws an ad column every third column, in all rows.
    ClientConfig record;
    ClientConfig_FeedConfig* entry = record.add_feed_config();
    entry->set_feed_uri_regex(".*");
    AdPlacement* placement = entry->add_ad_placement();
    placement->set_percent(100.0f);
    placement->set_placement_mode(AdPlacement::kAllRows);
    placement->set_column_spacing(3);
    ASSERT_TRUE(testing_support::LoadServiceConfig(record));
    WallTest::SetUp();
  }
  void TearDown() override {
    feeds_->ClearFeed();
    WallTest::TearDown();
    ads_.Stop();
    pump_.Drain();
    StopServing(pump_);
    testing_support::ResetServiceConfig();
  }

  // The ad cells of the wall, in wall order.
  std::vector<WallCell*> AdCells() const {
    std::vector<WallCell*> ads;
    for (const auto& cell : wall_->cells()) {
      if (cell->item()->kind_ == 1) ads.push_back(cell.get());
    }
    return ads;
  }

  ServiceServer ads_;
  AdsServiceRequestMaker maker_;
  AdRequestMaker::ScopedInstall installMaker_{&maker_};
};

TEST_F(WallAdsServiceTest, TheWallShowsAWholeAdColumnFromTheAdsService) {
  ASSERT_EQ(wall_->GetRows(), 2);
  ads_.SetDefault("/ads", ServiceServer::Reply::Bytes(WallAdsRss("ad-", 6, true)));
  auto feed = std::make_shared<RssContentFeed>(Utf8ToUtf16(server_->Url("/feed.xml")));
  feed->Initialize();
  feeds_->SetFeed(feed);
  ASSERT_TRUE(pump_.StepUntil([&] { Step(1.0 / 60); }, [&] { return AdCells().size() >= 2; }));

  // The first ad column: both rows, the service's first two ads, in one
  // column after four feed items.
  const std::vector<WallCell*> ads = AdCells();
  EXPECT_EQ(U8(ads[0]->item()->guid_), "ad-0");
  EXPECT_EQ(U8(ads[1]->item()->guid_), "ad-1");
  EXPECT_EQ(ads[0]->column(), ads[1]->column());
  EXPECT_EQ(ads[0]->row(), 1);
  EXPECT_EQ(ads[1]->row(), 2);
  EXPECT_EQ(ads[0]->index(), 4);
  for (WallCell* cell : ads) {
    EXPECT_EQ(cell->item()->GetFeed(), feed);
    EXPECT_EQ(cell->item()->pageUrl_, feed->GetUrl());
  }
  // What the wall asked the service for (no usage log is installed here to
  // fill the client information).
  const std::vector<ServiceServer::Request> requests = ads_.requests("/ads");
  ASSERT_GE(requests.size(), 1u);
  AdsRequest sent;
  ASSERT_TRUE(sent.ParsePartialFromString(requests[0].body));
  EXPECT_EQ(sent.wall_ads().feed_uri(), U8(feed->GetUrl()));
  EXPECT_EQ(sent.wall_ads().num_rows(), 2);
  EXPECT_GT(sent.wall_ads().num_ads_requested(), 0);
  EXPECT_EQ(sent.wall_ads().num_ads_requested() % 2, 0);
  EXPECT_FALSE(sent.wall_ads().ad_placement().has_percent());
}

// Without an ads address every request fails at once, from inside the
// wall's own layout: the wall shows the feed alone.
TEST_F(WallAdsServiceTest, WithoutAnAdsAddressTheWallShowsTheFeedAlone) {
  ads_.Stop();
  auto feed = std::make_shared<RssContentFeed>(Utf8ToUtf16(server_->Url("/feed.xml")));
  feed->Initialize();
  feeds_->SetFeed(feed);
  ASSERT_TRUE(
      pump_.StepUntil([&] { Step(1.0 / 60); }, [&] { return wall_->cells().size() == 12u; }));
  EXPECT_TRUE(AdCells().empty());
  ASSERT_NE(wall_->ad_request(), nullptr);
  EXPECT_TRUE(wall_->ad_request()->IsExhausted());
  EXPECT_TRUE(ads_.requests("/ads").empty());
}

}  // namespace
}  // namespace tesselo
