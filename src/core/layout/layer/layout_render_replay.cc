// Invariants: every element is a child of the layer, in elements_ and in one
// of the two groups; an id names at most one element, the one last drawn
// under it; an element of the previous group that a show reused moved to the
// current group.
#include "core/layout/layer/layout_render_replay.h"

#include <cfloat>
#include <utility>

#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/layout/layer/layout_layer_rules.h"
#include "core/layout/layer/layout_media_loader.h"
#include "core/layout/layer/vs_layout_button.h"
#include "core/layout/layer/vs_layout_filter_menu.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/layout/layer/vs_layout_media_cell.h"
#include "core/layout/layer/vs_layout_rects.h"
#include "core/layout/layer/vs_layout_text_field.h"
#include "core/layout/layer/vs_layout_tooltip.h"
#include "core/layout/style_values.h"
#include "core/layout/vs_layout.h"
#include "core/render/window.h"

namespace tesselo {

namespace {

// Elements fainter than this when a new show begins are not worth fading.
constexpr float kInvisibleOpacity = 0.05f;
// Runs closer than this along a line share one hit box.
constexpr float kTextBoxGap = 10.0f;

// Reading an animated value may end it; a copy keeps the element's own.
float CurrentOpacity(const VsLayoutElement* element) {
  AnimatedValue<float> opacity = element->opacity();
  return opacity.GetCurrent();
}

}  // namespace

// Both groups are made once here and then only trade roles, so the code below uses the two
// pointers without null checks.
LayoutRenderReplay::LayoutRenderReplay(VsLayoutLayer* layer, LayoutMediaLoader* media)
    : layer_(layer),
      media_(media),
      currentGroup_(std::make_unique<ElementGroup>()),
      previousGroup_(std::make_unique<ElementGroup>()) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

void LayoutRenderReplay::ReserveTables() {
  // Room for 100 entries each, made with the first element: a wall keeps
  // many layers that never show one, and empty tables hold no buckets.
  if (tablesReserved_) return;
  tablesReserved_ = true;
  elementsById_.reserve(100);
  elements_.reserve(100);
}

// Opens a show: the group on screen becomes the previous one and starts to fade, and the group
// that was previous is emptied and refilled by the Render calls that follow. EndShow must close
// the show. LayoutPhaseMachine sets the previous size before calling this, as StretchGroups
// divides by it.
void LayoutRenderReplay::BeginShow(float scale, double fade_seconds) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Reset for each show, so that a layout without a safe rect node does not inherit the rect of
  // the layout before.
  safeRect_ = TSRect();
  std::swap(currentGroup_, previousGroup_);
  // The recycled group still carries the opacity its own fade left, which can be 0, and its old
  // scale and stretch. Without the reset the new elements would be drawn with them.
  currentGroup_->opacity = 1.0f;
  currentGroup_->scale = scale;
  currentGroup_->stretchX = 1.0f;
  currentGroup_->stretchY = 1.0f;
  fade_.from = 1.0f;
  fade_.to = 0.0f;
  fade_.startTime = Window::GetFrameTime();
  fade_.duration = static_cast<float>(fade_seconds);
  // Whatever still lingers from the show before last is deleted here even if its fade had not
  // finished, so at most two layouts are on screen together.
  ClearGroup(currentGroup_.get());
  // The order is copied now because the coming Render calls move reused elements out of this
  // group; RestackOldElements needs the order as it was before.
  oldOrder_ = previousGroup_->members;
}

void LayoutRenderReplay::EndShow(const std::shared_ptr<vistrama_layout::VsLayout>& layout) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The group shares ownership of the layout while its elements are shown; ClearGroup lets go of
  // it only after it has removed them.
  currentGroup_->layout = layout;
  const std::vector<VsLayoutElement*> old_order = std::move(oldOrder_);
  oldOrder_.clear();
  // Restacking comes before the removals below, since the saved order holds plain pointers to
  // elements those removals delete.
  RestackOldElements(old_order);
  const std::vector<VsLayoutElement*> old_members = previousGroup_->members;
  for (VsLayoutElement* element : old_members) {
    // Only elements that were not drawn again are left in this group. One at opacity 0.04 is
    // deleted at once; one at 0.06 stays and fades with the group.
    if (CurrentOpacity(element) < kInvisibleOpacity) {
      RemoveElement(element);
    } else {
      element->reused_ = false;
    }
  }
}

void LayoutRenderReplay::Clear() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ClearGroup(currentGroup_.get());
  ClearGroup(previousGroup_.get());
}

