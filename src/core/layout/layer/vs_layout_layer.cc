// The layer's work moves through phases:
//
//   Idle --Refresh (item and size set)--> Stale --posted start--> Creating
//   --layout applied--> LoadingMedia --no awaited load left--> Measuring
//   --measured--> Ready --not frozen, no size animation--> Showing --> Idle
//
// Creating ends in Failed when there is no main layout; the elements of the
// layout before stay on screen. A start in display state 0 clears everything
// and ends in Idle. A refresh during Creating or LoadingMedia restarts only
// when it recreates (the running work measures with the new size anyway);
// during Showing it is remembered and performed when the show ends.
//
// Invariants: at most one request is pending and the layer is its listener;
// every task posted to the main queue checks destroyedFlag_ before touching
// the layer; the layout on screen is in currentGroup_, the one fading out in
// previousGroup_.
#include "core/layout/layer/vs_layout_layer.h"

#include <cfloat>
#include <utility>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/utf.h"
#include "core/layout/create_layout_request.h"
#include "core/layout/layer/layout_layer_rules.h"
#include "core/layout/layout_context.h"
#include "core/layout/render_layout_request.h"
#include "core/layout/vs_layout.h"
#include "core/render/window.h"

namespace tesselo {

namespace {

const char16 kStateProperty[] = u"com.vistrama.state";
const char16 kXmlOverrideProperty[] = u"com.vistrama.xml-override";
// Elements fainter than this when a new show begins are not worth fading.
constexpr float kInvisibleOpacity = 0.05f;

bool HasArea(const TSSize& size) { return size.w >= FLT_EPSILON && size.h >= FLT_EPSILON; }

// Reading an animated value may end it; a copy keeps the element's own.
float CurrentOpacity(const VsLayoutElement* element) {
  AnimatedValue<float> opacity = element->opacity();
  return opacity.GetCurrent();
}

}  // namespace

VsLayoutLayer::VsLayoutLayer(bool load_tracker_images)
    : currentGroup_(std::make_unique<ElementGroup>()),
      previousGroup_(std::make_unique<ElementGroup>()),
      destroyedFlag_(std::make_shared<bool>(false)),
      loadTrackerImages_(load_tracker_images) {
  if (EngineGlobals* globals = EngineGlobals::Instance()) {
    if (globals->preferences)
      globals->preferences->propertyChanged_.connect(this, &VsLayoutLayer::OnPropertyChanged);
    if (globals->systemProperties)
      globals->systemProperties->propertyChanged_.connect(this, &VsLayoutLayer::OnPropertyChanged);
  }
}

VsLayoutLayer::~VsLayoutLayer() {
  listener_ = nullptr;
  ConnectItem(false);
  CancelLayout();
  ClearLayout();
  *destroyedFlag_ = true;
}

bool VsLayoutLayer::ClipsChildHits() { return true; }

bool VsLayoutLayer::IgnoresMouse() { return true; }

void VsLayoutLayer::SetPhase(Phase phase, bool notify) {
  phase_ = phase;
  if (notify && listener_) listener_->OnLayoutPhaseChanged(this);
}

void VsLayoutLayer::PostGuarded(void (VsLayoutLayer::*method)()) {
  std::shared_ptr<bool> destroyed = destroyedFlag_;
  ThreadQueue::Main()->Post([this, destroyed, method] {
    if (*destroyed) return;
    (this->*method)();
  });
}

void VsLayoutLayer::ConnectItem(bool connect) {
  if (!item_) return;
  std::shared_ptr<ContentFeed> feed = item_->GetFeed();
  if (connect) {
    item_->propertyChanged_.connect(this, &VsLayoutLayer::OnPropertyChanged);
    if (feed) feed->propertyChanged_.connect(this, &VsLayoutLayer::OnPropertyChanged);
  } else {
    item_->propertyChanged_.disconnect(this);
    if (feed) feed->propertyChanged_.disconnect(this);
  }
}

void VsLayoutLayer::SetItem(const std::shared_ptr<ContentItem>& item) {
  if (item == item_) return;
  ConnectItem(false);
  item_ = item;
  ConnectItem(true);
  Refresh(true);
}

void VsLayoutLayer::SetDisplayState(int state) {
  if (state == displayState_) return;
  if (state < 0 || state >= vistrama_layout::kLayoutStateCount) return;
  if (item_) {
    if (state < 4) {
      item_->Remove(kStateProperty, PropertyGroup::kChangeInternal);
    } else {
      item_->Set(kStateProperty, vistrama_layout::kLayoutStateNames[state],
                 PropertyGroup::kChangeInternal);
    }
  }
  displayState_ = state;
  Refresh(true);
}

void VsLayoutLayer::SetLayoutSize(const TSSize& size) {
  if (size == layoutSize_) return;
  layoutSize_ = size;
  Refresh(false);
}

void VsLayoutLayer::SetScale(float scale) {
  if (scale == scale_) return;
  scale_ = scale;
  Refresh(false);
}

void VsLayoutLayer::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  Refresh(false);
}

