/*
 * Picks, for one feed, how its events are logged and where its ads go, and answers questions from
 * that choice. SelectForFeed resets everything to anonymized logging and a default placement,
 * finds the first configuration entry whose expression matches the feed's URL, and draws one
 * alternative of each sort from it. The getters read only the stored result, so their answers stay
 * the same until the next selection or set_ad_placement; SendsLogOnEveryFeed is the exception and
 * asks the configuration each time.
 */
#include "core/ui/screen/fargrove_feed_config.h"

#include <cstdint>

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/content_feed.h"
#include "core/foundation/regex.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/service/fargrove_config.h"
#include "core/service/service_random.h"

namespace tesselo {

namespace {

using Placement = ClientConfig_FeedConfig_AdPlacement;
using Sampling = ClientConfig_FeedConfig_LogSampling;

// The first alternative whose running sum of percents (an absent one counts
// 0) exceeds one fresh draw; null when none does.
template <class Alternative>
const Alternative* DrawAlternative(
    const google::protobuf::RepeatedPtrField<Alternative>& alternatives) {
  // One draw serves the whole list. With percents 10 and 30 the running sums are 10 and 40, so a
  // draw of 25 takes the second alternative and a draw of 50 takes none.
  const double draw = DrawPercent();
  double sum = 0.0;
  for (const Alternative& alternative : alternatives) {
    sum += alternative.percent();
    if (draw < sum) return &alternative;
  }
  return nullptr;
}

}  // namespace

FargroveFeedConfig::FargroveFeedConfig(FargroveConfig* config)
    : config_(config), adPlacement_(std::make_unique<Placement>()) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SelectForFeed(nullptr);
}

FargroveFeedConfig::~FargroveFeedConfig() = default;

FargroveConfig* FargroveFeedConfig::Config() const {
  // Looked up at each use, so the shared instance is not needed when this object is constructed
  // without a configuration.
  return config_ != nullptr ? config_ : FargroveConfig::Instance();
}

void FargroveFeedConfig::SelectForFeed(const std::shared_ptr<ContentFeed>& feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  feed_ = feed;
  // All three classes are written here, which is what lets the getters use at() without a missing
  // key.
  for (int event_class : {kAdEvents, kContentEvents, kFeedEvents}) {
    logSettings_[event_class] = kLogAnonymized;
  }
  *adPlacement_ = Placement();
  // The constructor takes this way out, so it leaves the defaults in place without reading the
  // configuration.
  if (feed == nullptr) return;
  // The stored URL: script feeds are matched without their "jsfeed:".
  string16 url = feed->GetUrl();
  const string16 prefix = kJsFeedPrefix;
  if (url.compare(0, prefix.size(), prefix) == 0) url.erase(0, prefix.size());
  const ClientConfig_FeedConfig* chosen = nullptr;
  for (const ClientConfig_FeedConfig& entry : Config()->current_config().feed_config()) {
    if (Regex(Utf8ToUtf16(entry.feed_uri_regex())).Matches(url)) {
      // Order in the configuration decides: a later entry is not looked at, even if it matches
      // more closely or the chosen one has no alternatives.
      chosen = &entry;
      break;
    }
  }
  if (chosen == nullptr) return;
  // Two independent draws, always both, in this order.
  const Sampling* sampling = DrawAlternative(chosen->log_sampling());
  const Placement* placement = DrawAlternative(chosen->ad_placement());
  if (sampling != nullptr) {
    // A class the alternative does not mention keeps the anonymized setting from the reset above.
    if (sampling->has_ad_events()) logSettings_[kAdEvents] = sampling->ad_events();
    if (sampling->has_content_events()) logSettings_[kContentEvents] = sampling->content_events();
    if (sampling->has_feed_events()) logSettings_[kFeedEvents] = sampling->feed_events();
  }
  if (placement != nullptr) *adPlacement_ = *placement;
}

LogSetting FargroveFeedConfig::GetFeedLogSetting() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return logSettings_.at(kFeedEvents);
}

LogSetting FargroveFeedConfig::GetItemLogSetting(UserActivityLog_ItemIntro_ItemRole role) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  switch (role) {
    case UserActivityLog_ItemIntro_ItemRole_kRoleContent:
      return logSettings_.at(kContentEvents);
    case UserActivityLog_ItemIntro_ItemRole_kRoleAd:
      return logSettings_.at(kAdEvents);
    default:
      return kLogAnonymized;
  }
}

bool FargroveFeedConfig::SendsLogOnEveryFeed() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return Config()->GetSendOnEveryFeed();
}

void FargroveFeedConfig::set_ad_placement(const Placement& placement) { *adPlacement_ = placement; }

bool FargroveFeedConfig::HasAds() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return adPlacement_->placement_mode() != Placement::kNoAds;
}

int FargroveFeedConfig::GetAdColumnSpacing() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return adPlacement_->column_spacing();
}

int FargroveFeedConfig::GetAdRowCount(int rows) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  switch (adPlacement_->placement_mode()) {
    case Placement::kAllRows:
      return rows;
    case Placement::kRandomRow:
      return 1;
    case Placement::kIndexedRows:
      // The listed rows are counted without regard to `rows`, just as GetAdRows returns them
      // unfiltered.
      return adPlacement_->rows_size();
    default:
      return 0;
  }
}

std::vector<int> FargroveFeedConfig::GetAdRows(int seed, int rows) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<int> out;
  switch (adPlacement_->placement_mode()) {
    case Placement::kAllRows:
      for (int row = 0; row < rows; ++row) out.push_back(row);
      break;
    case Placement::kRandomRow: {
      if (rows <= 0) break;
      // 32-bit arithmetic with wrap-around; a negative remainder is folded
      // back into the rows.
      const uint32_t s = static_cast<uint32_t>(seed);
      const int32_t v = static_cast<int32_t>((s * 31u + 341u) * s + 713u);
      // The same seed and row count give the same row each time. For seed 2 and 4 rows, v is (62 +
      // 341) * 2 + 713 = 1519, and 1519 % 4 gives row 3.
      const int row = v % rows;
      out.push_back(row < 0 ? row + rows : row);
      break;
    }
    case Placement::kIndexedRows:
      out.assign(adPlacement_->rows().begin(), adPlacement_->rows().end());
      break;
    default:
      break;
  }
  return out;
}

}  // namespace tesselo
