// Switching displays.
//
// States: idle -> (ShowDisplay with a window and a current display) leaving
// -> (ContinueTransition from the leaving display) animating -> (the
// progress reaches 1) idle. CancelTransition returns to idle from either:
// an animating switch is finished at once, a leaving one is cancelled at the
// leaving display.
//
// Invariants: outside idle, the leaving display is the one that was current
// when the switch began; while animating, the current display is the
// entering one and the pane takes every point. Feed changes and selections
// that arrive while animating are held as two flags and handed to the
// current display once, when the switch finishes. A carried layer is owned
// here from TakeTransitionLayer until a display adopts it, or is deleted.
//
// Framing layouts: at most one request runs; starting one releases the
// previous one. Property changes that arrive while it runs are queued and
// looked up in the new dependency list once it completes.
#include "core/ui/screen/content_layer.h"

#include <algorithm>
#include <limits>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/thread_check.h"
#include "core/render/stats_log.h"
#include "core/render/transform3d.h"
#include "core/render/window.h"
#include "core/ui/screen/hud_layer.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/slideshow_controller.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/wall_cell.h"

namespace tesselo {

namespace {

// Sizes and opacities under this bound (about 1.2e-7) are treated as nothing: HasArea tests sizes
// against it, Layout tests opacities.
constexpr float kEpsilon = std::numeric_limits<float>::epsilon();
constexpr char16 kTransparentPixel[] = u"resource:images/transparent-pixel.png";
// Indexed by FramingLayout, like itemLayouts_ and the loops in ApplyLayouts, so the names must
// stay in the order of the enum.
constexpr const char16* kFramingNames[ContentLayer::kFramingCount] = {u"background", u"foreground",
                                                                      u"nav-bar"};

std::unique_ptr<VsLayoutLayer> MakeFramingLayer(UIController* controller, ContentLayer* listener) {
  auto layer = std::make_unique<VsLayoutLayer>(controller, true);
  // Fed by the content layer's requests, never by its own.
  layer->SetAutoCreate(false);
  // A raw pointer back to the content layer; its destructor clears it before the framing layers
  // go.
  layer->SetListener(listener);
  return layer;
}

// Tested before a height is used as a divisor. A zero, negative or NaN side fails, and the scales
// in ContinueTransition then stay at 1.
bool HasArea(const TSSize& size) { return size.w >= kEpsilon && size.h >= kEpsilon; }

bool Contains(const std::vector<string16>& names, const string16& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

ContentFeedPtr MakePlaceholderFeed() {
  ContentFeedPtr feed = ContentFeed::CreateEmpty();
  feed->Set(kFeedNavBarIconKey, kTransparentPixel, PropertyGroup::kChangeInitialize);
  return feed;
}

}  // namespace

// Children are added from back to front: background, the two displays, the pane, foreground. The
// wall starts out visible although no display is current yet, so the first ShowDisplay takes the
// immediate path through SetDisplay.
ContentLayer::ContentLayer(UIController* controller)
    : uiController_(controller),
      backgroundLayout_(MakeFramingLayer(controller, this)),
      wall_(controller, this),
      detail_(controller, this),
      focus_(controller->GetFocusMgr(), this),
      placeholderFeed_(MakePlaceholderFeed()),
      foregroundLayout_(MakeFramingLayer(controller, this)) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  AddChild(backgroundLayout_.get());
  AddChild(&wall_);
  AddChild(&detail_);
  AddChild(&transitionPane_);
  AddChild(foregroundLayout_.get());
  wall_.SetHidden(false);
  detail_.SetHidden(true);
  if (FeedController* feeds = controller->GetFeedController()) {
    feeds->feedEvent_.connect(this, &ContentLayer::OnFeedEvent);
  }
  // Feed, preference and system properties all arrive at OnPropertyChanged, which looks at the
  // name alone, so the same name in two groups counts as one dependency.
  EngineGlobals* globals = EngineGlobals::Instance();
  if (globals->preferences) {
    globals->preferences->propertyChanged_.connect(this, &ContentLayer::OnPropertyChanged);
  }
  if (globals->systemProperties) {
    globals->systemProperties->propertyChanged_.connect(this, &ContentLayer::OnPropertyChanged);
  }
}

// The request and the signals are let go first, while the members their callbacks use still exist.
// The carried layer is held by a raw pointer and is non-null here only when the layer dies in the
// middle of a switch.
ContentLayer::~ContentLayer() {
  ReleaseLayoutRequest();
  ObserveFeed(nullptr);
  EngineGlobals* globals = EngineGlobals::Instance();
  if (globals->preferences) globals->preferences->propertyChanged_.disconnect(this);
  if (globals->systemProperties) globals->systemProperties->propertyChanged_.disconnect(this);
  backgroundLayout_->SetListener(nullptr);
  foregroundLayout_->SetListener(nullptr);
  delete carriedLayer_;
  carriedLayer_ = nullptr;
}

VsLayoutLayer* ContentLayer::GetFramingLayer(FramingLayout which) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  switch (which) {
    case kBackground:
      return backgroundLayout_.get();
    case kForeground:
      return foregroundLayout_.get();
    case kNavBar:
      // The navigation bar's layer belongs to the HUD and cannot be reached before there is a main
      // layer, so callers must test the result for null.
      if (MainLayer* main = uiController_->GetMainLayer()) {
        return main->hud().GetUpperNav()->GetLayoutLayer();
      }
      return nullptr;
    default:
      return nullptr;
  }
}