void VsLayoutLayer::SetFrozen(bool frozen) {
  if (frozen == frozen_) return;
  frozen_ = frozen;
  if (!frozen_ && phase_ == kPhaseReady) PostGuarded(&VsLayoutLayer::ShowComputedLayout);
}

void VsLayoutLayer::SetLayout(const std::shared_ptr<vistrama_layout::VsLayout>& layout) {
  if (layout == layout_) return;
  CancelLayout();
  usedProperties_.clear();
  SetPhase(kPhaseCreating, true);
  ApplyLayout(layout, {});
}

void VsLayoutLayer::Refresh(bool recreate) {
  if (!item_ || !HasArea(layoutSize_)) return;
  if (recreate && !autoCreate_) return;
  if (showing_) {
    SetPhase(kPhaseStale, false);
    if (recreate) refreshAfterShow_ = true;
    return;
  }
  if (phase_ != kPhaseStale && autoCreate_) {
    if (!recreate && phase_ < kPhaseMeasuring) return;
    CancelLayout();
    PostGuarded(&VsLayoutLayer::StartLayout);
  }
  if (recreate && layout_) {
    layout_.reset();
    usedProperties_.clear();
  }
}

void VsLayoutLayer::StartLayout() {
  if (displayState_ == 0) {
    ClearLayout();
    return;
  }
  SetPhase(kPhaseCreating, true);
  if (layout_) {
    ApplyLayout(layout_, usedProperties_);
    return;
  }
  auto* request = new vistrama_layout::CreateLayoutRequest();
  request->set_listener(this);
  pendingRequest_ = request;
  request->Start(item_, displayState_, false);
}

void VsLayoutLayer::OnLayoutRequestComplete(vistrama_layout::LayoutRequest* request) {
  pendingRequest_ = nullptr;
  if (phase_ == kPhaseCreating) {
    auto* create = static_cast<vistrama_layout::CreateLayoutRequest*>(request);
    layouts_.clear();
    for (const auto& [id, layout] : create->layouts()) layouts_[id] = layout;
    auto main = layouts_.find(string16());
    ApplyLayout(main == layouts_.end() ? nullptr : main->second, create->used_parameters());
  } else if (phase_ == kPhaseMeasuring) {
    auto* render = static_cast<vistrama_layout::RenderLayoutRequest*>(request);
    const TSSize size = render->size();
    OnLayoutMeasured(render->TakeContext(), size);
  }
  request->Release();
}

void VsLayoutLayer::ApplyLayout(const std::shared_ptr<vistrama_layout::VsLayout>& layout,
                                const std::vector<string16>& used_properties) {
  if (!layout) {
    SetPhase(kPhaseFailed, true);
    return;
  }
  layout_ = layout;
  usedProperties_ = used_properties;
  transitionDuration_ = LayoutTransitionDuration(shownDisplayState_, displayState_);
  windowFrameStyle_ = layout->windowFrameStyle;
  SetPhase(kPhaseLoadingMedia, true);
  UpdateProgress();
  // No media is loaded yet, so nothing is awaited.
  StartMeasure();
}

void VsLayoutLayer::StartMeasure() {
  auto* request = new vistrama_layout::RenderLayoutRequest();
  request->set_listener(this);
  request->set_layout(layout_);
  request->set_available_size(layoutSize_);
  pendingRequest_ = request;
  SetPhase(kPhaseMeasuring, true);
  request->Start();
}

