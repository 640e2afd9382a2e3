// The phases of the work, and what moves between them:
//
//   Idle --Refresh (item and size set)--> Stale --posted start--> Creating
//   --layout applied--> LoadingMedia --no awaited load left--> Measuring
//   --measured--> Ready --not frozen, no size animation--> Showing --> Idle
//
// Creating ends in Failed when there is no main layout; the elements of the
// layout before stay on screen. A start in display state 0 clears everything
// and ends in Idle. A refresh during Creating or LoadingMedia restarts only
// when it recreates (the running work measures with the new size anyway);
// during Showing it is remembered and performed when the show ends. Ready
// waits while frozen or while the layer's size animation runs; unfreezing or
// the end of the animation posts the show.
//
// Invariants: at most one request is pending and the layer is its listener;
// a request is pending only in Creating or Measuring; measured_ is set only
// in Ready and Showing; every step the machine posts to the main queue is
// dropped once the machine is gone; the layout on screen is in the replay's
// current group, the one fading out in its previous group.
#include "core/layout/layer/layout_phase_machine.h"

#include <utility>

#include "core/foundation/post_reply.h"
#include "core/foundation/thread_check.h"
#include "core/layout/create_layout_request.h"
#include "core/layout/layer/layout_layer_rules.h"
#include "core/layout/layer/layout_media_loader.h"
#include "core/layout/layer/layout_render_replay.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/layout/layout_context.h"
#include "core/layout/render_layout_request.h"
#include "core/layout/vs_layout.h"

namespace tesselo {

LayoutPhaseMachine::LayoutPhaseMachine(VsLayoutLayer* layer, LayoutMediaLoader* media,
                                       LayoutRenderReplay* replay)
    : layer_(layer), media_(media), replay_(replay) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

LayoutPhaseMachine::~LayoutPhaseMachine() { ReleasePendingRequest(); }

void LayoutPhaseMachine::SetPhase(Phase phase, bool notify) {
  phase_ = phase;
  if (!notify) return;
  if (VsLayoutLayer::LayoutListener* listener = layer_->listener())
    listener->OnLayoutPhaseChanged(layer_);
}

void LayoutPhaseMachine::PostGuarded(void (LayoutPhaseMachine::*method)()) {
  PostToMain(weakFactory_.GetWeakPtr(),
             [method](LayoutPhaseMachine& machine) { (machine.*method)(); });
}

void LayoutPhaseMachine::SetDisplayState(int state) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (state == displayState_) return;
  displayState_ = state;
  Refresh(true);
}

void LayoutPhaseMachine::SetLayoutSize(const TSSize& size) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (size == layoutSize_) return;
  layoutSize_ = size;
  Refresh(false);
}

void LayoutPhaseMachine::SetScale(float scale) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (scale == scale_) return;
  scale_ = scale;
  Refresh(false);
}

void LayoutPhaseMachine::SetActive(bool active) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (active == active_) return;
  active_ = active;
  Refresh(false);
}

void LayoutPhaseMachine::SetFrozen(bool frozen) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (frozen == frozen_) return;
  frozen_ = frozen;
  if (!frozen_ && phase_ == kPhaseReady) PostGuarded(&LayoutPhaseMachine::Show);
}

void LayoutPhaseMachine::SetLayout(const std::shared_ptr<vistrama_layout::VsLayout>& layout) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (layout == layout_) return;
  Cancel();
  usedProperties_.clear();
  SetPhase(kPhaseCreating, true);
  Apply(layout, {});
}

void LayoutPhaseMachine::Refresh(bool recreate) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!layer_->item() || !HasLayoutArea(layoutSize_)) return;
  const bool auto_create = layer_->auto_create();
  if (recreate && !auto_create) return;
  if (showing_) {
    SetPhase(kPhaseStale, false);
    if (recreate) refreshAfterShow_ = true;
    return;
  }
  if (phase_ != kPhaseStale && auto_create) {
    if (!recreate && phase_ < kPhaseMeasuring) return;
    Cancel();
    PostGuarded(&LayoutPhaseMachine::Start);
  }
  if (recreate && layout_) {
    layout_.reset();
    usedProperties_.clear();
  }
}

void LayoutPhaseMachine::Start() {
  if (displayState_ == 0) {
    Clear();
    return;
  }
  SetPhase(kPhaseCreating, true);
  if (layout_) {
    Apply(layout_, usedProperties_);
    return;
  }
  auto* request = new vistrama_layout::CreateLayoutRequest();
  request->set_listener(layer_);
  pendingRequest_ = request;
  request->Start(layer_->item(), displayState_, false);
}

