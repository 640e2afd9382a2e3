/*
 * Draws text and keeps the look of its links in step with the mouse. Hover is found in Update,
 * which maps the window's mouse position into the element, looks up the link there and recolours
 * the old and the new one. OnMouseDown records the pressed link, and OnMouseUp reports a click
 * when that link is also the one Update last found hovered. The pressed and hovered pointers refer
 * into the owned list of links, so they are reset whenever that list is exchanged.
 */
#include "core/layout/layer/vs_layout_text.h"

#include <utility>

#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/window.h"

namespace tesselo {

namespace {

// Half-open on both axes: a rectangle at x = 10 with width 20 holds 10 but not 30. Rectangles that
// touch do not both claim the shared edge, and an empty one holds nothing.
bool RectContains(const TSRect& r, const TSPoint& p) {
  return r.origin.x <= p.x && p.x < r.origin.x + r.size.w && r.origin.y <= p.y &&
         p.y < r.origin.y + r.size.h;
}

}  // namespace

// ---------------------------------------------------------------- links

void VsLayoutTextLinkPiece::ApplyState(int state) {
  // The link's state is a plain int used as an array index here; a value out of range leaves the
  // piece as it is.
  if (state < 0 || state >= kStateCount) return;
  const TSColor transparent{0, 0, 0, 0};
  run.SetColours(colours[state], underlines[state] ? colours[state] : transparent);
}

bool VsLayoutTextLinkPiece::Equals(const VsLayoutTextLinkPiece& other) const {
  for (int i = 0; i < kStateCount; ++i) {
    if (!(colours[i] == other.colours[i]) || underlines[i] != other.underlines[i]) return false;
  }
  return run.Equals(other.run);
}

GlyphRun* VsLayoutTextLink::AddPiece(const TSRect& rect,
                                     const TSColor colours[VsLayoutTextLinkPiece::kStateCount],
                                     const bool underlines[VsLayoutTextLinkPiece::kStateCount]) {
  // Each piece has its own allocation, so the glyph run returned below keeps its address when
  // later pieces make the vector grow.
  auto piece = std::make_unique<VsLayoutTextLinkPiece>();
  piece->rect = rect;
  for (int i = 0; i < VsLayoutTextLinkPiece::kStateCount; ++i) {
    piece->colours[i] = colours[i];
    piece->underlines[i] = underlines[i];
  }
  pieces.push_back(std::move(piece));
  return &pieces.back()->run;
}

void VsLayoutTextLink::ApplyState() {
  for (const auto& piece : pieces) piece->ApplyState(state_);
}

bool VsLayoutTextLink::Contains(const TSPoint& point) const {
  for (const auto& piece : pieces) {
    if (RectContains(piece->rect, point)) return true;
  }
  return false;
}

bool VsLayoutTextLink::Equals(const VsLayoutTextLink& other) const {
  // The loop indexes both lists with one counter and relies on equal sizes.
  if (pieces.size() != other.pieces.size()) return false;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i]->Equals(*other.pieces[i])) return false;
  }
  return true;
}

// ---------------------------------------------------------------- element

VsLayoutText::VsLayoutText() : glyphRun_(std::make_unique<GlyphRun>()) {}

VsLayoutText::~VsLayoutText() = default;

void VsLayoutText::SetLinks(VsLayoutTextLinks* links) {
  links_.swap(*links);
  // Both pointers refer to links that are now the caller's to destroy, so neither may survive the
  // swap.
  pressedLink_ = nullptr;
  // The arrow is restored only if a link was hovered, since hovering is what showed the pointing
  // hand.
  if (hoveredLink_ != nullptr) {
    hoveredLink_ = nullptr;
    SetWindowCursor(kCursorArrow);
  }
  // The pieces' runs take their colours from the link's state, which has to be applied before they
  // are drawn.
  for (const auto& link : links_) link->ApplyState();
}

VsLayoutElement::Type VsLayoutText::GetKind() { return kElementText; }

std::string VsLayoutText::GetClassName() { return "VsLayoutText"; }

bool VsLayoutText::IgnoresMouse() { return false; }

bool VsLayoutText::ClipsChildHits() { return true; }

bool VsLayoutText::ContainsPoint(const TSPoint& local) {
  for (const TSRect& rect : hitRects_) {
    if (RectContains(rect, local)) return true;
  }
  return false;
}

VsLayoutTextLink* VsLayoutText::LinkAt(const TSPoint& local) const {
  for (const auto& link : links_) {
    if (link->Contains(local)) return link.get();
  }
  return nullptr;
}

void VsLayoutText::Update(Window* window) {
  VsLayoutElement::Update(window);
  // Tracking goes on after the mouse has left for as long as a link is hovered, so that the lookup
  // below can come up empty and put that link back to normal.
  if (window == nullptr || (!mouseInside_ && hoveredLink_ == nullptr)) return;
  VsLayoutTextLink* link = LinkAt(WindowToLocal(window->GetState().mouseLoc));
  if (link != hoveredLink_) {
    if (hoveredLink_ != nullptr) {
      hoveredLink_->state_ = VsLayoutTextLink::kNormal;
      hoveredLink_->ApplyState();
    }
    if (link == nullptr) {
      SetWindowCursor(kCursorArrow);
    } else {
      // Dragging off a pressed link shows it as normal but keeps it in pressedLink_, so coming
      // back with the button still down shows it pressed again.
      link->state_ = link == pressedLink_ ? VsLayoutTextLink::kPressed : VsLayoutTextLink::kHovered;
      link->ApplyState();
      SetWindowCursor(kCursorPointingHand);
    }
    hoveredLink_ = link;
  }
  // Requested even when the link is the same: hover is polled here, not reported by a move event,
  // so tracking needs further frames.
  window->SetNeedsRedraw();
}

void VsLayoutText::Draw(Window* window) {
  if (glyphRun_) glyphRun_->Draw(window);
  for (const auto& link : links_) {
    for (const auto& piece : link->pieces) piece->run.Draw(window);
  }
}

bool VsLayoutText::OnMouseDown(const WindowEvent& event) {
  // A press beside the links also clears an earlier pressed link and returns false.
  pressedLink_ = LinkAt(WindowToLocal(event.location));
  if (pressedLink_ == nullptr) return false;
  pressedLink_->state_ = VsLayoutTextLink::kPressed;
  pressedLink_->ApplyState();
  RequestFrame();
  return true;
}

void VsLayoutText::OnMouseUp(const WindowEvent&) {
  if (pressedLink_ != nullptr) {
    // Pressing one link and releasing over another, or over none, clicks neither.
    if (pressedLink_ == hoveredLink_ && owner_ != nullptr && pressedLink_->actions_ != nullptr) {
      owner_->OnElementClicked(id_, kElementText, *pressedLink_->actions_);
    }
    pressedLink_->state_ = VsLayoutTextLink::kNormal;
    pressedLink_->ApplyState();
  }
  SetWindowCursor(kCursorArrow);
  pressedLink_ = nullptr;
  RequestFrame();
}

void VsLayoutText::OnMouseEnter() { mouseInside_ = true; }

void VsLayoutText::OnMouseLeave() { mouseInside_ = false; }

}  // namespace tesselo