void VsLayoutLayer::OnLayoutMeasured(std::unique_ptr<vistrama_layout::LayoutContext> context,
                                     const TSSize& size) {
  measured_ = std::move(context);
  measuredSize_ = size;
  targetSize_ = TSSize{size.w * scale_, size.h * scale_};
  SetPhase(kPhaseReady, true);
  if (!sizeAnimation_.IsRunning() && !frozen_) ShowComputedLayout();
}

void VsLayoutLayer::ShowComputedLayout() {
  if (phase_ != kPhaseReady || !measured_) return;
  previousSize_ = GetBounds().size;
  showing_ = true;
  SetPhase(kPhaseShowing, true);
  shownSize_ = layoutSize_;
  shownScale_ = scale_;
  shownActive_ = active_;
  shownDisplayState_ = displayState_;
  safeRect_ = TSRect();

  std::swap(currentGroup_, previousGroup_);
  currentGroup_->opacity = 1.0f;
  currentGroup_->scale = scale_;
  currentGroup_->stretchX = 1.0f;
  currentGroup_->stretchY = 1.0f;
  fade_.from = 1.0f;
  fade_.to = 0.0f;
  fade_.startTime = Window::GetFrameTime();
  fade_.duration = static_cast<float>(transitionDuration_);
  ClearGroup(currentGroup_.get());

  measured_->set_render_context(this);
  measured_->Render(TSRect{TSPoint{}, measuredSize_});
  currentGroup_->layout = layout_;
  showing_ = false;
  const bool refresh_after_show = refreshAfterShow_;
  refreshAfterShow_ = false;

  const std::vector<VsLayoutElement*> old_members = previousGroup_->members;
  for (VsLayoutElement* element : old_members) {
    if (CurrentOpacity(element) < kInvisibleOpacity) {
      RemoveElement(element);
    } else {
      element->reused_ = false;
    }
  }

  if (phase_ == kPhaseStale) {
    SetPhase(kPhaseShowing, false);
    Refresh(refresh_after_show);
    return;
  }
  SetPhase(kPhaseIdle, true);
  if (transitionDuration_ == 0.0) FinishAnimations();
}

void VsLayoutLayer::BeginRender(const TSSize&) {
  if (!HasArea(sizeAnimation_.to)) {
    sizeAnimation_.SetTarget(targetSize_, false, 0.0f);
    SetBounds(TSRect{TSPoint{}, targetSize_});
  } else {
    sizeAnimation_.SetTarget(targetSize_, true, static_cast<float>(transitionDuration_));
  }
}

void VsLayoutLayer::MeasureText(const std::string&, size_t, size_t, const FontSpec*, TSSize*,
                                float*, float*) {}

void VsLayoutLayer::FinishAnimations() {
  sizeAnimation_.duration = -1.0f;
  fade_.duration = -1.0f;
  SetBounds(TSRect{TSPoint{}, sizeAnimation_.to});
  for (VsLayoutElement* element : elements_) element->FinishAnimation();
  UpdateAnimations();
  transitionDuration_ = 0.0;
}

void VsLayoutLayer::ScaleShownLayout(float factor) {
  currentGroup_->scale *= factor;
  previousGroup_->scale *= factor;
  shownScale_ *= factor;
  previousSize_ = TSSize{previousSize_.w * factor, previousSize_.h * factor};
  sizeAnimation_.from = TSSize{sizeAnimation_.from.w * factor, sizeAnimation_.from.h * factor};
  sizeAnimation_.to = TSSize{sizeAnimation_.to.w * factor, sizeAnimation_.to.h * factor};
}

bool VsLayoutLayer::IsLayoutInteractive() const { return layout_ && layout_->interactive; }

std::string VsLayoutLayer::GetLayoutLogId() const {
  return layout_ ? layout_->logId : std::string();
}

TSSize VsLayoutLayer::GetSize() { return targetSize_; }

void VsLayoutLayer::Update(Window*) {
  if (sizeAnimation_.IsRunning() || fade_.IsRunning()) UpdateAnimations();
  HideCoveredBackground();
}

void VsLayoutLayer::Draw(Window*) {}

