// One item on the wall: its layout layer (made only while the wall keeps the
// cell loaded), its thumbnail, its fade-in, the rise of the selected cell,
// its frame and reflection, the progress of the selected item's media, and
// the selected item's interactive mode.
//
// A wall holds a cell for every item of its feed, most of them far from
// view: what only a loaded, marked or selected cell needs (thumbnail,
// indicators, overlay, focus, interactive mode) lives in a part made on
// first use and given up when the cell unloads with none of it in use.
#ifndef VISTRAMA_CORE_UI_SCREEN_WALL_CELL_H_
#define VISTRAMA_CORE_UI_SCREEN_WALL_CELL_H_

#include <memory>

#include "core/feeds/content_item.h"
#include "core/foundation/string16.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/animated_value.h"
#include "core/render/bitmap.h"
#include "core/render/focus_behavior.h"
#include "core/render/layer_2d.h"
#include "core/render/quad.h"
#include "core/render/window_event.h"

namespace tesselo {

class WallLayer;

// Geometry: wall units; the cell's bounds are its layout layer's, (0, 0) at
// the top-left, and its position (the anchor is the centre) is set by the
// wall. Made, positioned and deleted by the wall, which owns it. Main thread
// only.
class WallCell : public Layer2D, public VsLayoutLayer::LayoutListener, public WindowEventListener {
 public:
  enum State {
    kStateNone = 0,
    kStatePlaceholder = 1,
    kStateThumbnail = 2,
    kStateThumbnailHover = 3,
    kStateSelected = 4,
    kStateThumbnail2 = 5,
    kStateFullScreen = 6,
  };
  enum FrameStyle {
    kFrameShadowOrGlow = 1,
    kFrameGlow = 2,
    kFrameShadow = 3,
  };
  static constexpr char16 kStateProperty[] = u"com.vistrama.state";

  // The name of a display state ("placeholder", "thumbnail", ...; empty for 0
  // and for numbers out of range).
  static const char16* GetStateName(int state);
  // The state a request falls back to when its layout failed.
  static int GetFallbackState(int state);

  // Where the reflection of the thumbnail goes, in the cell's own
  // coordinates, with its texture corners and the colours of its top and
  // bottom edges.
  struct Reflection {
    TSRect rect;
    TexQuad tex;
    TSColor top;
    TSColor bottom;
  };

  // Hidden, nearly transparent and without a layout layer; not yet a child of
  // the wall. The wall (not owned) outlives the cell.
  WallCell(WallLayer* wall, const ContentItemPtr& item);
  ~WallCell() override;

  // ---- Layout layer on demand ----
  // Makes the layout layer (item, listener, display state 0, media active)
  // unless there is one, and joins the wall's children. Called when the wall
  // puts the cell in its load window.
  void CreateLayoutLayer();
  // Deletes the layout layer and the thumbnail, returns to state 0 with empty
  // bounds and leaves the wall's children. Called when the wall unloads the
  // cell far from view.
  void DropLayoutLayer();
  // Hands the layout layer over (the caller owns it; null without one): it
  // leaves the cell, loses its listener, and the cell stops listening to
  // window events.
  VsLayoutLayer* DetachLayoutLayer();
  // Takes ownership of `layer` (may be null), deleting the one held before
  // when different; a new one is placed at (0, 0) and listened to.
  void AdoptLayoutLayer(VsLayoutLayer* layer);

  // 1-based grid position; last row: the wall's bottom row.
  void SetGridPosition(int row, int column, bool last_row);
  void SetState(int state);
  // Keeps `bitmap` (null: none) and moves between placeholder and thumbnail.
  void SetThumbnail(const BitmapPtr& bitmap);
  // The wall configures the layout layer for the state (not while it is
  // interactive).
  void UpdateLayout();
  void ResetHighlight();
  // Marks an item of the current place: a dark overlay fades in (restarting
  // from nothing each time) or out.
  void SetHighlighted(bool highlighted);
  // Rise and scale for the highlight.
  void ApplyHighlight();
  void ArmInteractive();
  void DisarmInteractive();
  // From the wall, while the cell is armed.
  void OnInteractiveModeChanged(bool on);
  // Nothing unless the cell is in the last row and has a thumbnail.
  bool GetReflection(Reflection* out);

