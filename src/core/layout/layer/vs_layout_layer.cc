// The layer holds the three parts of its work and joins them: the phase
// machine decides what runs next, the loader reports the ends of its loads
// here (the layer is every cell's listener) and the replay draws the render
// pass the layer receives as render context. What is the layer's own: the
// item and its property signals, the size animation, and the clicks.
#include "core/layout/layer/vs_layout_layer.h"

#include <utility>

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/post_reply.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/layout/layer/layout_layer_owner.h"
#include "core/layout/layer/layout_layer_rules.h"
#include "core/layout/layout_context.h"
#include "core/layout/style_values.h"
#include "core/layout/vs_layout.h"
#include "core/render/stats_log.h"
#include "core/render/window.h"

namespace tesselo {

namespace {

const char16 kStateProperty[] = u"com.vistrama.state";
// Checked by name in OnPropertyChanged ahead of the used-property list, so a change to it rebuilds
// the layout even when the layout never read it.
const char16 kXmlOverrideProperty[] = u"com.vistrama.xml-override";

// Folds only the ASCII capitals of the text, not the prefix, so callers must pass the prefix in
// lower case. "FEED:news" matches "feed:", since each capital is lowered before the comparison; a
// text shorter than the prefix never matches.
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
    : VsLayoutLayer(nullptr, load_tracker_images) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

// The three parts are built in the order the class declares them, loader, replay, machine, because
// each takes pointers to the ones before it. Reordering the fields would hand out pointers to
// parts not yet constructed.
VsLayoutLayer::VsLayoutLayer(LayoutLayerOwner* owner, bool load_tracker_images)
    : owner_(owner),
      media_(this, load_tracker_images),
      replay_(this, &media_),
      machine_(this, &media_, &replay_) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The global groups are optional. Without the globals, or without one of the groups, the layer
  // still works but changes to those properties do not reach it. These connections are not undone
  // by hand: the has_slots base drops them when the layer is destroyed.
  if (EngineGlobals* globals = EngineGlobals::Instance()) {
    if (globals->preferences)
      globals->preferences->propertyChanged_.connect(this, &VsLayoutLayer::OnPropertyChanged);
    if (globals->systemProperties)
      globals->systemProperties->propertyChanged_.connect(this, &VsLayoutLayer::OnPropertyChanged);
  }
}

VsLayoutLayer::~VsLayoutLayer() {
  // The listener goes first, so nothing that the teardown below sets off can call back into an
  // owner that is letting go of the layer. The item is disconnected next, so a property change
  // cannot ask a machine that is being cancelled for new work.
  listener_ = nullptr;
  ConnectItem(false);
  machine_.Cancel();
  machine_.Clear();
}

bool VsLayoutLayer::ClipsChildHits() { return true; }

bool VsLayoutLayer::IgnoresMouse() { return true; }

void VsLayoutLayer::SetListener(LayoutListener* listener) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  listener_ = listener;
}

// Only stores the flag; it neither starts nor cancels a creation.
void VsLayoutLayer::SetAutoCreate(bool auto_create) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  autoCreate_ = auto_create;
}

// Read at the next BeginRender, which hands the value to the size animation; a resize already
// under way keeps the duration it was given.
void VsLayoutLayer::SetTransitionDuration(double seconds) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  transitionDuration_ = seconds;
}

// Sets the mark without starting any cell. As ActivateMediaCells tests the same mark, it does
// nothing while the mark is set, and can start the cells again once the mark is cleared.
void VsLayoutLayer::SetMediaActivated(bool activated) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  mediaActivated_ = activated;
}

// Works on whatever item_ holds at the moment, so SetItem calls it once before and once after the
// exchange. Item and feed are followed separately because a layout may use properties of either;
// an item without a feed is followed alone.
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
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Compares the pointers, not the contents: setting the same item again does not rebuild, and
  // changes inside it arrive through its property signal instead.
  if (item == item_) return;
  ConnectItem(false);
  item_ = item;
  ConnectItem(true);
  machine_.Refresh(true);
}

void VsLayoutLayer::SetDisplayState(int state) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (state == machine_.display_state()) return;
  // This also guards the index into the state names below. A state outside the range is dropped
  // whole: neither the item nor the machine hears of it.
  if (state < 0 || state >= vistrama_layout::kLayoutStateCount) return;
  // Without an item only the machine learns the state. With one, going from state 5 to state 2
  // removes the property, while going from 2 to 5 writes the name at index 5. The item is brought
  // up to date before the machine is told.
  if (item_) {
    if (state < 4) {
      item_->Remove(kStateProperty, PropertyGroup::kChangeInternal);
    } else {
      item_->Set(kStateProperty, vistrama_layout::kLayoutStateNames[state],
                 PropertyGroup::kChangeInternal);
    }
  }
  machine_.SetDisplayState(state);
}