bool LayoutRenderReplay::UpdateFade() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!fade_.IsRunning()) return false;
  const float progress = fade_.GetProgress();
  previousGroup_->opacity = fade_.from + (fade_.to - fade_.from) * progress;
  // Asked a second time because the fade can end between the check at the top and this one; the
  // group may be emptied only then.
  if (fade_.IsRunning()) return false;
  ClearGroup(previousGroup_.get());
  return true;
}

// Fits both groups to the layer's momentary size while it grows or shrinks. With a previous width
// of 100, a target of 200 and a current width of 150, the new group is drawn at 0.75 and the old
// one at 1.5, so both fill the layer. A zero or negative extent gives 1, which avoids a division
// by zero.
void LayoutRenderReplay::StretchGroups(const TSSize& size, const TSSize& target) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  currentGroup_->stretchX = target.w > 0.0f ? size.w / target.w : 1.0f;
  currentGroup_->stretchY = target.h > 0.0f ? size.h / target.h : 1.0f;
  previousGroup_->stretchX = previousSize_.w > 0.0f ? size.w / previousSize_.w : 1.0f;
  previousGroup_->stretchY = previousSize_.h > 0.0f ? size.h / previousSize_.h : 1.0f;
}

void LayoutRenderReplay::FinishAnimations() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  fade_.duration = -1.0f;
  // Elements of both groups are finished. The set is walked without a copy, so FinishAnimation
  // must not add elements to it or remove them.
  for (VsLayoutElement* element : elements_) element->FinishAnimation();
}

// Scales what is on screen without a new show. The previous size takes the same factor, so that
// the ratio StretchGroups computes stays the same when the layer's size is scaled alike.
void LayoutRenderReplay::Rescale(float factor) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  currentGroup_->scale *= factor;
  previousGroup_->scale *= factor;
  previousSize_ = TSSize{previousSize_.w * factor, previousSize_.h * factor};
}

// Hides the first member of the current group when opaque elements drawn over it cover it. With
// fewer than two members nothing can cover it, and one already hidden needs no work.
void LayoutRenderReplay::HideCoveredBackground() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const std::vector<VsLayoutElement*>& members = currentGroup_->members;
  if (members.size() < 2 || members.front()->IsHidden()) return;
  VsLayoutElement* background = members.front();
  // Target frames are compared, not the animated ones, so the answer holds for the layout at rest
  // even while elements are still moving.
  const TSRect base = background->frame().to;
  std::vector<TSRect> opaque;
  for (size_t i = 1; i < members.size(); ++i) {
    VsLayoutElement* element = members[i];
    // An element still fading in does not count, because the background would show through it
    // until it is practically opaque.
    if (element->IsHidden() || CurrentOpacity(element) <= 0.99f || !element->IsOpaque()) continue;
    opaque.push_back(element->frame().to);
  }
  if (FramesCoverBackground(base, opaque)) background->SetHidden(true);
}

void LayoutRenderReplay::ClearGroup(ElementGroup* group) {
  // A copy is walked because removing an element may change the group's own list.
  const std::vector<VsLayoutElement*> members = group->members;
  for (VsLayoutElement* element : members) RemoveElement(element);
  group->layout.reset();
}

void LayoutRenderReplay::RemoveElement(VsLayoutElement* element) {
  if (!element->id_.empty()) {
    auto found = elementsById_.find(element->id_);
    // The entry goes only if it still names this element; otherwise the id belongs to another one,
    // which must stay findable.
    if (found != elementsById_.end() && found->second == element) elementsById_.erase(found);
  }
  elements_.erase(element);
  // A record whose node was not drawn again may still point at it.
  if (element->GetKind() == VsLayoutElement::kElementMediaCell) media_->ForgetElement(element);
  delete element;
}

// Null for an unknown id. Elements drawn without an id are not entered in the table, so an empty
// id finds nothing either.
VsLayoutElement* LayoutRenderReplay::FindElement(const std::string& id) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto found = elementsById_.find(id);
  return found == elementsById_.end() ? nullptr : found->second;
}

