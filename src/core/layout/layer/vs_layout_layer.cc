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

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/utf.h"
#include "core/layout/create_layout_request.h"
#include "core/layout/layer/layout_layer_owner.h"
#include "core/layout/layer/layout_layer_rules.h"
#include "core/layout/layer/vs_layout_button.h"
#include "core/layout/layer/vs_layout_filter_menu.h"
#include "core/layout/layer/vs_layout_media_cell.h"
#include "core/layout/layer/vs_layout_rects.h"
#include "core/layout/layer/vs_layout_text_field.h"
#include "core/layout/layer/vs_layout_tooltip.h"
#include "core/layout/layout_context.h"
#include "core/layout/render_layout_request.h"
#include "core/layout/style_values.h"
#include "core/layout/text_nodes.h"
#include "core/layout/vs_layout.h"
#include "core/render/image_size.h"
#include "core/render/stats_log.h"
#include "core/render/window.h"
#include "core/ui/flash_media_cell_plugin.h"

namespace tesselo {

namespace {

const char16 kStateProperty[] = u"com.vistrama.state";
const char16 kXmlOverrideProperty[] = u"com.vistrama.xml-override";
// Elements fainter than this when a new show begins are not worth fading.
constexpr float kInvisibleOpacity = 0.05f;
const char kSafeRectUrl[] = "urn:sys.safe-rect";
// Runs closer than this along a line share one hit box.
constexpr float kTextBoxGap = 10.0f;

bool HasArea(const TSSize& size) { return size.w >= FLT_EPSILON && size.h >= FLT_EPSILON; }

// Reading an animated value may end it; a copy keeps the element's own.
float CurrentOpacity(const VsLayoutElement* element) {
  AnimatedValue<float> opacity = element->opacity();
  return opacity.GetCurrent();
}

// The same count and, source by source, kind, URL and size; referers do not
// matter.
bool SameMediaSources(const std::vector<vistrama_layout::MediaSource>& a,
                      const std::vector<vistrama_layout::MediaSource>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].url != b[i].url || a[i].width != b[i].width ||
        a[i].height != b[i].height)
      return false;
  }
  return true;
}

// Every space separates, so doubled spaces give empty pieces.
std::vector<std::string> SplitAtSpaces(const std::string& text) {
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == ' ') {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(c);
    }
  }
  return pieces;
}