void VsLayoutLayer::UpdateAnimations() {
  if (sizeAnimation_.IsRunning()) {
    const TSSize size = sizeAnimation_.GetCurrent();
    SetBounds(TSRect{TSPoint{}, size});
    const TSSize target = sizeAnimation_.to;
    currentGroup_->stretchX = target.w > 0.0f ? size.w / target.w : 1.0f;
    currentGroup_->stretchY = target.h > 0.0f ? size.h / target.h : 1.0f;
    previousGroup_->stretchX = previousSize_.w > 0.0f ? size.w / previousSize_.w : 1.0f;
    previousGroup_->stretchY = previousSize_.h > 0.0f ? size.h / previousSize_.h : 1.0f;
    if (!sizeAnimation_.IsRunning() && phase_ == kPhaseReady && !frozen_)
      PostGuarded(&VsLayoutLayer::ShowComputedLayout);
  }
  if (fade_.IsRunning()) {
    const float progress = fade_.GetProgress();
    previousGroup_->opacity = fade_.from + (fade_.to - fade_.from) * progress;
    if (!fade_.IsRunning()) {
      ClearGroup(previousGroup_.get());
      if (listener_) listener_->OnLayoutTransitionFinished(this);
    }
  }
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void VsLayoutLayer::UpdateProgress() {
  float progress = -1.0f;
  if (phase_ != kPhaseStale && phase_ != kPhaseCreating) progress = ComputeMediaProgress({});
  if (progress == progress_) return;
  progress_ = progress;
  if (listener_) listener_->OnLayoutProgress(this, progress);
}

void VsLayoutLayer::HideCoveredBackground() {
  const std::vector<VsLayoutElement*>& members = currentGroup_->members;
  if (members.size() < 2 || members.front()->IsHidden()) return;
  VsLayoutElement* background = members.front();
  const TSRect base = background->frame().to;
  std::vector<TSRect> opaque;
  for (size_t i = 1; i < members.size(); ++i) {
    VsLayoutElement* element = members[i];
    if (element->IsHidden() || CurrentOpacity(element) <= 0.99f || !element->IsOpaque()) continue;
    opaque.push_back(element->frame().to);
  }
  if (FramesCoverBackground(base, opaque)) background->SetHidden(true);
}

void VsLayoutLayer::ReleasePendingRequest() {
  if (!pendingRequest_) return;
  pendingRequest_->set_listener(nullptr);
  pendingRequest_->Release();
  pendingRequest_ = nullptr;
}

void VsLayoutLayer::CancelLayout() {
  ReleasePendingRequest();
  measured_.reset();
  SetPhase(kPhaseStale, true);
}

void VsLayoutLayer::ClearLayout() {
  ReleasePendingRequest();
  ClearGroup(currentGroup_.get());
  ClearGroup(previousGroup_.get());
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

void VsLayoutLayer::ClearGroup(ElementGroup* group) {
  const std::vector<VsLayoutElement*> members = group->members;
  for (VsLayoutElement* element : members) RemoveElement(element);
  group->layout.reset();
}

void VsLayoutLayer::RemoveElement(VsLayoutElement* element) {
  if (!element->id_.empty()) elementsById_.erase(element->id_);
  elements_.erase(element);
  delete element;
}

void VsLayoutLayer::OnPropertyChanged(PropertyGroup*, const string16& name, const string16*,
                                      PropertyGroup::ChangeMode) {
  if (name == kXmlOverrideProperty) {
    Refresh(true);
    return;
  }
  for (const string16& used : usedProperties_) {
    if (used == name) {
      Refresh(true);
      return;
    }
  }
}

void VsLayoutLayer::OnElementClicked(const std::string& id, VsLayoutElement::Type kind,
                                     const std::vector<vistrama_layout::LayoutAction>& actions) {
  ClickTask task;
  task.layer = this;
  task.item = item_;
  task.elementId = id;
  task.kind = kind;
  task.actions = actions;
  task.destroyed = destroyedFlag_;
  ThreadQueue::Main()->Post([task = std::move(task)] {
    if (*task.destroyed) return;
    task.layer->RunActions(task);
  });
}

void VsLayoutLayer::RunActions(const ClickTask&) {}

}  // namespace tesselo