void VsLayoutLayer::SetLayoutSize(const TSSize& size) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  machine_.SetLayoutSize(size);
}

void VsLayoutLayer::SetScale(float scale) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  machine_.SetScale(scale);
}

void VsLayoutLayer::SetActive(bool active) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  machine_.SetActive(active);
}

void VsLayoutLayer::SetFrozen(bool frozen) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  machine_.SetFrozen(frozen);
}

void VsLayoutLayer::SetLayout(const std::shared_ptr<vistrama_layout::VsLayout>& layout) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  machine_.SetLayout(layout);
}

void VsLayoutLayer::Refresh(bool recreate) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  machine_.Refresh(recreate);
}

void VsLayoutLayer::SetProgressForTesting(float progress) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  machine_.SetProgress(progress);
}

void VsLayoutLayer::OnLayoutRequestComplete(vistrama_layout::LayoutRequest* request) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  machine_.OnRequestComplete(request);
}

void VsLayoutLayer::OnLayoutMeasured(std::unique_ptr<vistrama_layout::LayoutContext> context,
                                     const TSSize& size) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  machine_.OnMeasured(std::move(context), size);
}

// The loader decides what the end of a load means. A cell it does not await changes nothing, a
// cell that moved on to another source only shifts the progress, and a load that truly ended goes
// to the machine, with the loader's word on whether the layout must be measured again.
void VsLayoutLayer::OnMediaCellLoaded(MediaCell* cell) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  bool remeasure = false;
  switch (media_.OnCellLoaded(cell, &remeasure)) {
    case LayoutMediaLoader::kNotAwaited:
      return;
    case LayoutMediaLoader::kTriedNextSource:
      machine_.UpdateProgress();
      return;
    case LayoutMediaLoader::kLoadEnded:
      break;
  }
  machine_.OnMediaLoadEnded(remeasure);
  // Asked after the machine has reacted, so any load started by that reaction still counts as
  // pending. The listener therefore hears of it when nothing is left loading, not once for each
  // cell.
  if (!media_.IsLoading() && listener_) listener_->OnLayoutMediaLoaded(this);
}

void VsLayoutLayer::OnMediaCellProgress(MediaCell*) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  machine_.UpdateProgress();
}

void VsLayoutLayer::OnMediaCellChanged(MediaCell*) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (listener_) listener_->OnLayoutMediaChanged(this);
}

void VsLayoutLayer::ActivateMediaCells() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (mediaActivated_) return;
  media_.ActivateCells();
  mediaActivated_ = true;
}

void VsLayoutLayer::ReloadImages() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  media_.ReloadTrackerImages();
  trackerImagesLoaded_ = true;
}

bool VsLayoutLayer::HasInteractiveMedia() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return media_.HasInteractiveMedia();
}

bool VsLayoutLayer::HasFailedMedia() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return media_.HasFailedMedia();
}

std::vector<BitmapPtr> VsLayoutLayer::GetMediaBitmaps() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return media_.GetMediaBitmaps();
}

// Jumps to the end state. The bounds are set here because UpdateAnimations moves them only while
// the size animation runs. It is still called afterwards, since its fade step is what reports the
// finished transition to the listener and asks for a redraw. The duration is zeroed last, so later
// shows do not animate until SetTransitionDuration is called again.
void VsLayoutLayer::FinishAnimations() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  sizeAnimation_.duration = -1.0f;
  SetBounds(TSRect{TSPoint{}, sizeAnimation_.to});
  replay_.FinishAnimations();
  UpdateAnimations();
  transitionDuration_ = 0.0;
}

void VsLayoutLayer::ScaleShownLayout(float factor) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  replay_.Rescale(factor);
  machine_.ScaleShown(factor);
  // Both ends are scaled so that a resize under way keeps its proportions: from 100x50 to 200x100
  // with factor 1.5 becomes from 150x75 to 300x150. BeginRender also reads the end value to tell
  // whether something was shown before.
  sizeAnimation_.from = TSSize{sizeAnimation_.from.w * factor, sizeAnimation_.from.h * factor};
  sizeAnimation_.to = TSSize{sizeAnimation_.to.w * factor, sizeAnimation_.to.h * factor};
}

