/*
 * Stands in for a real source of ads: the requests made here hold no columns and count as
 * exhausted, so callers need no special case.
 */
#include "core/ui/screen/ad_request.h"

namespace tesselo {

namespace {

class NoAdRequest : public AdRequest {
 public:
  void SetListener(Listener*) override {}
  void RequestAds(int) override {}
  int GetAvailableColumns() const override { return 0; }
  bool IsExhausted() const override { return true; }
  bool TakeColumn(std::vector<ContentItemPtr>*) override { return false; }
  // Frees the object itself, as the protected base destructor bars deletion through an AdRequest
  // pointer.
  void Destroy() override { delete this; }
};

class NoAdRequestMaker : public AdRequestMaker {
 public:
  AdRequest* Create(const ContentFeedPtr&, const ClientConfig_FeedConfig_AdPlacement&,
                    int) override {
    return new NoAdRequest;
  }
};

}  // namespace

AdRequestMaker* AdRequestMaker::Fallback() {
  static AdRequestMaker* const none = new NoAdRequestMaker;
  return none;
}

}  // namespace tesselo