ContentFeedPtr ContentLayer::CurrentFeed() const {
  FeedController* feeds = uiController_->GetFeedController();
  return feeds != nullptr ? feeds->GetFeed() : nullptr;
}

void ContentLayer::SetDefaultKeyLayer(ContentDisplayLayer* display) {
  if (Window* window = GetWindow()) {
    window->SetDefaultKeyLayer(display != nullptr ? display->GetLayer() : nullptr);
  }
}

// Asking again for the entering display changes nothing; asking for another one cancels first and
// then compares with whatever is current. With wall to detail under way, ShowDisplay(wall) while
// still leaving just cancels, since the wall never stopped being current. While animating, the
// cancel completes the switch, the detail view is current, and a new switch back to the wall
// begins.
void ContentLayer::ShowDisplay(ContentDisplayLayer* display) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!uiController_->IsWindowOpen()) return;
  if (GetWindow() == nullptr || currentDisplay_ == nullptr) {
    SetDisplay(display);
    return;
  }
  if (transitionState_ != kTransitionIdle) {
    if (display == enteringDisplay_) return;
    CancelTransition();
  }
  if (currentDisplay_ == display) return;
  // The state and both pointers are set before BeginTransitionOut because the display may call
  // ContinueTransition from inside it, and that call is ignored unless they match. The entering
  // display prepares the layer first for the same reason: afterwards it may already have been
  // taken.
  transitionState_ = kTransitionLeaving;
  leavingDisplay_ = currentDisplay_;
  enteringDisplay_ = display;
  VsLayoutLayer* carried = leavingDisplay_->GetTransitionLayer();
  if (carried != nullptr && display != nullptr) display->PrepareTransitionLayer(carried);
  leavingDisplay_->BeginTransitionOut();
}

void ContentLayer::SetDisplay(ContentDisplayLayer* display) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!uiController_->IsWindowOpen()) return;
  // Cancelled before the comparison, since finishing an animating switch settles which display is
  // current. Asking for the current display therefore still ends a pending departure.
  CancelTransition();
  if (display == currentDisplay_) return;
  LogDisplaySwitch(currentDisplay_, display);
  if (currentDisplay_ != nullptr) {
    currentDisplay_->SetFeed(nullptr);
    currentDisplay_->GetLayer()->SetHidden(true);
  }
  currentDisplay_ = display;
  if (display != nullptr) {
    // The feed goes in while the display is still hidden. The opacity is restored because an
    // earlier fade may have left this display at 0.
    display->SetFeed(CurrentFeed());
    display->GetLayer()->SetHidden(false);
    display->GetLayer()->SetOpacity(1.0f);
  }
  SetDefaultKeyLayer(display);
  displayChanged.emit(currentDisplay_);
}

