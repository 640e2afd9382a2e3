// The least display of a feed: it keeps the feed and item it was given,
// counts view refreshes, carries no layout layer and leaves at once when
// asked to. The wall and the detail view stand on it until they are built.
#ifndef VISTRAMA_CORE_UI_SCREEN_PLACEHOLDER_DISPLAY_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_PLACEHOLDER_DISPLAY_LAYER_H_

#include "core/render/layer_2d.h"
#include "core/ui/screen/content_display_layer.h"

namespace tesselo {

class UIController;

// Owned by the content layer. Main thread only.
class PlaceholderDisplayLayer : public Layer2D, public ContentDisplayLayer {
 public:
  PlaceholderDisplayLayer(UIController* controller, ContentLayer* owner)
      : ContentDisplayLayer(owner), uiController_(controller) {}

  Layer* GetLayer() override { return this; }
  void RefreshView() override { ++refreshCount_; }
  void SetFeed(const ContentFeedPtr& feed) override { feed_ = feed; }
  void ShowItem(const ContentItemPtr& item) override { item_ = item; }
  VsLayoutLayer* GetTransitionLayer() override { return nullptr; }
  void PrepareTransitionLayer(VsLayoutLayer*) override {}
  void OnTransitionLayerLaidOut(VsLayoutLayer*) override {}
  void BeginTransitionOut() override;
  void CancelTransitionOut() override {}
  void TakeTransitionLayer(VsLayoutLayer*&, TSRect&) override {}
  void PlaceTransitionLayer(VsLayoutLayer*, TSRect&) override {}
  void AdoptTransitionLayer(VsLayoutLayer*&) override {}

  const ContentFeedPtr& feed() const { return feed_; }
  const ContentItemPtr& item() const { return item_; }
  int refresh_count() const { return refreshCount_; }
  UIController* controller() const { return uiController_; }

 private:
  UIController* uiController_;
  ContentFeedPtr feed_;
  ContentItemPtr item_;
  int refreshCount_ = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_PLACEHOLDER_DISPLAY_LAYER_H_