bool StartsWithIgnoringCase(const string16& text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16 c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16>(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

VsLayoutLayer::VsLayoutLayer(bool load_tracker_images)
    : VsLayoutLayer(nullptr, load_tracker_images) {}

VsLayoutLayer::VsLayoutLayer(LayoutLayerOwner* owner, bool load_tracker_images)
    : currentGroup_(std::make_unique<ElementGroup>()),
      previousGroup_(std::make_unique<ElementGroup>()),
      destroyedFlag_(std::make_shared<bool>(false)),
      owner_(owner),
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

void VsLayoutLayer::ReserveTables() {
  // Room for 100 entries each, made with the first layout or element: a
  // wall keeps many layers that never get either (no sheet, a failed
  // request), and empty tables hold no buckets.
  if (tablesReserved_) return;
  tablesReserved_ = true;
  media_.reserve(100);
  loadingMedia_.reserve(100);
  reusableMedia_.reserve(100);
  elementsById_.reserve(100);
  elements_.reserve(100);
}

void VsLayoutLayer::ApplyLayout(const std::shared_ptr<vistrama_layout::VsLayout>& layout,
                                const std::vector<string16>& used_properties) {
  if (!layout) {
    SetPhase(kPhaseFailed, true);
    return;
  }
  ReserveTables();
  layout_ = layout;
  usedProperties_ = used_properties;
  transitionDuration_ = LayoutTransitionDuration(shownDisplayState_, displayState_);
  RegisterMediaNodes(layout->root);
  for (const vistrama_layout::TextContainerNode* text_root : layout->textRoots)
    RegisterMediaNodes(text_root);
  for (auto& [id, record] : reusableMedia_) RemoveMediaRecord(std::move(record));
  reusableMedia_.clear();
  for (auto& [node, record] : media_) {
    if (record->waitForLoad && record->sourceIndex == -1)
      LoadNextMediaSource(record.get(), loadTrackerImages_);
  }
  windowFrameStyle_ = layout->windowFrameStyle;
  SetPhase(kPhaseLoadingMedia, true);
  UpdateProgress();
  if (pendingLoads_ == 0) StartMeasure();
}

void VsLayoutLayer::RegisterMediaNodes(const vistrama_layout::Node* node) {
  if (!node) return;
  for (const vistrama_layout::Node* child : node->children_) RegisterMediaNodes(child);

  auto record = std::make_unique<MediaRecord>();
  record->node = node;
  node->GetMediaSources(&record->sources);
  if (!record->sources.empty() && record->sources.front().url == kSafeRectUrl) return;

  const float max_w = vistrama_layout::ParseLength(
      node->GetStyle("-vs-max-pixel-width", false, vistrama_layout::kDefaultValueToken), -1.0f);
  const float max_h = vistrama_layout::ParseLength(
      node->GetStyle("-vs-max-pixel-height", false, vistrama_layout::kDefaultValueToken), -1.0f);
  if (max_w > 0.0f && max_h > 0.0f) record->maxPixelSize = TSSize{max_w, max_h};

  if (!node->id_.empty()) {
    auto old = reusableMedia_.find(node->id_);
    if (old != reusableMedia_.end()) {
      MediaRecord* previous = old->second.get();
      if (SameMediaSources(previous->sources, record->sources) &&
          previous->maxPixelSize == record->maxPixelSize) {
        std::unique_ptr<MediaRecord> kept = std::move(old->second);
        reusableMedia_.erase(old);
        kept->node = node;
        media_[node] = std::move(kept);
        return;
      }
      if (previous->loaded && previous->cell) record->knownSize = previous->cell->GetMediaSize();
    }
  }

  record->waitForLoad = true;
  for (const vistrama_layout::MediaSource& source : record->sources) {
    if (source.kind == vistrama_layout::MediaSource::kKindFlash &&
        (source.width == -1 || source.height == -1))
      record->waitForLoad = false;
  }
  record->isTracker = node->HasStyle("-vs-image-is-tracker");
  if (node->GetStyle("-vs-load-mode", false, vistrama_layout::kEmptyStyleValue) == "async")
    record->waitForLoad = false;
  media_[node] = std::move(record);
}

bool VsLayoutLayer::LoadNextMediaSource(MediaRecord* record, bool force) {
  using vistrama_layout::MediaSource;
  if (record->isTracker && !force) return false;
  const int count = static_cast<int>(record->sources.size());
  while (record->sourceIndex < count) {
    ++record->sourceIndex;
    if (record->sourceIndex >= count) return false;
    const MediaSource& source = record->sources[record->sourceIndex];
    int width = source.width;
    int height = source.height;
    if (width == -1 || height == -1) {
      const bool framed = HasArea(record->frameSize);
      width = framed ? static_cast<int>(record->frameSize.w) : -1;
      height = framed ? static_cast<int>(record->frameSize.h) : -1;
    }
    const string16 url = Utf8ToUtf16(source.url);
    DetachCell(record);

    std::shared_ptr<MediaCell> cell;
    if (source.kind == MediaSource::kKindImage) {
      ToolkitOwner* cell_owner = owner_ ? owner_->GetMediaCellOwner() : nullptr;
      if (!cell_owner) continue;
      string16 referer;
      if (source.referer != "-") {
        if (!source.referer.empty()) {
          referer = Utf8ToUtf16(source.referer);
        } else if (item_) {
          if (std::shared_ptr<ContentFeed> feed = item_->GetFeed()) referer = feed->GetUrl();
        }
      }
      const TSSize max_size =
          HasArea(record->maxPixelSize) ? record->maxPixelSize : GetMaxDecodeSize();
      const int log_role = item_ ? item_->kind_ : 0;
      if (record->node->HasStyle("-vs-9-grid")) {
        const std::vector<std::string> insets = SplitAtSpaces(
            record->node->GetStyle("-vs-9-grid", false, vistrama_layout::kEmptyStyleValue));
        if (insets.size() != 4) continue;
        auto nine = std::make_shared<NinePartImageUrlMediaCell>(url, referer, max_size, log_role,
                                                                cell_owner);
        nine->SetInsets(vistrama_layout::ParseLength(insets[0], 0.0f),
                        vistrama_layout::ParseLength(insets[1], 0.0f),
                        vistrama_layout::ParseLength(insets[2], 0.0f),
                        vistrama_layout::ParseLength(insets[3], 0.0f));
        cell = std::move(nine);
      } else {
        cell = std::make_shared<ImageUrlMediaCell>(url, referer, max_size,
                                                   record->node->HasStyle("-vs-image-is-tracker"),
                                                   log_role, cell_owner);
      }
    } else if (source.kind == MediaSource::kKindFlash && width > 0 && height > 0) {
      const bool transparent = record->element && record->element->transparent_;
      const bool new_tab = layout_ ? layout_->openFlashLinksInNewTab : true;
      cell = FlashMediaCellPlugin::Create(owner_ ? owner_->GetMediaCellOwner() : nullptr, url,
                                          width, height, transparent, new_tab);
      if (!cell) continue;
    } else {
      continue;
    }

    record->cell = cell;
    loadingMedia_[cell.get()] = record;
    if (record->waitForLoad) ++pendingLoads_;
    cell->set_listener(this);
    if (cell->GetLoadState() != MediaCell::kLoading) {
      // A finished load (a cached picture) reports nothing by itself.
      std::shared_ptr<bool> destroyed = destroyedFlag_;
      ThreadQueue::Main()->Post([this, destroyed, cell] {
        if (*destroyed || cell->listener() != this) return;
        OnMediaCellLoaded(cell.get());
      });
    }
    return true;
  }
  return false;
}

void VsLayoutLayer::DetachCell(MediaRecord* record) {
  if (!record->cell) return;
  record->cell->set_listener(nullptr);
  // A load still under way no longer counts: it reports nowhere now.
  if (loadingMedia_.erase(record->cell.get()) > 0 && record->waitForLoad) --pendingLoads_;
}

void VsLayoutLayer::RemoveMediaRecord(std::unique_ptr<MediaRecord> record) {
  if (record) DetachCell(record.get());
}

VsLayoutLayer::MediaRecord* VsLayoutLayer::FindMediaRecord(
    const vistrama_layout::Node* node) const {
  auto found = media_.find(node);
  return found == media_.end() ? nullptr : found->second.get();
}

void VsLayoutLayer::OnMediaCellLoaded(MediaCell* cell) {
  auto loading = loadingMedia_.find(cell);
  if (loading == loadingMedia_.end()) return;
  MediaRecord* record = loading->second;
  loadingMedia_.erase(loading);
  if (record->waitForLoad) --pendingLoads_;

  bool remeasure = false;
  if (cell->GetLoadState() == MediaCell::kLoaded) {
    record->loaded = true;
    if (record->element) record->element->SetMediaCell(record->cell);
    // Also without an element: a load that ends while the measured layout
    // waits to be shown was not measured with its size either.
    const vistrama_layout::MediaSource& source = record->sources[record->sourceIndex];
    if (!record->waitForLoad && (source.width == -1 || source.height == -1)) remeasure = true;
  } else {
    if (LoadNextMediaSource(record, loadTrackerImages_)) {
      UpdateProgress();
      return;
    }
    if (record->element) record->element->SetLoadFailed(true);
  }

  if (phase_ == kPhaseLoadingMedia) {
    if (pendingLoads_ == 0) StartMeasure();
  } else if (remeasure) {
    Refresh(false);
  }
  UpdateProgress();
  if (loadingMedia_.empty() && listener_) listener_->OnLayoutMediaLoaded(this);
}

void VsLayoutLayer::OnMediaCellProgress(MediaCell*) { UpdateProgress(); }

void VsLayoutLayer::OnMediaCellChanged(MediaCell*) {
  if (listener_) listener_->OnLayoutMediaChanged(this);
}

void VsLayoutLayer::ActivateMediaCells() {
  if (mediaActivated_) return;
  for (auto& [node, record] : media_) {
    if (record->cell) record->cell->Activate();
  }
  mediaActivated_ = true;
}

void VsLayoutLayer::ReloadImages() {
  for (auto& [node, record] : media_) {
    if (!record->isTracker) continue;
    record->sourceIndex = -1;
    record->loaded = false;
    LoadNextMediaSource(record.get(), true);
  }
  trackerImagesLoaded_ = true;
}

bool VsLayoutLayer::HasInteractiveMedia() const {
  for (const auto& [node, record] : media_) {
    if (record->cell && record->cell->IsInteractive()) return true;
  }
  return false;
}

bool VsLayoutLayer::HasFailedMedia() const {
  for (const auto& [node, record] : media_) {
    if (record->cell && record->cell->GetLoadState() == MediaCell::kFailed) return true;
  }
  return false;
}

std::vector<BitmapPtr> VsLayoutLayer::GetMediaBitmaps() const {
  std::vector<BitmapPtr> bitmaps;
  for (const auto& [node, record] : media_) {
    if (!record->cell) continue;
    if (BitmapPtr bitmap = record->cell->GetBitmap()) bitmaps.push_back(std::move(bitmap));
  }
  return bitmaps;
}

void VsLayoutLayer::StartMeasure() {
  auto* request = new vistrama_layout::RenderLayoutRequest();
  request->set_listener(this);
  request->set_layout(layout_);
  request->set_available_size(layoutSize_);
  for (const auto& [node, record] : media_) {
    if (record->loaded && record->cell) {
      request->SetImageSize(node, record->cell->GetMediaSize());
    } else if (HasArea(record->knownSize)) {
      request->SetImageSize(node, record->knownSize);
    }
  }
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
  const std::vector<VsLayoutElement*> old_order = previousGroup_->members;

  measured_->set_render_context(this);
  measured_->Render(TSRect{TSPoint{}, measuredSize_});
  currentGroup_->layout = layout_;
  showing_ = false;
  const bool refresh_after_show = refreshAfterShow_;
  refreshAfterShow_ = false;

  RestackOldElements(old_order);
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
  if (phase_ != kPhaseStale && phase_ != kPhaseCreating) {
    std::vector<MediaProgressSample> samples;
    samples.reserve(media_.size());
    for (const auto& [node, record] : media_) {
      MediaProgressSample sample;
      sample.hasCell = record->cell != nullptr;
      sample.neverTried = record->sourceIndex == -1;
      if (record->cell) {
        sample.loading = record->cell->GetLoadState() == MediaCell::kLoading;
        sample.reportsProgress = record->cell->HasProgress();
        sample.totalBytes = record->cell->GetBytesTotal();
        sample.loadedBytes = record->cell->GetBytesLoaded();
      }
      samples.push_back(sample);
    }
    progress = ComputeMediaProgress(samples);
  }
  SetProgress(progress);
}

void VsLayoutLayer::SetProgress(float progress) {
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
  for (auto& [node, record] : media_) {
    if (node->id_.empty()) {
      RemoveMediaRecord(std::move(record));
      continue;
    }
    record->frameSize = record->element ? record->element->GetBounds().size : TSSize();
    record->element = nullptr;
    reusableMedia_[node->id_] = std::move(record);
  }
  media_.clear();
  ReleasePendingRequest();
  measured_.reset();
  SetPhase(kPhaseStale, true);
}

void VsLayoutLayer::ClearLayout() {
  ReleasePendingRequest();
  ClearGroup(currentGroup_.get());
  ClearGroup(previousGroup_.get());
  for (auto& [node, record] : media_) RemoveMediaRecord(std::move(record));
  for (auto& [id, record] : reusableMedia_) RemoveMediaRecord(std::move(record));
  media_.clear();
  reusableMedia_.clear();
  loadingMedia_.clear();
  pendingLoads_ = 0;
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
  if (!element->id_.empty()) {
    auto found = elementsById_.find(element->id_);
    if (found != elementsById_.end() && found->second == element) elementsById_.erase(found);
  }
  elements_.erase(element);
  // A record whose node was not drawn again may still point at it.
  if (element->GetKind() == VsLayoutElement::kElementMediaCell) {
    for (auto& [node, record] : media_) {
      if (record->element == element) record->element = nullptr;
    }
  }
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

void VsLayoutLayer::RunActions(const ClickTask& task) {
  using vistrama_layout::LayoutAction;
  for (const LayoutAction& action : task.actions) {
    PropertyGroup* group = nullptr;
    std::shared_ptr<ContentFeed> feed;
    switch (action.scope) {
      case LayoutAction::kScopeItem:
        group = task.item.get();
        break;
      case LayoutAction::kScopeFeed:
        if (task.item) feed = task.item->GetFeed();
        group = feed.get();
        break;
      case LayoutAction::kScopeUser:
        if (EngineGlobals* globals = EngineGlobals::Instance()) group = globals->preferences.get();
        break;
      default:
        break;
    }
    if (!group) return;
    switch (action.kind) {
      case LayoutAction::kSetProperty:
        // A layout may not change the system's own properties.
        if (action.name.compare(0, 4, u"sys.") == 0) return;
        group->Set(action.name, action.value, PropertyGroup::kChangeExternal);
        break;
      case LayoutAction::kRemoveProperty:
        group->Remove(action.name, PropertyGroup::kChangeExternal);
        break;
      case LayoutAction::kCallMethod:
        group->InvokeMethod(new MethodInvocation(action.name, action.arguments, {}, nullptr));
        break;
      case LayoutAction::kGotoUrl:
        OpenActionUrl(Utf8ToUtf16(task.elementId), task.kind, action.value, action.selectItem);
        break;
      default:
        break;
    }
  }
}

void VsLayoutLayer::OpenActionUrl(const string16& element_id, VsLayoutElement::Type kind,
                                  const string16& url, const string16& select_item) {
  if (!owner_) return;
  StatsLog* log = owner_->GetStatsLog();
  if (kind == VsLayoutElement::kElementButton && log) log->LogNamedButtonClick(element_id);
  const bool stays_in_wall = StartsWithIgnoringCase(url, u"feed:") ||
                             StartsWithIgnoringCase(url, u"jsfeed:") ||
                             StartsWithIgnoringCase(url, u"layout:");
  if (!stays_in_wall) {
    if (log) {
      log->SetEndFeedMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
      log->SetCloseMode(UserActivityLog_VistramaCloseEvent_CloseMode_kCloseAttribution);
    }
    if (std::shared_ptr<ContentItem> selected = owner_->GetFirstSelectedItem()) {
      SharedStatsLog::Get()->RecordFeatureUse(
          UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureLinkout);
      if (log) log->LogItemEvent(selected, UserActivityLog_ItemEvent_ItemEventType_kItemFollowLink);
    }
  }
  owner_->OpenUrl(url, select_item, false, 0);
}

VsLayoutElement* VsLayoutLayer::FindElement(const std::string& id) const {
  auto found = elementsById_.find(id);
  return found == elementsById_.end() ? nullptr : found->second;
}

VsLayoutElement* VsLayoutLayer::GetOrCreateElement(VsLayoutElement::Type kind,
                                                   const std::string& id, const TSRect& rect,
                                                   bool force_new, float opacity) {
  VsLayoutElement* found = id.empty() ? nullptr : FindElement(id);
  if (found && !force_new && found->GetKind() == kind) {
    const float current_scale = currentGroup_->scale != 0.0f ? currentGroup_->scale : 1.0f;
    const float factor = found->group_ ? found->group_->scale / current_scale : 1.0f;
    const float sx = factor * previousGroup_->stretchX;
    const float sy = factor * previousGroup_->stretchY;
    TSRect seen = found->GetFrame();
    seen.origin.x *= sx;
    seen.size.w *= sx;
    seen.origin.y *= sy;
    seen.size.h *= sy;
    found->Rescale(factor);
    found->SetFrame(seen, false);
    found->SetFrame(rect, true);
    found->SetOpacity(opacity, true);
    found->reused_ = true;
    currentGroup_->Add(found);
    found->BringToFront();
    return found;
  }
  if (found) {
    // It fades out with its group; the new element takes over the id.
    found->reused_ = false;
    found->BringToFront();
    found->id_.clear();
    elementsById_.erase(id);
  }

  VsLayoutElement* element = nullptr;
  switch (kind) {
    case VsLayoutElement::kElementFillRect:
      element = new VsLayoutFillRect();
      break;
    case VsLayoutElement::kElementOutlineRect:
      element = new VsLayoutOutlineRect();
      break;
    case VsLayoutElement::kElementGradientRect:
      element = new VsLayoutGradientRect();
      break;
    case VsLayoutElement::kElementMediaCell:
      element = new VsLayoutMediaCell();
      break;
    case VsLayoutElement::kElementText:
      element = new VsLayoutText();
      break;
    case VsLayoutElement::kElementTooltip:
      element = new VsLayoutTooltip();
      break;
    case VsLayoutElement::kElementButton:
      element = new VsLayoutButton();
      break;
    case VsLayoutElement::kElementTextField:
      element = new VsLayoutTextField();
      break;
    case VsLayoutElement::kElementFilterMenu:
      element = new VsLayoutFilterMenu();
      break;
    default:
      return nullptr;
  }
  ReserveTables();
  ++elementsCreated_;
  element->owner_ = this;
  currentGroup_->Add(element);
  if (!id.empty()) {
    element->id_ = id;
    elementsById_[id] = element;
  }
  elements_.insert(element);
  AddChild(element);
  element->SetFrame(rect, false);
  element->SetOpacity(opacity, true);
  return element;
}

void VsLayoutLayer::RestackOldElements(const std::vector<VsLayoutElement*>& old_order) {
  std::vector<VsLayoutElement*> run;
  VsLayoutElement* last_reused = nullptr;
  for (VsLayoutElement* element : old_order) {
    if (element->group_ == previousGroup_.get()) {
      run.push_back(element);
      continue;
    }
    if (element->group_ != currentGroup_.get()) continue;
    for (VsLayoutElement* old : run) old->MoveBefore(element);
    run.clear();
    last_reused = element;
  }
  if (!last_reused) return;
  Layer* anchor = last_reused;
  for (VsLayoutElement* old : run) {
    old->MoveAbove(anchor);
    anchor = old;
  }
}

void VsLayoutLayer::RenderFillRect(const std::string& id, const TSRect& rect,
                                   const TSColor& color) {
  auto* element = static_cast<VsLayoutFillRect*>(
      GetOrCreateElement(VsLayoutElement::kElementFillRect, id, rect, false));
  element->SetColor(color);
}

void VsLayoutLayer::RenderGradientRect(const std::string& id, const TSRect& rect,
                                       const TSColor& color1, const TSColor& color2, float angle) {
  auto* element = static_cast<VsLayoutGradientRect*>(
      GetOrCreateElement(VsLayoutElement::kElementGradientRect, id, rect, false));
  element->SetColor1(color1);
  element->SetColor2(color2);
  element->SetAngle(angle);
}

void VsLayoutLayer::RenderOutlineRect(const std::string& id, const TSRect& rect,
                                      const TSColor& color, float width) {
  auto* element = static_cast<VsLayoutOutlineRect*>(
      GetOrCreateElement(VsLayoutElement::kElementOutlineRect, id, rect, false));
  element->SetWidth(width);
  element->SetColor(color);
}

void VsLayoutLayer::RenderMedia(const std::string& id, const TSRect& rect, bool,
                                const vistrama_layout::Node* node, const TSSize& max_pixel_size,
                                float opacity) {
  if (!node) return;
  std::vector<vistrama_layout::MediaSource> sources;
  node->GetMediaSources(&sources);
  if (!sources.empty() && sources.front().url == kSafeRectUrl) {
    safeRect_ = rect;
    return;
  }
  auto* element = static_cast<VsLayoutMediaCell*>(
      GetOrCreateElement(VsLayoutElement::kElementMediaCell, id, rect, false));
  element->SetOpacity(opacity, true);
  const std::string& empty = vistrama_layout::kEmptyStyleValue;
  element->SetTooltip(Utf8ToUtf16(node->GetStyle("alt-text", false, empty)));
  if (node->GetStyle("-vs-content-transition", false, empty) == "crossfade")
    element->SetCrossfade();
  if (node->GetStyle("-vs-transparent-flash", false, empty) == "true") element->transparent_ = true;
  if (node->GetStyle("-vs-interactive-html", false, empty) == "true")
    element->SetInteractiveHtml(true);

  MediaRecord* record = FindMediaRecord(node);
  if (!record) return;
  record->frameSize = rect.size;
  record->element = element;
  record->maxPixelSize = max_pixel_size;
  if (record->sourceIndex == -1) {
    LoadNextMediaSource(record, loadTrackerImages_);
    UpdateProgress();
  } else if (record->loaded) {
    element->SetMediaCell(record->cell);
  } else if (record->cell && record->cell->GetLoadState() == MediaCell::kFailed) {
    element->SetLoadFailed(true);
  }
}

void VsLayoutLayer::BeginText(const std::string& id, const TSRect& rect) {
  textId_ = id;
  textRect_ = rect;
  textRun_ = std::make_unique<GlyphRun>();
  textRects_.clear();
  textLinks_.clear();
}

void VsLayoutLayer::RenderTextRun(const TSRect& rect, const FontSpec* font, const std::string* text,
                                  size_t start, size_t end,
                                  const std::vector<vistrama_layout::LayoutAction>* link_actions) {
  if (!textRun_) textRun_ = std::make_unique<GlyphRun>();
  GlyphRun* target = textRun_.get();
  if (link_actions && font) {
    if (textLinks_.empty() || textLinks_.back()->actions_ != link_actions) {
      textLinks_.push_back(std::make_unique<VsLayoutTextLink>());
      textLinks_.back()->actions_ = link_actions;
    }
    const TSColor colours[VsLayoutTextLinkPiece::kStateCount] = {font->color, font->hoverColor,
                                                                 font->clickedColor};
    const bool underlines[VsLayoutTextLinkPiece::kStateCount] = {
        font->underline, font->hoverUnderline, font->clickedUnderline};
    target = textLinks_.back()->AddPiece(rect, colours, underlines);
  }
  if (font && text && start <= end && end <= text->size()) {
    if (GlyphFont* glyphs = GlyphFont::Acquire(*font)) {
      const bool underline = font->underline || font->hoverUnderline || font->clickedUnderline;
      glyphs->LayoutText(*text, start, end, rect.origin, font->color, underline, font->lineThrough,
                         nullptr, target);
      glyphs->Release();
    }
  }
  if (textRects_.empty() ||
      rect.origin.x - (textRects_.back().origin.x + textRects_.back().size.w) >= kTextBoxGap) {
    textRects_.push_back(rect);
  } else {
    textRects_.back() = UnionRects(textRects_.back(), rect);
  }
}

void VsLayoutLayer::EndText() {
  if (!textRun_) textRun_ = std::make_unique<GlyphRun>();
  bool unchanged = false;
  if (VsLayoutElement* found = FindElement(textId_);
      found && found->GetKind() == VsLayoutElement::kElementText) {
    auto* text = static_cast<VsLayoutText*>(found);
    unchanged = text->glyphRun_ && text->glyphRun_->Equals(*textRun_) &&
                text->links().size() == textLinks_.size();
    for (size_t i = 0; unchanged && i < textLinks_.size(); ++i)
      unchanged = text->links()[i]->Equals(*textLinks_[i]);
  }
  auto* element = static_cast<VsLayoutText*>(
      GetOrCreateElement(VsLayoutElement::kElementText, textId_, textRect_, !unchanged));
  element->glyphRun_ = std::move(textRun_);
  element->hitRects_ = std::move(textRects_);
  textRects_.clear();
  element->SetLinks(&textLinks_);
  textLinks_.clear();
}

void VsLayoutLayer::RenderTooltip(const std::string& id, const TSRect& rect,
                                  const std::string& text) {
  VsLayoutElement* element = GetOrCreateElement(VsLayoutElement::kElementTooltip, id, rect, false);
  element->SetTooltip(Utf8ToUtf16(text));
}

void VsLayoutLayer::RenderButton(const std::string& id, const TSRect& rect, const std::string& src,
                                 const std::string& hover_src, const std::string& pressed_src,
                                 const std::string& clicked_src, bool animate_mouse_out,
                                 const std::string& alt_text,
                                 const std::vector<vistrama_layout::LayoutAction>& actions) {
  auto* button = static_cast<VsLayoutButton*>(
      GetOrCreateElement(VsLayoutElement::kElementButton, id, rect, false));
  const string16 normal = Utf8ToUtf16(src);
  auto or_normal = [&normal](const std::string& url) {
    return url.empty() ? normal : Utf8ToUtf16(url);
  };
  button->SetImage(normal);
  button->SetHoverImage(or_normal(hover_src));
  button->SetPressedImage(or_normal(pressed_src));
  button->SetClickedImage(or_normal(clicked_src));
  button->animateMouseOut_ = animate_mouse_out;
  button->SetTooltip(Utf8ToUtf16(alt_text));
  button->actions_ = &actions;
}

void VsLayoutLayer::RenderTextField(const std::string& id, const TSRect& rect,
                                    const std::string& text, const FontSpec& font,
                                    bool action_on_enter,
                                    const std::vector<vistrama_layout::LayoutAction>& actions) {
  auto* field = static_cast<VsLayoutTextField*>(
      GetOrCreateElement(VsLayoutElement::kElementTextField, id, rect, false));
  if (field != nullptr) RenderTextFieldInto(field, text, font, action_on_enter, actions);
}

void VsLayoutLayer::RenderFilterMenu(const std::string& id, const TSRect& rect) {
  GetOrCreateElement(VsLayoutElement::kElementFilterMenu, id, rect, false);
}

}  // namespace tesselo
