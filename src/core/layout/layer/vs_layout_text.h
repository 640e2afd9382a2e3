// The element layer that shows laid-out text with clickable links: the glyphs
// outside links, and per link its pieces, each recoloured and underlined by
// the link's state (normal, hovered, pressed).
#ifndef VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_TEXT_H_
#define VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_TEXT_H_

#include <memory>
#include <string>
#include <vector>

#include "core/layout/layer/vs_layout_element.h"
#include "core/layout/layout_action.h"
#include "core/render/glyph_font.h"

namespace tesselo {

// One stretch of a link's text. Geometry in the element's units.
struct VsLayoutTextLinkPiece {
  enum { kStateCount = 3 };

  // Glyphs take the state's colour; the underline takes it when the state's
  // flag is set, else it is transparent.
  void ApplyState(int state);
  // Same colours, underline flags and glyph run; the rects are not compared.
  bool Equals(const VsLayoutTextLinkPiece& other) const;

  TSRect rect;
  TSColor colours[kStateCount];
  bool underlines[kStateCount] = {};
  GlyphRun run;
};

// A link of a text element: owned by it, with its pieces.
struct VsLayoutTextLink {
  enum State { kNormal = 0, kHovered = 1, kPressed = 2 };

  // Appends a piece and returns its glyph run for the caller to fill.
  GlyphRun* AddPiece(const TSRect& rect, const TSColor colours[VsLayoutTextLinkPiece::kStateCount],
                     const bool underlines[VsLayoutTextLinkPiece::kStateCount]);
  // Every piece shows `state_`.
  void ApplyState();
  // Whether a point in the element's units lies in one of the pieces.
  bool Contains(const TSPoint& point) const;
  // Same number of pieces and each pair equal.
  bool Equals(const VsLayoutTextLink& other) const;

  int state_ = kNormal;
  // The node's actions, kept alive by the group's layout; not owned.
  const std::vector<vistrama_layout::LayoutAction>* actions_ = nullptr;
  std::vector<std::unique_ptr<VsLayoutTextLinkPiece>> pieces;
};

using VsLayoutTextLinks = std::vector<std::unique_ptr<VsLayoutTextLink>>;

// Takes the mouse only over its hit rectangles. Tracks the mouse while it is
// inside or a link is hovered, and a press on a link clicks it when released
// over the same link.
class VsLayoutText : public VsLayoutElement {
 public:
  VsLayoutText();
  ~VsLayoutText() override;

  // Exchanges the links: the element takes `links` and hands its old ones
  // back in it. Nothing stays pressed or hovered; the new links show their
  // states.
  void SetLinks(VsLayoutTextLinks* links);

  Type GetKind() override;
  std::string GetClassName() override;
  bool IgnoresMouse() override;
  bool ClipsChildHits() override;
  // In one of the hit rectangles.
  bool ContainsPoint(const TSPoint& local) override;
  // Follows the mouse over the links while it tracks them.
  void Update(Window* window) override;
  void Draw(Window* window) override;
  bool OnMouseDown(const WindowEvent& event) override;
  void OnMouseUp(const WindowEvent& event) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;

  // Written by the owner: the glyphs outside links (never null) and where
  // the text takes the mouse, in the element's units.
  std::unique_ptr<GlyphRun> glyphRun_;
  std::vector<TSRect> hitRects_;

  const VsLayoutTextLinks& links() const { return links_; }
  VsLayoutTextLink* hovered_link() const { return hoveredLink_; }
  VsLayoutTextLink* pressed_link() const { return pressedLink_; }

 private:
  // The first link with a piece under the point, or null.
  VsLayoutTextLink* LinkAt(const TSPoint& local) const;

  VsLayoutTextLinks links_;
  VsLayoutTextLink* pressedLink_ = nullptr;
  VsLayoutTextLink* hoveredLink_ = nullptr;
  bool mouseInside_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_TEXT_H_
