// A wall window's choice of the service's feed configuration: for the
// window's feed, the first feed_config entry whose regular expression matches
// the feed's URL, and of it one drawn logging alternative and one drawn ad
// placement. The usage log asks it how to log item and feed events; the wall
// asks it whether and where to place ads.
#ifndef VISTRAMA_CORE_UI_SCREEN_FARGROVE_FEED_CONFIG_H_
#define VISTRAMA_CORE_UI_SCREEN_FARGROVE_FEED_CONFIG_H_

#include <map>
#include <memory>
#include <vector>

namespace tesselo {

class ContentFeed;
class FargroveConfig;
// From the service schema ("common/proto/FargroveInterface.pb.h").
class ClientConfig_FeedConfig_AdPlacement;
enum LogSetting : int;
enum UserActivityLog_ItemIntro_ItemRole : int;

// Made by the wall controller. Main thread only.
class FargroveFeedConfig {
 public:
  // The event classes of the logging alternatives.
  enum EventClass { kAdEvents = 0, kContentEvents = 1, kFeedEvents = 2 };

  // Reads `config` (not owned; null: FargroveConfig::Instance()) at each
  // selection. Starts as for no feed.
  explicit FargroveFeedConfig(FargroveConfig* config = nullptr);
  ~FargroveFeedConfig();
  FargroveFeedConfig(const FargroveFeedConfig&) = delete;
  FargroveFeedConfig& operator=(const FargroveFeedConfig&) = delete;

  // Chooses afresh for the window's feed (null: none): every class logged
  // anonymized and no ads, then, for the first entry matching the feed's
  // URL, one draw for its logging alternative and one for its placement.
  void SelectForFeed(const std::shared_ptr<ContentFeed>& feed);
  // The setting of feed events.
  LogSetting GetFeedLogSetting() const;
  // The setting of an item's events by its role: content or ad events;
  // kLogAnonymized for any other role.
  LogSetting GetItemLogSetting(UserActivityLog_ItemIntro_ItemRole role) const;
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
  // The configuration's log buffering setting send_on_every_feed.
  bool SendsLogOnEveryFeed() const;
  const std::shared_ptr<ContentFeed>& selected_feed() const { return feed_; }
  // The ad placement chosen: the schema's defaults (no ads) unless an
  // alternative was drawn.
  const ClientConfig_FeedConfig_AdPlacement& ad_placement() const { return *adPlacement_; }
  const ClientConfig_FeedConfig_AdPlacement& GetAdPlacement() const { return *adPlacement_; }
  void set_ad_placement(const ClientConfig_FeedConfig_AdPlacement& placement);

 private:
  FargroveConfig* Config() const;

  FargroveConfig* const config_;
  std::shared_ptr<ContentFeed> feed_;
  // By EventClass; every class is present.
  std::map<int, LogSetting> logSettings_;
  std::unique_ptr<ClientConfig_FeedConfig_AdPlacement> adPlacement_;  // Never null.
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_FARGROVE_FEED_CONFIG_H_