void ContentLayer::ContinueTransition(ContentDisplayLayer* display) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Drops a call from a display that is not leaving, or one that comes after the departure was
  // cancelled or has already been continued.
  if (transitionState_ != kTransitionLeaving || display != leavingDisplay_) return;
  LogDisplaySwitch(currentDisplay_, enteringDisplay_);
  if (Window* window = GetWindow()) {
    // No display takes keys or focus during the fade; FinishTransition sets the default key layer
    // again.
    window->SetDefaultKeyLayer(nullptr);
    window->SetFocus(nullptr);
  }
  transitionPane_.set_active(true);
  // The entering display counts as current from here on, before the fade, so listeners hear of the
  // change at the start of the animation and not at its end.
  currentDisplay_ = enteringDisplay_;
  displayChanged.emit(currentDisplay_);

  // The carried layer's geometry comes from its layout; without one the
  // switch is a plain cross-fade at scale 1.
  delete carriedLayer_;
  carriedLayer_ = nullptr;
  startFrame_ = TSRect{};
  targetFrame_ = TSRect{};
  float start_scale = 1.0f;
  leavingDisplay_->TakeTransitionLayer(carriedLayer_, startFrame_);
  if (carriedLayer_ != nullptr) {
    transitionPane_.AddChild(carriedLayer_);
    const TSSize bounds = carriedLayer_->GetBounds().size;
    // The scale at which the layer appears now: a frame 400 high over bounds 200 high gives 2.
    if (HasArea(bounds)) start_scale = startFrame_.size.h / bounds.h;
  }
  float end_scale = 1.0f;
  if (enteringDisplay_ != nullptr) {
    enteringDisplay_->SetFeed(CurrentFeed());
    enteringDisplay_->PlaceTransitionLayer(carriedLayer_, targetFrame_);
    enteringDisplay_->GetLayer()->SetHidden(false);
  }
  float duration = kTransitionSeconds;
  if (carriedLayer_ != nullptr) {
    const TSSize size = carriedLayer_->GetSize();
    // The scale at the destination uses the layer's own size, so a target 900 high for a layer 600
    // high gives 1.5. The transform gets this final scale at once, and ScaleShownLayout gets the
    // ratio 2 / 1.5, about 1.33, so that the product of the two is the starting scale of 2.
    if (HasArea(targetFrame_.size) && HasArea(size)) end_scale = targetFrame_.size.h / size.h;
    Transform3D scale = Transform3D::Identity;
    scale.Scale(end_scale, end_scale, 1.0f);
    carriedLayer_->SetTransform(scale);
    if (end_scale != 0.0f) carriedLayer_->ScaleShownLayout(start_scale / end_scale);
    duration = static_cast<float>(carriedLayer_->transition_duration());
  }
  progress_.from = 0.0f;
  progress_.to = 1.0f;
  progress_.startTime = Window::GetFrameTime();
  progress_.duration = duration;
  // Set last, once the frames, the feed and the progress are in place. From now on feed and
  // selection events are held back instead of reaching the display.
  transitionState_ = kTransitionAnimating;
}

void ContentLayer::OnItemLayoutsKnown(VsLayoutLayer* layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The layer due to be carried may resolve its layouts again after PrepareTransitionLayer, so the
  // entering display is told before the framing layouts are applied.
  if (transitionState_ != kTransitionIdle && leavingDisplay_ != nullptr &&
      enteringDisplay_ != nullptr && leavingDisplay_->GetTransitionLayer() == layer) {
    enteringDisplay_->OnTransitionLayerLaidOut(layer);
  }
  // The item's layouts go first because they set the flags RequestLayouts reads. If the item names
  // only "background", the other two flags are cleared and a request for the feed's layouts
  // starts; if it names all three and their layers exist, no request is needed.
  ApplyLayouts(layer->named_layouts(), layer->item());
  RequestLayouts(false);
}

void ContentLayer::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A zero duration means nothing is animating; CancelTransition sets it when it cuts a switch
  // short.
  if (progress_.duration == 0.0f) return;
  const float v = progress_.GetProgress();
  if (leavingDisplay_ != nullptr) leavingDisplay_->GetLayer()->SetOpacity(1.0f - v);
  if (enteringDisplay_ != nullptr) enteringDisplay_->GetLayer()->SetOpacity(v);
  if (carriedLayer_ != nullptr) {
    // Linear between the two frames: an x going from 100 to 20 is 80 at a progress of 0.25, when
    // the displays stand at opacities 0.75 and 0.25.
    carriedLayer_->SetFrame(
        TSRect{{startFrame_.origin.x + (targetFrame_.origin.x - startFrame_.origin.x) * v,
                startFrame_.origin.y + (targetFrame_.origin.y - startFrame_.origin.y) * v},
               {startFrame_.size.w + (targetFrame_.size.w - startFrame_.size.w) * v,
                startFrame_.size.h + (targetFrame_.size.h - startFrame_.size.h) * v}});
  }
  // The duration was non-zero on entry, so zero here means that reading the progress ended the
  // animation. The last opacities and frame are applied by then, and the redraw below shows the
  // finished state.
  if (progress_.duration == 0.0f) FinishTransition();
  if (window != nullptr) window->SetNeedsRedraw();
}

