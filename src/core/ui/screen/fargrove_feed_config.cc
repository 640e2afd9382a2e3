#include "core/ui/screen/fargrove_feed_config.h"

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/thread_check.h"

#include <cstdint>

namespace tesselo {

namespace {
using Placement = ClientConfig_FeedConfig_AdPlacement;
}  // namespace

FargroveFeedConfig::FargroveFeedConfig() : adPlacement_(std::make_unique<Placement>()) {}

FargroveFeedConfig::~FargroveFeedConfig() = default;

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
