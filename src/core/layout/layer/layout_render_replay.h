// The drawing of a measured layout: its render pass replayed into element
// layers of the layout layer, one per drawn id, reused when the id comes
// again with the same kind, in render order. The elements of the layout shown
// before stay in the previous group and fade out while the new ones come in.
#ifndef VISTRAMA_CORE_LAYOUT_LAYER_LAYOUT_RENDER_REPLAY_H_
#define VISTRAMA_CORE_LAYOUT_LAYER_LAYOUT_RENDER_REPLAY_H_

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/layout/layer/element_group.h"
#include "core/layout/layer/vs_layout_element.h"
#include "core/layout/layer/vs_layout_text.h"
#include "core/layout/layout_action.h"
#include "core/layout/node.h"
#include "core/layout/render_context.h"
#include "core/render/animated_value.h"
#include "core/render/geometry.h"
#include "core/render/glyph_font.h"

namespace vistrama_layout {
class VsLayout;
}  // namespace vistrama_layout

namespace tesselo {

class LayoutMediaLoader;
class VsLayoutLayer;

// Main thread only. Owned by its layout layer, whose children the elements
// are; it owns the elements and both groups. Rectangles are in layout units,
// sizes of the layer in its own units (layout units times the scale).
class LayoutRenderReplay {
 public:
  // Neither is owned; both outlive the replay.
  LayoutRenderReplay(VsLayoutLayer* layer, LayoutMediaLoader* media);
  LayoutRenderReplay(const LayoutRenderReplay&) = delete;
  LayoutRenderReplay& operator=(const LayoutRenderReplay&) = delete;

  // The layer's size before a show, which the previous group is stretched
  // from while the size animates (layer units).
  void set_previous_size(const TSSize& size) { previousSize_ = size; }
  // Before the render pass of a show: the current group becomes the previous
  // one, fading out over fade_seconds from the frame time; the new current
  // group is empty, at scale.
  void BeginShow(float scale, double fade_seconds);
  // After the render pass: the current group keeps layout (whose action
  // vectors its buttons and links point to), the old elements go back next
  // to the reused ones they stood by, and the old ones too faint to fade are
  // deleted.
  void EndShow(const std::shared_ptr<vistrama_layout::VsLayout>& layout);
  // Deletes the elements of both groups.
  void Clear();

  bool IsFading() const { return fade_.IsRunning(); }
  // Steps the cross-fade; true when it has just ended, the previous group's
  // elements deleted.
  bool UpdateFade();
  // The layer's size animation shows size on its way to target: the current
  // group stretches towards the target, the previous one from the size it
  // was shown at.
  void StretchGroups(const TSSize& size, const TSSize& target);
  // Ends the cross-fade (the next UpdateFade deletes the previous group) and
  // every element's own animation.
  void FinishAnimations();
  // Rescales both groups and the previous size without replaying.
  void Rescale(float factor);

  // The render pass, as the layer's render context receives it.
  void RenderFillRect(const std::string& id, const TSRect& rect, const TSColor& color);
  void RenderGradientRect(const std::string& id, const TSRect& rect, const TSColor& color1,
                          const TSColor& color2, float angle);
  void RenderOutlineRect(const std::string& id, const TSRect& rect, const TSColor& color,
                         float width);
  // The safe-rectangle node only records safe_rect(). True when the node's
  // media tried a first source, which changes the load progress.
  bool RenderMedia(const std::string& id, const TSRect& rect, const vistrama_layout::Node* node,
                   const TSSize& max_pixel_size, float opacity);
  // Unchanged glyphs and links keep their element; any change makes a new
  // one that cross-fades with the old.
  void BeginText(const std::string& id, const TSRect& rect);
  void RenderTextRun(const TSRect& rect, const FontSpec* font, const std::string* text,
                     size_t start, size_t end,
                     const std::vector<vistrama_layout::LayoutAction>* link_actions);
  void EndText();
  void RenderTooltip(const std::string& id, const TSRect& rect, const std::string& text);
  // A state without its own image shows src. The button points to actions,
  // which the current group's layout keeps.
  void RenderButton(const std::string& id, const TSRect& rect, const std::string& src,
                    const std::string& hover_src, const std::string& pressed_src,
                    const std::string& clicked_src, bool animate_mouse_out,
                    const std::string& alt_text,
                    const std::vector<vistrama_layout::LayoutAction>& actions);
  // The text reaches the field only on its first pass, so what the user
  // typed stays.
  void RenderTextField(const std::string& id, const TSRect& rect, const std::string& text,
                       const FontSpec& font, bool action_on_enter,
                       const std::vector<vistrama_layout::LayoutAction>& actions);
  void RenderFilterMenu(const std::string& id, const TSRect& rect);

  // The element registered under id, or null.
  VsLayoutElement* FindElement(const std::string& id) const;
  // Hides the bottom-most element of the current layout when opaque elements
  // above it cover it completely.
  void HideCoveredBackground();

  ElementGroup* current_group() const { return currentGroup_.get(); }
  ElementGroup* previous_group() const { return previousGroup_.get(); }
  const std::unordered_set<VsLayoutElement*>& elements() const { return elements_; }
  int elements_created() const { return elementsCreated_; }
  // Layout units; empty unless the last show drew a safe-rectangle node.
  const TSRect& safe_rect() const { return safeRect_; }

 private:
  // The tables' room, once the first element is made.
  void ReserveTables();
  void ClearGroup(ElementGroup* group);
  void RemoveElement(VsLayoutElement* element);
  // Puts the old elements back next to the reused ones they stood by, so
  // that the fading layout keeps its stacking around what stays.
  void RestackOldElements(const std::vector<VsLayoutElement*>& old_order);
  VsLayoutElement* GetOrCreateElement(VsLayoutElement::Type kind, const std::string& id,
                                      const TSRect& rect, bool force_new, float opacity = 1.0f);

  VsLayoutLayer* layer_;
  LayoutMediaLoader* media_;
  bool tablesReserved_ = false;
  std::unordered_map<std::string, VsLayoutElement*> elementsById_;
  std::unordered_set<VsLayoutElement*> elements_;
  std::unique_ptr<ElementGroup> currentGroup_;
  std::unique_ptr<ElementGroup> previousGroup_;
  AnimatedValue<float> fade_;
  // The layer's size when the previous group was shown.
  TSSize previousSize_;
  // The previous group's members at the start of the show, in their order.
  std::vector<VsLayoutElement*> oldOrder_;
  TSRect safeRect_;
  int elementsCreated_ = 0;

  // Text assembly between BeginText and EndText.
  std::string textId_;
  TSRect textRect_;
  std::unique_ptr<GlyphRun> textRun_;
  std::vector<TSRect> textRects_;
  VsLayoutTextLinks textLinks_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_LAYOUT_LAYER_LAYOUT_RENDER_REPLAY_H_