// Finds the element last drawn under the id and animates it to its new place, or makes a new one.
// An element is reused only if its kind matches and force_new is false; otherwise it gives up the
// id and a new element takes it. An empty id gives a new element each time. Null is returned only
// for a kind the switch does not list.
VsLayoutElement* LayoutRenderReplay::GetOrCreateElement(VsLayoutElement::Type kind,
                                                        const std::string& id, const TSRect& rect,
                                                        bool force_new, float opacity) {
  VsLayoutElement* found = id.empty() ? nullptr : FindElement(id);
  if (found && !force_new && found->GetKind() == kind) {
    const float current_scale = currentGroup_->scale != 0.0f ? currentGroup_->scale : 1.0f;
    // Converts from the scale of the group the element is leaving to that of the current group, so
    // it must be computed before Add moves the element. From scale 2 to scale 1 the factor is 2:
    // with a stretch of 1.5, an x of 10 becomes 30, the same spot on screen.
    const float factor = found->group_ ? found->group_->scale / current_scale : 1.0f;
    const float sx = factor * previousGroup_->stretchX;
    const float sy = factor * previousGroup_->stretchY;
    TSRect seen = found->GetFrame();
    seen.origin.x *= sx;
    seen.size.w *= sx;
    seen.origin.y *= sy;
    seen.size.h *= sy;
    found->Rescale(factor);
    // First the place where the element is seen now, without animation, then the new frame with
    // animation. Without the first step the element would jump when it changes group.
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
    // Clearing the id keeps the later removal of this element away from the table entry of its
    // successor.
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
  element->owner_ = layer_;
  currentGroup_->Add(element);
  if (!id.empty()) {
    element->id_ = id;
    elementsById_[id] = element;
  }
  elements_.insert(element);
  layer_->AddChild(element);
  // A new element has no earlier place to come from, so it takes its frame at once; only its
  // opacity is animated.
  element->SetFrame(rect, false);
  element->SetOpacity(opacity, true);
  return element;
}

// Puts the elements that fade out back between the reused ones, which the show brought to the
// front. For an old order A, B, R, C, S, D with R and S reused, A and B go before R, C before S,
// and D above S. If nothing was reused there is no anchor and the order stays as it is.
void LayoutRenderReplay::RestackOldElements(const std::vector<VsLayoutElement*>& old_order) {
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
    // Each one becomes the anchor of the next; with a fixed anchor the run would end up reversed.
    anchor = old;
  }
}

void LayoutRenderReplay::RenderFillRect(const std::string& id, const TSRect& rect,
                                        const TSColor& color) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto* element = static_cast<VsLayoutFillRect*>(
      GetOrCreateElement(VsLayoutElement::kElementFillRect, id, rect, false));
  element->SetColor(color);
}

void LayoutRenderReplay::RenderGradientRect(const std::string& id, const TSRect& rect,
                                            const TSColor& color1, const TSColor& color2,
                                            float angle) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto* element = static_cast<VsLayoutGradientRect*>(
      GetOrCreateElement(VsLayoutElement::kElementGradientRect, id, rect, false));
  element->SetColor1(color1);
  element->SetColor2(color2);
  element->SetAngle(angle);
}

void LayoutRenderReplay::RenderOutlineRect(const std::string& id, const TSRect& rect,
                                           const TSColor& color, float width) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto* element = static_cast<VsLayoutOutlineRect*>(
      GetOrCreateElement(VsLayoutElement::kElementOutlineRect, id, rect, false));
  element->SetWidth(width);
  element->SetColor(color);
}

// Draws a media node, or only notes its rect when its first source is the safe rect marker, in
// which case no element is made. Returns what the loader's ShowOn answers: true when a first
// source was tried, so that the load progress has changed.
bool LayoutRenderReplay::RenderMedia(const std::string& id, const TSRect& rect,
                                     const vistrama_layout::Node* node,
                                     const TSSize& max_pixel_size, float opacity) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!node) return false;
  std::vector<vistrama_layout::MediaSource> sources;
  node->GetMediaSources(&sources);
  if (!sources.empty() && sources.front().url == kSafeRectUrl) {
    safeRect_ = rect;
    return false;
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
  // Last, because it may begin a load or show finished content in the element, whose options are
  // set by then.
  return media_->ShowOn(node, element, rect.size, max_pixel_size);
}

// Starts gathering one text. Runs, links and hit boxes collect in members until EndText hands them
// to an element; a second BeginText before that discards what was gathered.
void LayoutRenderReplay::BeginText(const std::string& id, const TSRect& rect) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  textId_ = id;
  textRect_ = rect;
  textRun_ = std::make_unique<GlyphRun>();
  textRects_.clear();
  textLinks_.clear();
}