void ContentLayer::FinishTransition() {
  if (leavingDisplay_ != nullptr) {
    leavingDisplay_->SetFeed(nullptr);
    leavingDisplay_->GetLayer()->SetHidden(true);
  }
  if (enteringDisplay_ != nullptr && carriedLayer_ != nullptr) {
    // The switch's scale and frame are undone before the handover, so the display receives the
    // layer untransformed and at its own size. Without an entering display nobody adopts it and it
    // is deleted below.
    carriedLayer_->SetTransform(Transform3D::Identity);
    carriedLayer_->SetBounds(TSRect{{0, 0}, carriedLayer_->GetSize()});
    enteringDisplay_->AdoptTransitionLayer(carriedLayer_);
  }
  // Back to idle before the held events are replayed, so the display's SetFeed and ShowItem run
  // with no switch under way.
  transitionState_ = kTransitionIdle;
  leavingDisplay_ = nullptr;
  enteringDisplay_ = nullptr;
  // Not adopted: nobody else holds it.
  delete carriedLayer_;
  carriedLayer_ = nullptr;
  transitionPane_.set_active(false);
  if (currentDisplay_ != nullptr) {
    SetDefaultKeyLayer(currentDisplay_);
    // Feed before selection, so the item is looked up in the new feed. Both are read now and not
    // when the events came, so several events during one fade become one call each with the latest
    // values. With no current display they are dropped.
    if (feedPending_) currentDisplay_->SetFeed(CurrentFeed());
    if (selectionPending_) {
      FeedController* feeds = uiController_->GetFeedController();
      currentDisplay_->ShowItem(feeds != nullptr ? feeds->GetSelectedItem() : nullptr);
    }
  }
  feedPending_ = false;
  selectionPending_ = false;
}

void ContentLayer::CancelTransition() {
  // The two cases end on different displays: an animating switch leaves the entering one current,
  // while a cancelled departure leaves current the display that was never left. When idle, the
  // call has no effect, so SetDisplay makes it without a test.
  if (transitionState_ == kTransitionAnimating) {
    progress_.duration = 0.0f;
    FinishTransition();
  } else if (transitionState_ == kTransitionLeaving) {
    leavingDisplay_->CancelTransitionOut();
  }
  transitionState_ = kTransitionIdle;
  leavingDisplay_ = nullptr;
  enteringDisplay_ = nullptr;
}

void ContentLayer::LogDisplaySwitch(ContentDisplayLayer* from, ContentDisplayLayer* to) {
  // The slideshow stops on any switch, also to or from no display and also without a stats log.
  // Callers run this before they change currentDisplay_, as they pass it as the starting point.
  if (SlideshowController* slideshow = uiController_->GetSlideshowController()) {
    slideshow->SetRunning(false);
  }
  StatsLog* log = uiController_->GetStatsLog();
  if (log == nullptr) return;
  if (from == &wall_ && to == &detail_) {
    log->LogAllItemsHidden();
    SharedStatsLog::Get()->RecordFeatureUse(
        UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureFullscreen);
    log->LogViewModeChange(UserActivityLog_ViewModeChangeEvent_ViewMode_kViewWall,
                           UserActivityLog_ViewModeChangeEvent_ViewMode_kViewFullScreen);
  } else if (from == &detail_ && to == &wall_) {
    log->LogViewModeChange(UserActivityLog_ViewModeChangeEvent_ViewMode_kViewFullScreen,
                           UserActivityLog_ViewModeChangeEvent_ViewMode_kViewWall);
  }
}