bool VsLayoutLayer::IsLayoutInteractive() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const std::shared_ptr<vistrama_layout::VsLayout>& layout = machine_.layout();
  return layout && layout->interactive;
}

std::string VsLayoutLayer::GetLayoutLogId() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const std::shared_ptr<vistrama_layout::VsLayout>& layout = machine_.layout();
  return layout ? layout->logId : std::string();
}

TSSize VsLayoutLayer::GetSize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return machine_.target_size();
}

void VsLayoutLayer::Update(Window*) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Animations are stepped only while one is active, and each step asks for the next redraw, which
  // keeps the frames coming. The background check follows on every update, so it sees the bounds
  // this step has set.
  if (sizeAnimation_.IsRunning() || replay_.IsFading()) UpdateAnimations();
  replay_.HideCoveredBackground();
}

// The layer has no picture of its own; what is visible comes from its element layers.
void VsLayoutLayer::Draw(Window*) {}

void VsLayoutLayer::UpdateAnimations() {
  if (sizeAnimation_.IsRunning()) {
    const TSSize size = sizeAnimation_.GetCurrent();
    SetBounds(TSRect{TSPoint{}, size});
    // The groups are given both the current and the final size, so the elements can follow the
    // bounds while the layer is still growing or shrinking.
    replay_.StretchGroups(size, sizeAnimation_.to);
    // Asked a second time because the animation may have ended since the check above. The machine
    // is told on that very step; on the next one the outer check would already skip this block.
    if (!sizeAnimation_.IsRunning()) machine_.OnResizeEnded();
  }
  // UpdateFade must stay on the left of the condition: it advances the fade, and with the listener
  // tested first a layer without a listener would never finish its cross-fade.
  if (replay_.UpdateFade() && listener_) listener_->OnLayoutTransitionFinished(this);
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void VsLayoutLayer::HideCoveredBackground() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  replay_.HideCoveredBackground();
}

// Only the name counts. The group is ignored, so a preference with the same name as a used item
// property also triggers a rebuild, and so do internal changes. The search stops at the first
// match, giving at most one refresh for each change.
void VsLayoutLayer::OnPropertyChanged(PropertyGroup*, const string16& name, const string16*,
                                      PropertyGroup::ChangeMode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (name == kXmlOverrideProperty) {
    machine_.Refresh(true);
    return;
  }
  for (const string16& used : machine_.used_properties()) {
    if (used == name) {
      machine_.Refresh(true);
      return;
    }
  }
}

void VsLayoutLayer::OnElementClicked(const std::string& id, VsLayoutElement::Type kind,
                                     const std::vector<vistrama_layout::LayoutAction>& actions) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ClickTask task;
  task.layer = this;
  // The item is kept with the click, so a SetItem before the task runs does not turn the actions
  // on the new item. The shared pointer also keeps the old item alive until then.
  task.item = item_;
  task.elementId = id;
  task.kind = kind;
  task.actions = actions;
  // Bound to a weak pointer: if the layer is destroyed before the main queue gets to the task, the
  // click is dropped instead of running on a dead layer.
  PostToMain(weakFactory_.GetWeakPtr(),
             [task = std::move(task)](VsLayoutLayer& layer) { layer.RunActions(task); });
}

// Each action first finds the property group its scope names, then acts on it. Actions run in
// order, and a later one sees what the earlier ones changed.
void VsLayoutLayer::RunActions(const ClickTask& task) {
  using vistrama_layout::LayoutAction;
  for (const LayoutAction& action : task.actions) {
    PropertyGroup* group = nullptr;
    // Holds the feed for the length of the action, because group is only a raw pointer into it.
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
    // Returns rather than continues, so the actions after this one are dropped too. The test comes
    // before the kind is looked at: a URL action also needs its scope to name an existing group,
    // though it does not use that group.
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
  // A button click is logged whatever its URL; a text link leaves no such entry.
  if (kind == VsLayoutElement::kElementButton && log) log->LogNamedButtonClick(element_id);
  // These schemes are matched without regard to case, so "Feed:abc" stays while "http:" and
  // everything else counts as leaving. This affects only the logging below; both kinds go to the
  // owner at the end.
  const bool stays_in_wall = StartsWithIgnoringCase(url, u"feed:") ||
                             StartsWithIgnoringCase(url, u"jsfeed:") ||
                             StartsWithIgnoringCase(url, u"layout:");
  if (!stays_in_wall) {
    if (log) {
      log->SetEndFeedMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
      log->SetCloseMode(UserActivityLog_VistramaCloseEvent_CloseMode_kCloseAttribution);
    }
    // The followed link is recorded against the first selected item, so with no selection neither
    // entry is made. The shared log is separate from the owner's and is written even when the
    // owner has none.
    if (std::shared_ptr<ContentItem> selected = owner_->GetFirstSelectedItem()) {
      SharedStatsLog::Get()->RecordFeatureUse(
          UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureLinkout);
      if (log) log->LogItemEvent(selected, UserActivityLog_ItemEvent_ItemEventType_kItemFollowLink);
    }
  }
  owner_->OpenUrl(url, select_item, false, 0);
}

VsLayoutElement* VsLayoutLayer::FindElement(const std::string& id) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return replay_.FindElement(id);
}

