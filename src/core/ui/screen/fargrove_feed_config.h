// Placeholder of a wall window's choice of the service's feed configuration
// (log settings and ad placement): the defaults, which place no ads; a test
// may set the placement. The questions about the placement are answered from
// whatever placement is set.
#ifndef VISTRAMA_CORE_UI_SCREEN_FARGROVE_FEED_CONFIG_H_
#define VISTRAMA_CORE_UI_SCREEN_FARGROVE_FEED_CONFIG_H_

#include <memory>
#include <vector>

namespace tesselo {

class ContentFeed;
// The feed configuration's ad placement, from the service schema
// ("common/proto/FargroveInterface.pb.h").
class ClientConfig_FeedConfig_AdPlacement;

// Made by the wall controller. Main thread only.
class FargroveFeedConfig {
 public:
  FargroveFeedConfig();
  ~FargroveFeedConfig();
  FargroveFeedConfig(const FargroveFeedConfig&) = delete;
  FargroveFeedConfig& operator=(const FargroveFeedConfig&) = delete;

  // Chooses the configuration for the window's feed (null: none).
  void SelectForFeed(const std::shared_ptr<ContentFeed>& feed) { feed_ = feed; }
  // The placement's mode is not "no ads".
  bool HasAds() const;
  // column_spacing; 0 when unset.
  int GetAdColumnSpacing() const;
  // Ads in one wall column of `rows` rows: all rows, one, or the listed
  // rows, by the placement's mode.
  int GetAdRowCount(int rows) const;
  // The 0-based rows of one ad column; `seed` is the column number. A drawn
  // row always lies within [0, rows); listed rows are given as they stand.
  std::vector<int> GetAdRows(int seed, int rows) const;
  // The log buffering setting send_on_every_feed: true, the default, while
  // no configuration gives one.
  bool SendsLogOnEveryFeed() const { return true; }
  const std::shared_ptr<ContentFeed>& selected_feed() const { return feed_; }
  // The ad placement of the chosen configuration: the proto's defaults (no
  // ads, no margins, no border colour) until configurations are chosen.
  const ClientConfig_FeedConfig_AdPlacement& ad_placement() const { return *adPlacement_; }
  void set_ad_placement(const ClientConfig_FeedConfig_AdPlacement& placement);

 private:
  std::shared_ptr<ContentFeed> feed_;
  std::unique_ptr<ClientConfig_FeedConfig_AdPlacement> adPlacement_;  // Never null.
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_FARGROVE_FEED_CONFIG_H_