// Adds one run to the text being gathered. Plain runs share one glyph run, while a linked run puts
// its glyphs in a piece of its link, so that the link can change its look by state. The rect
// counts for the hit boxes even when no glyphs are laid out.
void LayoutRenderReplay::RenderTextRun(
    const TSRect& rect, const FontSpec* font, const std::string* text, size_t start, size_t end,
    const std::vector<vistrama_layout::LayoutAction>* link_actions) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!textRun_) textRun_ = std::make_unique<GlyphRun>();
  GlyphRun* target = textRun_.get();
  if (link_actions && font) {
    // Consecutive runs with the same action list, compared by address, belong to one link, so a
    // link split into several runs stays whole.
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
  // A missing font or text, or a range outside the text, lays out nothing.
  if (font && text && start <= end && end <= text->size()) {
    if (GlyphFont* glyphs = GlyphFont::Acquire(*font)) {
      const bool underline = font->underline || font->hoverUnderline || font->clickedUnderline;
      glyphs->LayoutText(*text, start, end, rect.origin, font->color, underline, font->lineThrough,
                         nullptr, target);
      glyphs->Release();
    }
  }
  // With a box ending at x 50, a run starting at 55 is merged and one starting at 60 opens a new
  // box. A run that starts further left, as on a following line, gives a negative gap and is
  // merged too.
  if (textRects_.empty() ||
      rect.origin.x - (textRects_.back().origin.x + textRects_.back().size.w) >= kTextBoxGap) {
    textRects_.push_back(rect);
  } else {
    textRects_.back() = UnionRects(textRects_.back(), rect);
  }
}

// Hands the gathered text to an element. The element of the layout before is reused, and moves to
// its new frame, only when its glyphs and links are equal; otherwise a new element is forced, so
// the old wording fades out while the new one appears.
void LayoutRenderReplay::EndText() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!textRun_) textRun_ = std::make_unique<GlyphRun>();
  bool unchanged = false;
  if (VsLayoutElement* found = FindElement(textId_);
      found && found->GetKind() == VsLayoutElement::kElementText) {
    auto* text = static_cast<VsLayoutText*>(found);
    // The link counts are compared first, so the loop below can index both lists.
    unchanged = text->glyphRun_ && text->glyphRun_->Equals(*textRun_) &&
                text->links().size() == textLinks_.size();
    for (size_t i = 0; unchanged && i < textLinks_.size(); ++i)
      unchanged = text->links()[i]->Equals(*textLinks_[i]);
  }
  auto* element = static_cast<VsLayoutText*>(
      GetOrCreateElement(VsLayoutElement::kElementText, textId_, textRect_, !unchanged));
  element->glyphRun_ = std::move(textRun_);
  element->hitRects_ = std::move(textRects_);
  // A vector that was moved from has no guaranteed content, so it is cleared before the next text.
  textRects_.clear();
  element->SetLinks(&textLinks_);
  textLinks_.clear();
}

void LayoutRenderReplay::RenderTooltip(const std::string& id, const TSRect& rect,
                                       const std::string& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  VsLayoutElement* element = GetOrCreateElement(VsLayoutElement::kElementTooltip, id, rect, false);
  element->SetTooltip(Utf8ToUtf16(text));
}

void LayoutRenderReplay::RenderButton(const std::string& id, const TSRect& rect,
                                      const std::string& src, const std::string& hover_src,
                                      const std::string& pressed_src,
                                      const std::string& clicked_src, bool animate_mouse_out,
                                      const std::string& alt_text,
                                      const std::vector<vistrama_layout::LayoutAction>& actions) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto* button = static_cast<VsLayoutButton*>(
      GetOrCreateElement(VsLayoutElement::kElementButton, id, rect, false));
  const string16 normal = Utf8ToUtf16(src);
  // A state without a picture of its own shows the normal one.
  auto or_normal = [&normal](const std::string& url) {
    return url.empty() ? normal : Utf8ToUtf16(url);
  };
  button->SetImage(normal);
  button->SetHoverImage(or_normal(hover_src));
  button->SetPressedImage(or_normal(pressed_src));
  button->SetClickedImage(or_normal(clicked_src));
  button->animateMouseOut_ = animate_mouse_out;
  button->SetTooltip(Utf8ToUtf16(alt_text));
  // Only the address is kept, so the list must live as long as the button may use it; a reused
  // button gets the list of the new layout here.
  button->actions_ = &actions;
}

void LayoutRenderReplay::RenderTextField(
    const std::string& id, const TSRect& rect, const std::string& text, const FontSpec& font,
    bool action_on_enter, const std::vector<vistrama_layout::LayoutAction>& actions) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto* field = static_cast<VsLayoutTextField*>(
      GetOrCreateElement(VsLayoutElement::kElementTextField, id, rect, false));
  if (field != nullptr) RenderTextFieldInto(field, text, font, action_on_enter, actions);
}

void LayoutRenderReplay::RenderFilterMenu(const std::string& id, const TSRect& rect) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  GetOrCreateElement(VsLayoutElement::kElementFilterMenu, id, rect, false);
}

}  // namespace tesselo