void LayoutPhaseMachine::OnRequestComplete(vistrama_layout::LayoutRequest* request) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  pendingRequest_ = nullptr;
  if (phase_ == kPhaseCreating) {
    auto* create = static_cast<vistrama_layout::CreateLayoutRequest*>(request);
    layouts_.clear();
    for (const auto& [id, layout] : create->layouts()) layouts_[id] = layout;
    auto main = layouts_.find(string16());
    Apply(main == layouts_.end() ? nullptr : main->second, create->used_parameters());
  } else if (phase_ == kPhaseMeasuring) {
    auto* render = static_cast<vistrama_layout::RenderLayoutRequest*>(request);
    const TSSize size = render->size();
    OnMeasured(render->TakeContext(), size);
  }
  request->Release();
}

void LayoutPhaseMachine::Apply(const std::shared_ptr<vistrama_layout::VsLayout>& layout,
                               const std::vector<string16>& used_properties) {
  if (!layout) {
    SetPhase(kPhaseFailed, true);
    return;
  }
  layout_ = layout;
  usedProperties_ = used_properties;
  layer_->SetTransitionDuration(LayoutTransitionDuration(shownDisplayState_, displayState_));
  media_->Apply(*layout);
  windowFrameStyle_ = layout->windowFrameStyle;
  SetPhase(kPhaseLoadingMedia, true);
  UpdateProgress();
  if (media_->pending_loads() == 0) StartMeasure();
}

void LayoutPhaseMachine::OnMediaLoadEnded(bool remeasure) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (phase_ == kPhaseLoadingMedia) {
    if (media_->pending_loads() == 0) StartMeasure();
  } else if (remeasure) {
    Refresh(false);
  }
  UpdateProgress();
}

void LayoutPhaseMachine::StartMeasure() {
  auto* request = new vistrama_layout::RenderLayoutRequest();
  request->set_listener(layer_);
  request->set_layout(layout_);
  request->set_available_size(layoutSize_);
  media_->SetImageSizes(request);
  pendingRequest_ = request;
  SetPhase(kPhaseMeasuring, true);
  request->Start();
}

void LayoutPhaseMachine::OnMeasured(std::unique_ptr<vistrama_layout::LayoutContext> context,
                                    const TSSize& size) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  measured_ = std::move(context);
  measuredSize_ = size;
  targetSize_ = TSSize{size.w * scale_, size.h * scale_};
  SetPhase(kPhaseReady, true);
  if (!layer_->IsResizing() && !frozen_) Show();
}

void LayoutPhaseMachine::OnResizeEnded() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (phase_ == kPhaseReady && !frozen_) PostGuarded(&LayoutPhaseMachine::Show);
}

void LayoutPhaseMachine::Show() {
  if (phase_ != kPhaseReady || !measured_) return;
  replay_->set_previous_size(layer_->GetBounds().size);
  showing_ = true;
  SetPhase(kPhaseShowing, true);
  shownSize_ = layoutSize_;
  shownScale_ = scale_;
  shownActive_ = active_;
  shownDisplayState_ = displayState_;

  replay_->BeginShow(scale_, layer_->transition_duration());
  measured_->set_render_context(layer_);
  measured_->Render(TSRect{TSPoint{}, measuredSize_});
  showing_ = false;
  const bool refresh_after_show = refreshAfterShow_;
  refreshAfterShow_ = false;
  replay_->EndShow(layout_);

  if (phase_ == kPhaseStale) {
    SetPhase(kPhaseShowing, false);
    Refresh(refresh_after_show);
    return;
  }
  SetPhase(kPhaseIdle, true);
  if (layer_->transition_duration() == 0.0) layer_->FinishAnimations();
}

void LayoutPhaseMachine::ScaleShown(float factor) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  shownScale_ *= factor;
}

void LayoutPhaseMachine::UpdateProgress() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  float progress = -1.0f;
  if (phase_ != kPhaseStale && phase_ != kPhaseCreating)
    progress = ComputeMediaProgress(media_->ProgressSamples());
  SetProgress(progress);
}

void LayoutPhaseMachine::SetProgress(float progress) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (progress == progress_) return;
  progress_ = progress;
  if (VsLayoutLayer::LayoutListener* listener = layer_->listener())
    listener->OnLayoutProgress(layer_, progress);
}

void LayoutPhaseMachine::ReleasePendingRequest() {
  if (!pendingRequest_) return;
  pendingRequest_->set_listener(nullptr);
  pendingRequest_->Release();
  pendingRequest_ = nullptr;
}

void LayoutPhaseMachine::Cancel() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  media_->Cancel();
  ReleasePendingRequest();
  measured_.reset();
  SetPhase(kPhaseStale, true);
}

void LayoutPhaseMachine::Clear() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ReleasePendingRequest();
  replay_->Clear();
  media_->Clear();
  layout_.reset();
  usedProperties_.clear();
  displayState_ = 0;
  layoutSize_ = TSSize();
  scale_ = 1.0f;
  active_ = true;
  shownSize_ = TSSize();
  shownScale_ = 1.0f;
  shownActive_ = true;
  shownDisplayState_ = 0;
  SetPhase(kPhaseIdle, false);
}

}  // namespace tesselo
