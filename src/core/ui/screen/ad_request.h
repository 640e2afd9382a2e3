// The wall's request for advertising items, made by the service client. Until
// the service client makes them, the fallback maker gives requests that are
// over at once and yield nothing, so no ad is placed.
#ifndef VISTRAMA_CORE_UI_SCREEN_AD_REQUEST_H_
#define VISTRAMA_CORE_UI_SCREEN_AD_REQUEST_H_

#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/installed_service.h"

namespace tesselo {

// The feed configuration's ad placement, from the service schema
// ("common/proto/FargroveInterface.pb.h").
class ClientConfig_FeedConfig_AdPlacement;

// One request for the ad columns of a wall showing one feed. Main thread only.
class AdRequest {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    // Ads arrived, or the request ended.
    virtual void OnAdsAvailable(AdRequest* request) = 0;
  };

  virtual void SetListener(Listener* listener) = 0;
  // Asks for `count` more columns of ads.
  virtual void RequestAds(int count) = 0;
  virtual int GetAvailableColumns() const = 0;
  // No more ads will come.
  virtual bool IsExhausted() const = 0;
  // The ad items of the next available column; false when none is left.
  virtual bool TakeColumn(std::vector<ContentItemPtr>* column) = 0;
  // Ends the request; the object is gone (or going) afterwards and calls no
  // listener again.
  virtual void Destroy() = 0;

 protected:
  virtual ~AdRequest() = default;
};

// Installed by the service client; a test installs its own.
class AdRequestMaker : public InstalledService<AdRequestMaker> {
 public:
  virtual ~AdRequestMaker() = default;
  // Never null.
  virtual AdRequest* Create(const ContentFeedPtr& feed,
                            const ClientConfig_FeedConfig_AdPlacement& placement, int rows) = 0;
  // Requests that are exhausted from the start.
  static AdRequestMaker* Fallback();
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_AD_REQUEST_H_