// The size passed in is ignored, because the machine's target size already includes the scale. If
// the last target had no area, nothing was shown yet and the layer takes its new size at once.
// Otherwise the bounds stay as they are: going from 200x100 to 300x200 is left to
// UpdateAnimations, over the transition duration.
void VsLayoutLayer::BeginRender(const TSSize&) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSSize& target = machine_.target_size();
  if (!HasLayoutArea(sizeAnimation_.to)) {
    sizeAnimation_.SetTarget(target, false, 0.0f);
    SetBounds(TSRect{TSPoint{}, target});
  } else {
    sizeAnimation_.SetTarget(target, true, static_cast<float>(transitionDuration_));
  }
}

// Leaves the output parameters untouched, so callers must not rely on them after this call.
void VsLayoutLayer::MeasureText(const std::string&, size_t, size_t, const FontSpec*, TSSize*,
                                float*, float*) {}

void VsLayoutLayer::RenderFillRect(const std::string& id, const TSRect& rect,
                                   const TSColor& color) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  replay_.RenderFillRect(id, rect, color);
}

void VsLayoutLayer::RenderGradientRect(const std::string& id, const TSRect& rect,
                                       const TSColor& color1, const TSColor& color2, float angle) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  replay_.RenderGradientRect(id, rect, color1, color2, angle);
}

void VsLayoutLayer::RenderOutlineRect(const std::string& id, const TSRect& rect,
                                      const TSColor& color, float width) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  replay_.RenderOutlineRect(id, rect, color, width);
}

void VsLayoutLayer::RenderMedia(const std::string& id, const TSRect& rect, bool,
                                const vistrama_layout::Node* node, const TSSize& max_pixel_size,
                                float opacity) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A true result from the replay makes the machine work out the load progress again; otherwise it
  // stands.
  if (replay_.RenderMedia(id, rect, node, max_pixel_size, opacity)) machine_.UpdateProgress();
}

// Opens a text block. The runs that follow carry no id of their own and belong to this block until
// EndText, so the three calls must come in that order.
void VsLayoutLayer::BeginText(const std::string& id, const TSRect& rect) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  replay_.BeginText(id, rect);
}

void VsLayoutLayer::RenderTextRun(const TSRect& rect, const FontSpec* font, const std::string* text,
                                  size_t start, size_t end,
                                  const std::vector<vistrama_layout::LayoutAction>* link_actions) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  replay_.RenderTextRun(rect, font, text, start, end, link_actions);
}

void VsLayoutLayer::EndText() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  replay_.EndText();
}

void VsLayoutLayer::RenderTooltip(const std::string& id, const TSRect& rect,
                                  const std::string& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  replay_.RenderTooltip(id, rect, text);
}

// Drawing a button runs nothing. The actions are passed along with it and come back through
// OnElementClicked when the user clicks.
void VsLayoutLayer::RenderButton(const std::string& id, const TSRect& rect, const std::string& src,
                                 const std::string& hover_src, const std::string& pressed_src,
                                 const std::string& clicked_src, bool animate_mouse_out,
                                 const std::string& alt_text,
                                 const std::vector<vistrama_layout::LayoutAction>& actions) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  replay_.RenderButton(id, rect, src, hover_src, pressed_src, clicked_src, animate_mouse_out,
                       alt_text, actions);
}

void VsLayoutLayer::RenderTextField(const std::string& id, const TSRect& rect,
                                    const std::string& text, const FontSpec& font,
                                    bool action_on_enter,
                                    const std::vector<vistrama_layout::LayoutAction>& actions) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  replay_.RenderTextField(id, rect, text, font, action_on_enter, actions);
}

void VsLayoutLayer::RenderFilterMenu(const std::string& id, const TSRect& rect) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  replay_.RenderFilterMenu(id, rect);
}

}  // namespace tesselo