void ContentLayer::OnFeedEvent(FeedController* controller, FeedController::FeedEvent event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  switch (event) {
    case FeedController::kFeedChanged:
    case FeedController::kFeedRedirected: {
      ObserveFeed(controller->GetFeed());
      // The framing layers get the new feed's own item, or null without a feed, before the forced
      // request below asks for its layouts.
      const ContentItemPtr own = observedFeed_ != nullptr ? observedFeed_->feedItem() : nullptr;
      for (int i = 0; i < kFramingCount; ++i) {
        if (VsLayoutLayer* layer = GetFramingLayer(static_cast<FramingLayout>(i))) {
          layer->SetItem(own);
        }
      }
      [[fallthrough]];
    }
    case FeedController::kFeedUpdated:
      if (transitionState_ == kTransitionAnimating) {
        feedPending_ = true;
      } else if (currentDisplay_ != nullptr) {
        currentDisplay_->SetFeed(controller->GetFeed());
      }
      // A changed or redirected feed forces a request and clears the item flags. A mere update
      // asks again only if it ends a suspension, for instance when the first items arrive.
      UpdateLayoutSuspension(event != FeedController::kFeedUpdated);
      break;
    case FeedController::kSelectedItemChanged:
      if (transitionState_ == kTransitionAnimating) {
        selectionPending_ = true;
      } else if (currentDisplay_ != nullptr) {
        // The layer prepared for carrying belonged to the old selection, so the departure is
        // called off. The current display stays and shows the new item; the switch is not resumed.
        if (transitionState_ == kTransitionLeaving) CancelTransition();
        currentDisplay_->ShowItem(controller->GetSelectedItem());
      }
      // Without a selected item nothing can supply framing layouts, so the flags are cleared and
      // the feed's own layouts are requested.
      if (controller->GetSelectedItem() == nullptr) RequestLayouts(true);
      break;
  }
}

void ContentLayer::ObserveFeed(const ContentFeedPtr& feed) {
  // Disconnected before the pointer is replaced, so one feed at a time is connected and observing
  // the same feed twice does not double the slot. Null just stops observing.
  if (observedFeed_ != nullptr) observedFeed_->propertyChanged_.disconnect(this);
  observedFeed_ = feed;
  if (observedFeed_ != nullptr) {
    observedFeed_->propertyChanged_.connect(this, &ContentLayer::OnPropertyChanged);
  }
}

void ContentLayer::ReleaseLayoutRequest() {
  if (layoutRequest_ == nullptr) return;
  vistrama_layout::CreateLayoutRequest* request = layoutRequest_;
  // The member is cleared before Release, so a completion arriving from inside it fails the
  // comparison in OnLayoutRequestComplete.
  layoutRequest_ = nullptr;
  request->Release();
}

void ContentLayer::RequestLayouts(bool force) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (force) {
    // Cleared even while suspended: no request starts then, but the one made when the suspension
    // ends finds the flags down and goes ahead.
    std::fill(std::begin(itemLayouts_), std::end(itemLayouts_), false);
  } else if (itemLayouts_[kBackground] && itemLayouts_[kForeground] && itemLayouts_[kNavBar]) {
    return;
  }
  if (layoutsSuspended_) return;
  // Changes queued during the released request stay in the queue and are checked when the next one
  // completes.
  ReleaseLayoutRequest();
  const ContentFeedPtr feed = CurrentFeed();
  const ContentItemPtr own = (feed != nullptr ? feed : placeholderFeed_)->feedItem();
  if (own == nullptr) return;
  auto* request = new vistrama_layout::CreateLayoutRequest();
  request->set_listener(this);
  // Stored before Start because completion compares the request with this member. The request may
  // be released by the time Start returns, so it must not be used afterwards.
  layoutRequest_ = request;
  // May complete inside Start.
  request->Start(own, 0, true);
}

void ContentLayer::UpdateLayoutSuspension(bool force) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const bool was_suspended = layoutsSuspended_;
  // An empty feed counts as loading until its loaded range equals its bounds; one that is fully
  // loaded and simply has no items does not suspend anything.
  const bool loading = observedFeed_ != nullptr && observedFeed_->items().empty() &&
                       !(observedFeed_->loadedRange() == observedFeed_->bounds());
  layoutsSuspended_ = !HasArea(backgroundLayout_->layout_size()) || loading;
  if (force) {
    RequestLayouts(true);
  } else if (was_suspended && !layoutsSuspended_) {
    RequestLayouts(false);
  }
}

void ContentLayer::OnLayoutRequestComplete(vistrama_layout::LayoutRequest* request) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (request != layoutRequest_) return;
  auto* create = static_cast<vistrama_layout::CreateLayoutRequest*>(request);
  // Copied before the request is released, and before the queue check, which needs the new list.
  layoutDependencies_ = create->used_parameters();
  // The request is still set here, so property changes caused by applying the layouts are queued
  // and checked below with the rest.
  ApplyLayouts(create->layouts(), nullptr);
  ReleaseLayoutRequest();
  bool again = false;
  for (const string16& name : changeQueue_) again = again || Contains(layoutDependencies_, name);
  changeQueue_.clear();
  if (again) RequestLayouts(false);
}