  // The opacity targets of the busy indicator and the progress bar for a
  // media progress `p` (negative: no amount reported).
  static void GetIndicatorTargets(bool selected, float p, float* busy, float* bar);
  // Interactive mode is armed in the selected state, once the selected
  // layout is on screen with its media fully loaded.
  static bool ShouldArm(int state, int shown_state, float p);

  // ---- Layer ----
  FocusBehavior* GetFocusBehavior() override;
  void Update(Window* window) override;
  void Layout() override;
  void Draw(Window* window) override;
  void DrawAfterChildren(Window* window) override;
  bool OnMouseDown(const WindowEvent& event) override;
  void OnMouseDrag(const WindowEvent& event) override;
  void OnMouseUp(const WindowEvent& event) override;
  bool OnKeyDown(const WindowEvent& event) override;
  bool OnKeyUp(const WindowEvent& event) override;
  void WillMoveToWindow(Window* window) override;

  // ---- Layout listener and window events ----
  void OnLayoutPhaseChanged(VsLayoutLayer* layer) override;
  void OnLayoutProgress(VsLayoutLayer* layer, float progress) override;
  void OnLayoutNeedsDisplay();
  void OnWindowEvent(const WindowEvent& event) override;

  WallLayer* wall() const { return wall_; }
  const ContentItemPtr& item() const { return item_; }
  int row() const { return row_; }
  int column() const { return column_; }
  bool last_row() const { return lastRow_; }
  const BitmapPtr& thumbnail() const;
  int state() const { return state_; }
  VsLayoutLayer* layout_layer() const { return layoutLayer_.get(); }
  float highlight() const { return highlight_; }
  void set_highlight(float highlight) { highlight_ = highlight; }
  bool first_update() const { return firstUpdate_; }
  int frame_style() const { return frameStyle_; }
  // Normally taken from the layout once it is computed.
  void set_frame_style(int style) { frameStyle_ = style; }
  bool has_focus() const { return extras_ != nullptr && extras_->hasFocus; }
  bool interactive_armed() const { return extras_ != nullptr && extras_->interactiveArmed; }
  // Idle at 0 while the cell has no part for them.
  const AnimatedValue<float>& busy_indicator() const;
  const AnimatedValue<float>& progress_bar() const;
  const AnimatedValue<float>& overlay() const;
  // Whether the cell holds its part for loaded, marked or selected cells.
  bool has_extras() const { return extras_ != nullptr; }
  // Position in the wall's cell list, and whether the wall keeps the cell in
  // its active list; both the wall's to set.
  int index() const { return index_; }
  void set_index(int index) { index_ = index; }
  bool active() const { return active_; }
  void set_active(bool active) { active_ = active; }

 private:
  struct Extras {
    explicit Extras(Layer* cell) : focus(cell) {}
    BitmapPtr thumbnail;
    ControlFocusBehavior focus;
    double busyPhase = 0.0;
    AnimatedValue<float> busyIndicator;
    AnimatedValue<float> progressBar;
    AnimatedValue<float> overlay;
    bool hasFocus = false;
    bool interactiveArmed = false;
  };

  Extras& GetExtras();
  // Gives the part up unless something of it is in use.
  void DropIdleExtras();
  bool IsSelected() const;
  bool IsInteractiveOn() const;
  bool IsLayoutInteractive() const;
  void RequestRedraw();
  void StopListening();
  void DrawFrame(Window* window);
  void DrawReflection(Window* window);
  void DrawProgress(Window* window);

  WallLayer* wall_;
  ContentItemPtr item_;
  std::unique_ptr<VsLayoutLayer> layoutLayer_;
  std::unique_ptr<Extras> extras_;
  int row_ = 0;
  int column_ = 0;
  int index_ = 0;
  int state_ = kStateNone;
  int frameStyle_ = 0;
  float highlight_ = 0.0f;
  bool lastRow_ = false;
  bool firstUpdate_ = true;
  bool active_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_WALL_CELL_H_