void ContentLayer::OnPropertyChanged(PropertyGroup*, const string16& name, const string16*,
                                     PropertyGroup::ChangeMode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The dependency list still describes the previous request while a new one runs, so the name is
  // kept, once, until the new list is known.
  if (layoutRequest_ != nullptr) {
    if (!Contains(changeQueue_, name)) changeQueue_.push_back(name);
  } else if (Contains(layoutDependencies_, name)) {
    RequestLayouts(false);
  }
}

void ContentLayer::ApplyLayouts(const LayoutMap& layouts, const ContentItemPtr& item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  bool present[kFramingCount] = {};
  for (const auto& [name, layout] : layouts) {
    for (int i = 0; i < kFramingCount; ++i) {
      if (name != kFramingNames[i]) continue;
      // Marked even if the layer is missing, so the second loop does not treat the name as absent.
      // The item flag is set only when there is a layer to show the layout.
      present[i] = true;
      VsLayoutLayer* layer = GetFramingLayer(static_cast<FramingLayout>(i));
      if (layer == nullptr) break;
      if (item != nullptr) {
        itemLayouts_[i] = true;
        layer->SetItem(item);
        layer->SetLayout(layout);
      } else if (!itemLayouts_[i]) {
        layer->SetLayout(layout);
      }
      break;
    }
  }
  for (int i = 0; i < kFramingCount; ++i) {
    if (present[i]) continue;
    if (item != nullptr) {
      // Only the flag drops here; the layer keeps what it shows until the feed's layouts arrive.
      itemLayouts_[i] = false;
    } else if (VsLayoutLayer* layer = GetFramingLayer(static_cast<FramingLayout>(i))) {
      layer->SetLayout(std::make_shared<vistrama_layout::VsLayout>());
    }
  }
}

void ContentLayer::OnLayoutPhaseChanged(VsLayoutLayer* layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Intermediate phases are skipped, so the wall area and the log entry come from a settled
  // layout.
  if (layer->phase() != VsLayoutLayer::kPhaseIdle) return;
  if (layer == foregroundLayout_.get()) {
    if (MainLayer* main = uiController_->GetMainLayer()) {
      main->hud().SetLayoutWallRect(layer->safe_rect());
    }
  }
  if (layer == foregroundLayout_.get() || layer == backgroundLayout_.get()) {
    const std::string section = layer->GetLayoutLogId();
    StatsLog* log = uiController_->GetStatsLog();
    if (!section.empty() && log != nullptr) log->LogSectionLayout(section);
  }
}

void ContentLayer::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Window* window = GetWindow();
  if (window == nullptr) return;
  const WindowState& state = window->GetState();
  const float scale = state.devicePixelRatio;
  // Written as a negation so that a NaN scale is turned away along with zero and negative ones.
  if (!(scale > 0.0f)) return;
  // Camera units times the pixel ratio: 1280 by 720 at a ratio of 2 gives 2560 by 1440 pixels. The
  // framing layers must have this size before UpdateLayoutSuspension below reads it from the
  // background.
  const TSSize pixels{state.cameraBounds.size.w * scale, state.cameraBounds.size.h * scale};
  const Transform3D zoom = MakeZoomTransform(state.cameraBounds.origin, scale);
  transitionPane_.SetTransform(zoom);
  transitionPane_.SetBounds(TSRect{{0, 0}, pixels});
  backgroundLayout_->SetTransform(zoom);
  foregroundLayout_->SetTransform(zoom);
  backgroundLayout_->SetLayoutSize(pixels);
  foregroundLayout_->SetLayoutSize(pixels);
  detail_.SetTransform(zoom);
  detail_.SetBounds(TSRect{{0, 0}, pixels});
  if (WallCell* selected = wall_.selected_cell()) {
    if (VsLayoutLayer* layer = selected->layout_layer()) layer->Refresh(false);
  }
  // At most one of this call and UpdateLayoutSuspension starts a request for a size change: while
  // suspended this one returns early and the later one asks if the new size lifts the suspension;
  // otherwise the later one has no suspension to lift.
  RequestLayouts(false);
  // A display faded out completely is not laid out; during a switch both may be.
  if (wall_.GetOpacity() > kEpsilon) wall_.SetNeedsLayout();
  if (detail_.GetOpacity() > kEpsilon) detail_.SetNeedsLayout();
  UpdateLayoutSuspension(false);
  backgroundLayout_->FinishAnimations();
  foregroundLayout_->FinishAnimations();
}

}  // namespace tesselo
