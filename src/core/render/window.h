#ifndef VISTRAMA_CORE_RENDER_WINDOW_H_
#define VISTRAMA_CORE_RENDER_WINDOW_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/preferences.h"
#include "core/foundation/weak_ptr.h"
#include "core/render/aligned.h"
#include "core/render/frame_time_histogram.h"
#include "core/render/geometry.h"
#include "core/render/gpu_program.h"
#include "core/render/quad.h"
#include "core/render/render_buffer.h"
#include "core/render/transform3d.h"
#include "core/render/window_embedding.h"
#include "core/render/window_event.h"
#include "core/render/window_owner.h"
#include "core/render/window_texture.h"

namespace tesselo {

class Bitmap;
class BitmapTextureInstance;
class Layer;
class MipTextureSet;
struct NinePartImage;
struct ThreePartImage;
class VertexBuffer;
class VertexBufferInstance;
class Window;

// A window's per-frame state, shared with its layers.
struct WindowState {
  // Visible rectangle in camera units: {-aspect, -1, 2 * aspect, 2}.
  TSRect cameraBounds;
  // Width / height.
  float aspect = 0.0f;
  // Pixels per camera unit (half the viewport height in pixels).
  float devicePixelRatio = 0.0f;
  // Wall-clock seconds at the start of the current tick; seconds since the
  // previous tick, at most 1.
  double time = 0.0;
  float dt = 0.0f;
  // Layer under the mouse, layer that accepted the current press, layer with
  // keyboard focus. Raw links; a layer clears them when it leaves the window.
  Layer* hit = nullptr;
  Layer* active = nullptr;
  Layer* focus = nullptr;
  // The layers whose handlers the window is calling now, innermost first (a
  // handler may dispatch again). A layer that leaves the window clears its
  // entry, so the window knows afterwards whether the handler deleted or
  // detached it (a button closing its own panel) before touching it again.
  struct LayerWatch {
    Layer* layer;
    LayerWatch* outer;
  };
  LayerWatch* watches = nullptr;
  // Buttons down now and at the previous tick (0 primary, 1 secondary, 2 other).
  bool mouseButton[3] = {};
  bool mouseButtonLast[3] = {};
  // Camera units: the mouse, the last press; movement and scrolling
  // accumulated since the last tick.
  TSPoint mouseLoc;
  TSPoint clickLoc;
  TSPoint mouseDelta;
  TSPoint scrollDelta;
  // The button that made the active layer active.
  int activeMouseButton = 0;
  // The last event that reached a layer.
  WindowEvent lastEvent;
};

// Sees a window's mouse input before its layers do (the mouse capture of a
// page cell). Not owned by the window. Main thread.
class WindowInputHook {
 public:
  // A press or release, a move (a drag while a button is held) or a scroll,
  // about to be dispatched; the location is in camera units (for a scroll
  // the mouse's last one). True takes it: the layers never see it.
  virtual bool OnMouseInput(Window* window, const WindowEvent& event) = 0;
  // The window lost the keyboard focus.
  virtual void OnWindowFocusLost(Window* window) = 0;

 protected:
  ~WindowInputHook() = default;
};

// The platform-neutral half of one wall window: the camera, the matrix and
// clip stacks, the frame sequence (update, layout, hit-test, draw), input
// dispatch to the layer tree, frame statistics and the drawing helpers. The
// drawing primitives are implemented by the platform window.
//
// Camera: a perspective projection with the scene plane at distance 1; on it,
// camera units run in x from -aspect to aspect and in y from -1 (top) to 1
// (bottom). Window pixels start at the top-left corner.
//
// The window does not own its layers. Main thread only.
class Window : public Preferences::Listener, public Aligned<16u> {
 public:
  // SetBlendMode values.
  enum BlendMode {
    kBlendReplace = 0,
    kBlendPremultiplied = 1,
    kBlendAlpha = 2,
    kBlendAdditive = 3,
    kBlendInverseDestAlpha = 4,
    kBlendMultiply = 5,
  };
  // OpenGL blend factors (GL enum values) of a mode; (zero, zero) for any
  // value outside the table.
  struct BlendFactors {
    uint32_t source;
    uint32_t destination;
  };
  static BlendFactors GetBlendFactors(int mode);

  // A registered event listener: told of events whose target is the layer,
  // or (with includeDescendants) a layer below it. Pointers not owned.
  struct EventListenerInfo {
    WindowEventListener* listener = nullptr;
    Layer* layer = nullptr;
    bool includeDescendants = false;
  };

  // Window modes (SetWindowMode): full screen, entered through
  // ToggleFullScreen or by the platform on its own, and embedded (an ordinary
  // X11 window or the offscreen layer), where every window starts.
  static constexpr int kModeStandalone = 1;
  static constexpr int kModeEmbedded = 3;

  // The largest side, in pixels, that SetGeometry gives the drawable.
  static constexpr float kLargestFrameSide = 16384.0f;

  // The owner is not owned and may be null (no focus, tooltips or resize
  // notices then). Reads the display preferences and registers as their
  // listener.
  explicit Window(WindowOwner* owner = nullptr);
  // Detaches the root (layers are not deleted) and unregisters.
  virtual ~Window();

  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Preferences::Listener: re-reads the display flag named by key.
  void OnPreferenceChanged(const string16& key) override;

  // ---- Platform operations ----
  virtual void Close() = 0;
  virtual void SetCursorHidden(bool hidden) = 0;
  virtual void EnterFullScreen() = 0;
  virtual void ExitFullScreen() = 0;
  virtual void ToggleFullScreen() = 0;
  virtual bool IsFullScreen() = 0;
  virtual bool IsRenderTimerRunning() = 0;
  // 1 I-beam, 2 pointing hand, 3 open hand, 4 closed hand, else the arrow.
  virtual void SetCursor(int kind) = 0;
  // Starts presenting: the window is shown and its frames are paced. Base:
  // only marks it shown.
  virtual void Show() { shown_ = true; }
  // Stops presenting. Base: only clears the mark.
  virtual void Hide() { shown_ = false; }
  bool IsShown() const { return shown_; }

  // ---- Drawing primitives (context current, between BeginFrame and
  // EndFrame). Geometry in the units of the current matrix. ----
  virtual void SetBlendMode(int mode) = 0;
  // Current colour: channels premultiplied by alpha, alpha by the opacity.
  virtual void SetColor(const TSColor& color);
  virtual void SetColor(float r, float g, float b, float a) = 0;
  // Current colour white at alpha a times the opacity (premultiplied).
  virtual void SetAlpha(float a) = 0;
  virtual void Clear(float r, float g, float b, float a) = 0;
  virtual void FillQuad(const Quad& quad) = 0;
  // One colour per corner, in corner order.
  virtual void FillQuadColors(const Quad& quad, const TSColor colors[4]) = 0;
  // Draws the texture's coordinates (its pixels) onto the quad, modulated by
  // the current colour; nothing for a null texture.
  virtual void DrawTexture(const Quad& quad, WindowTexture* texture, const TexQuad& coords) = 0;
  // A texture of width x height premultiplied pixels (0xAARRGGBB words, rows
  // top first) for this window; null when it cannot be made. Caller owns it.
  virtual WindowTexture* CreateTexture(int width, int height, const uint32_t* pixels) = 0;
  // The texture of one level of a mip chain in this window; registered by
  // the caller with the set, which owns it. Base: none.
  virtual BitmapTextureInstance* CreateBitmapTexture(MipTextureSet* set, int level);
  // Draws a mip chain onto the quad (coords in level-0 pixels), choosing the
  // level for the quad's size on screen. Base: nothing.
  virtual void DrawMipTextures(const Quad& quad, MipTextureSet* set, const TexQuad& coords);
  // As DrawMipTextures for `count` quads, each tinted by its own colour as
  // SetColor takes it; the last colour stays current. Base: SetColor and
  // DrawMipTextures for each in turn.
  virtual void DrawMipTexturesTinted(MipTextureSet* set, const Quad* quads, const TexQuad* coords,
                                     const TSColor* colors, int count);
  // A program for the description's profile; the caller owns it. Base: none.
  virtual GpuProgram* CreateGpuProgram(const GpuProgramDescription& description);
  // An off-screen target; the caller owns it. Base: none.
  virtual RenderBuffer* CreateRenderBuffer(int width, int height, bool multisample);
  // Base: nothing.
  virtual void DrawRenderBuffer(const Quad& quad, RenderBuffer* buffer);
  // The bound texture over an axis-aligned rectangle. Base: nothing.
  virtual void DrawTexturedRect(float x0, float y0, float x1, float y1);
  // Makes the context current and prepares; false skips the frame.
  virtual bool BeginFrame() = 0;
  // Presents the frame.
  virtual void EndFrame() = 0;
  // Loads the current matrix into the context.
  virtual void LoadTransform() = 0;
  // The realisation of buffer in this window; null when it cannot be made.
  // Registered with the render-resource registry, which deletes it.
  virtual VertexBufferInstance* CreateVertexBufferInstance(VertexBuffer* buffer,
                                                           uint32_t resource_id) = 0;
  // Draws the instance's quads textured from the bitmap (coordinates in its
  // level-0 pixels), from the mip level that suits the quads' size on screen;
  // nothing without a loaded bitmap.
  virtual void DrawVertexBuffer(VertexBufferInstance* instance, Bitmap* bitmap) = 0;
  // Scissor rectangle in window pixels (origin top-left).
  virtual void SetClipRect(const TSRect& rect) = 0;
  virtual void DisableClipRect() = 0;

  // ---- Embedding: what the host that shows the window in its own drives
  // (its frame in the host's pixels, origin top-left) ----
  // Both are stored (clip: left, top, width, height of the visible part).
  // Outside full screen a frame of another size than the window's marks a
  // resize, and the frame becomes the window's; while a resize is marked and
  // both sides lie from FLT_EPSILON to kLargestFrameSide, the drawable takes
  // the size and a redraw is asked for. In full screen only stored: the
  // return to the embedded mode applies it (ApplyEmbedGeometry). NaN and
  // negative sides are stored, never applied.
  void SetGeometry(const TSRect& frame, const TSRect& clip);
  const TSRect& GetEmbedFrame() const { return embedFrame_; }
  const TSRect& GetEmbedClip() const { return embedClip_; }
  // The window's frame: the last one SetGeometry took, or the size the
  // platform gave the drawable.
  const TSRect& GetFrame() const { return frame_; }
  // The host starts and stops the frame timer in the embedded mode; in full
  // screen these do nothing (the timer paces the frames there as it is).
  // Base: nothing (no timer).
  virtual void StartRenderTimer() {}
  virtual void StopRenderTimer() {}
  // The offscreen layer the host shows; null for windows without one.
  virtual const EmbedLayer* GetEmbedLayer() const { return nullptr; }
  // Exchanges the invalidate callback with *callback: from now on the window
  // calls the new one (empty: none) with its frame after each frame drawn in
  // the embedded mode, and *callback holds the one installed before. The
  // callback may replace itself or close the window.
  void SetInvalidateCallback(InvalidateCallback* callback);
  // An event of the embedding plug-in host, embedded mode only (false
  // otherwise): presses and releases of buttons 0 to 2 (other buttons taken,
  // nothing sent), moves and drags, keys, and scrolling followed by a move to
  // the event's point; native modifiers in the classic bits. False for the
  // other types, so the host can pass them on.
  bool HandleCocoaEvent(const EmbedCocoaEvent& event);
  // An event of the host's own window system at `point` (window pixels):
  // left and right presses and releases, the other button only as button 2,
  // moves and drags, scrolling and keys; native modifiers 0 but the right
  // button's bit. False for the other types and buttons.
  bool HandleEventAtPoint(const EmbedNSEvent& event, const TSPoint& point);
  // One key event of any input path: the character and key code of the
  // platform, engine flags and the native modifier bits. Through the key
  // table to DispatchKey, and on key down a text character to
  // DispatchTextInput.
  void DispatchKeyEvent(uint16_t character, uint32_t key_code, bool down, bool repeat,
                        unsigned flags, uint16_t native_modifiers);
  // The system is about to sleep: a full-screen window returns to the
  // embedded mode. Base: nothing.
  virtual void OnSystemWillSleep() {}
  // Handles to every window alive now, oldest first.
  static std::vector<WeakPtr<Window>> GetLiveWindows();
  WeakPtr<Window> GetWeakPtr() { return weakFactory_.GetWeakPtr(); }

  // The handle a hosted plug-in is told for this window; 0 for none (the
  // platform windows here report none).
  virtual uint64_t GetNativeHandle() const { return 0; }
  // Native event records for a hosted plug-in.
  virtual NativeEventRecord MakeFocusNativeEvent();
  virtual NativeEventRecord MakeBlurNativeEvent();
  virtual NativeEventRecord MakeIdleNativeEvent();

  // ---- Set-up ----
  // Drawable size in pixels; called by the platform whenever it changes.
  void SetViewportSize(const TSSize& pixels);
  const TSRect& GetViewport() const { return viewport_; }
  // Detaches the old root, attaches the new one (also the default key layer)
  // and requests a redraw.
  void SetRootLayer(Layer* root);
  Layer* GetRootLayer() const { return root_; }
  // The layer that gets keys while no layer has the focus: the root after
  // SetRootLayer, null for none. Not owned; cleared when it leaves the
  // window.
  void SetDefaultKeyLayer(Layer* layer) { defaultKeyLayer_ = layer; }
  Layer* GetDefaultKeyLayer() const { return defaultKeyLayer_; }
  // Asks for a frame. Asked within an OverlayRedrawScope, the frame is the
  // performance overlay's: drawn all the same, but not counted by
  // NeedsContentRedraw.
  void SetNeedsRedraw() { (overlayRedrawScopes_ > 0 ? overlayNeedsRedraw_ : needsRedraw_) = true; }
  bool NeedsRedraw() const { return needsRedraw_ || overlayNeedsRedraw_; }
  // A frame is wanted for what the window shows, not only for the overlay's
  // figures (which change with every frame drawn, so never rest).
  bool NeedsContentRedraw() const { return needsRedraw_; }
  // While one lives, redraws asked of `window` are the overlay's. Main
  // thread; the window outlives it.
  class OverlayRedrawScope {
   public:
    explicit OverlayRedrawScope(Window* window) : window_(window) {
      ++window_->overlayRedrawScopes_;
    }
    ~OverlayRedrawScope() { --window_->overlayRedrawScopes_; }
    OverlayRedrawScope(const OverlayRedrawScope&) = delete;
    OverlayRedrawScope& operator=(const OverlayRedrawScope&) = delete;

   private:
    Window* const window_;
  };
  int GetWindowMode() const { return windowMode_; }
  // A change into or out of kModeStandalone is told to the owner
  // (OnFullScreenChanged) after the mode is set.
  void SetWindowMode(int mode);
  WindowOwner* GetOwner() const { return owner_; }
  // Process-wide: wall-clock seconds of the latest tick of any window.
  static double GetFrameTime();

  // ---- Frame ----
  // The per-frame update: clock, update pass, layout, hit layer, statistics.
  // Nothing without a root.
  void Tick();
  // Clears the redraw request and, when BeginFrame agrees, draws the tree;
  // in the embedded mode then calls the invalidate callback, after which the
  // window may be gone.
  void Render();
  // Draws one subtree; hidden ones and those whose accumulated opacity falls
  // below 1/255 are skipped.
  void DrawLayer(Layer* layer);

  // ---- Stacks ----
  void PushTransform(const Transform3D& m);
  // Removes the top; the identity at the bottom is never removed.
  void PopTransform();
  const Transform3D& GetTopTransform() const;
  int GetTransformDepth() const;
  // Hands top x projection to the platform when it changed.
  void FlushTransform();
  const Transform3D& GetCurrentMatrix() const { return currentMatrix_; }
  const Transform3D& GetProjection() const { return projection_; }
  // Intersected with the enclosing clip rectangle; window pixels.
  void PushClipRect(TSRect rect);
  void PopClipRect();
  size_t GetClipDepth() const { return clipStack_.size(); }

  // ---- Coordinates ----
  // Window pixels (origin top-left) to camera units and back.
  TSPoint PixelToCamera(const TSPoint& p) const;
  TSPoint CameraToPixel(const TSPoint& c) const;
  // The on-screen pixel size of a quad under the current matrix.
  TSSize ProjectQuadSize(const Quad& q) const;
  // Maps the scene to camera units on the plane at distance 1, the space of
  // the mouse location.
  const Transform3D& GetHitTestMatrix() const { return hitTestMatrix_; }

  // ---- Drawing helpers (current colour or the given image; rectangles in
  // the units of the current matrix) ----
  void DrawRectOutline(const TSRect& r);
  void DrawGradientRect(const TSRect& r, const TSColor& at_top, const TSColor& at_bottom);
  // The bitmap's texture coordinates (level-0 pixels) onto the quad, tinted
  // by the current colour, from the mip level that suits the quad's size on
  // screen. The bitmap's textures for this window are made on first use and
  // uploaded again only after its pixels change. Nothing for a null bitmap or
  // one that is not loaded.
  void DrawBitmap(const Quad& quad, Bitmap* bitmap, const TexQuad& coords);
  // The whole bitmap onto the quad.
  void DrawBitmap(const Quad& quad, Bitmap* bitmap);
  // Quads of one bitmap, each tinted by its own colour (as SetColor takes
  // it), the same picture as SetColor and DrawBitmap for each; the last
  // colour stays current. Windows draw runs of them in one go.
  void DrawBitmapTinted(Bitmap* bitmap, const Quad* quads, const TexQuad* coords,
                        const TSColor* colors, int count);
  // The whole bitmap at its own size with its top-left corner at origin.
  void DrawBitmap(const TSPoint& origin, Bitmap* bitmap);
  void DrawNinePartImage(const TSRect& r, const NinePartImage& image);
  void DrawThreePartImage(const TSRect& r, const ThreePartImage& image);
  // Makes the level's texture of set for this window unless it exists. False
  // for an empty image or when the platform cannot make it.
  bool EnsureBitmapTexture(MipTextureSet* set, int level);
  // The buffer's instance for this window, made on first use, then drawn
  // textured from the bitmap (the text renderer's glyph pages).
  void DrawResource(VertexBuffer* buffer, Bitmap* bitmap);

  // ---- Input (camera units; see window_input.cc) ----
  void DispatchMouseButton(int button, bool down, unsigned clickCount, const TSPoint& location,
                           unsigned mod_flags, const NativeEventRecord& native = {});
  void DispatchMouseMove(const TSPoint& location, unsigned mod_flags,
                         const NativeEventRecord& native = {});
  // delta is in-out: inverted in place when scrolling is inverted.
  void DispatchScroll(TSPoint& delta, unsigned mod_flags, const NativeEventRecord& native = {});
  void DispatchKey(uint16_t character, bool down, bool repeat, unsigned mod_flags,
                   const NativeEventRecord& native = {});
  void DispatchTextInput(uint16_t character, const NativeEventRecord& native = {});
  void SetHitLayer(Layer* layer);
  // The hook mouse input passes first; null for none. The caller keeps it
  // and removes it before destroying it.
  void SetInputHook(WindowInputHook* hook) { inputHook_ = hook; }
  WindowInputHook* GetInputHook() const { return inputHook_; }
  // The platform tells of the keyboard focus leaving the window: the hook
  // hears it.
  void NotifyKeyboardFocusLost();
  void NotifyListeners(Layer* target, const WindowEvent& event);
  // Returns the existing entry unchanged when the listener is registered.
  EventListenerInfo& AddEventListener(WindowEventListener* listener, Layer* layer,
                                      bool include_descendants);
  void RemoveEventListener(WindowEventListener* listener);
  // Through the owner's focus manager; false without one.
  virtual bool SetFocus(Layer* layer);
  // The low-level change of the focus layer (asks the layers).
  void SetFocusLayer(Layer* layer);
  void ResetInputState();
  void ResetInputAndClock();

  // ---- State and statistics ----
  WindowState& GetState() { return state_; }
  const WindowState& GetState() const { return state_; }
  float GetOpacity() const { return opacity_; }
  int GetFrameCounter() const { return frameCounter_; }
  int64_t GetLastFrameDuration() const { return lastFrameDuration_; }
  const FrameTimeHistogram& GetFrameHistogram() const { return histogram_; }
  const FrameTimeHistogram& GetFlashFrameHistogram() const { return flashHistogram_; }
  // The normal (not Flash) histogram holds at least one frame time.
  bool HasFrameTimes() const { return histogram_.totalNum_ > 0; }
  // 1000 / the mean of the normal frame times in milliseconds; 0 without
  // frame times or when their mean is not above 0.
  float GetAverageFps() const;
  bool IsFlashFrame() const { return isFlash_; }
  bool GetInvertScroll() const { return invertScroll_; }
  bool GetDitheredGradients() const { return ditheredGradients_; }
  bool GetPerformanceOverlay() const { return performanceOverlay_; }
  // 3 when "com.vistrama.gfx.effects" is "all", else 1.
  int GetEffectsLevel() const { return effectsLevel_; }
  void SetEffectsLevel(int level) { effectsLevel_ = level; }

 protected:
  // Wall-clock seconds; tests step it.
  virtual double Now() const;
  // The drawable takes a size SetGeometry applies (pixels, both sides from
  // FLT_EPSILON to kLargestFrameSide). Base: SetViewportSize.
  virtual void ResizeDrawable(const TSSize& pixels);
  // A left press came through HandleEventAtPoint: in full screen the window
  // takes the keyboard when it lacks it. Base: nothing.
  virtual void ActivateFullScreenWindow() {}
  // Back in the embedded mode: the last geometry the host gave, once it gave
  // one, is applied again.
  void ApplyEmbedGeometry();
  // The platform gave the drawable a size of its own (a window manager's
  // resize).
  void SetFrameSize(const TSSize& pixels) { frame_.size = pixels; }

  WindowState state_;
  Transform3D hitTestMatrix_ = Transform3D::Identity;
  // Per-frame counters for the drawing implementation's statistics.
  int frameQuads_ = 0;
  int frameTextures_ = 0;
  int frameStateChanges_ = 0;

 private:
  void UpdateLayer(Layer* layer);
  void RecomputeHitLayer();
  Layer* FindMouseTarget();

  WindowOwner* owner_;
  int frameCounter_ = 0;
  std::vector<TSRect> clipStack_;
  TSRect viewport_;
  bool ditheredGradients_ = false;
  bool performanceOverlay_ = false;
  Layer* root_ = nullptr;
  Layer* defaultKeyLayer_ = nullptr;
  int windowMode_ = 0;
  // The transforms pushed while drawing, the identity at the bottom (in
  // window.cc, where the aligned array that holds them is known).
  struct MatrixStack;
  std::unique_ptr<MatrixStack> matrixStack_;
  Transform3D projection_ = Transform3D::Identity;
  Transform3D currentMatrix_ = Transform3D::Identity;
  float opacity_ = 1.0f;
  bool matrixClean_ = false;
  bool needsRedraw_ = false;
  bool overlayNeedsRedraw_ = false;
  int overlayRedrawScopes_ = 0;
  bool invertScroll_ = false;
  bool isFlash_ = false;
  int effectsLevel_ = 1;
  bool shown_ = false;
  std::vector<EventListenerInfo> eventListeners_;
  int64_t lastFrameDuration_ = 0;
  FrameTimeHistogram histogram_;
  FrameTimeHistogram flashHistogram_;
  TSRect frame_;
  TSRect embedFrame_;
  TSRect embedClip_;
  bool hasEmbedGeometry_ = false;
  // The frame changed size and no frame was drawn since.
  bool resizePending_ = false;
  InvalidateCallback invalidate_;
  WindowInputHook* inputHook_ = nullptr;
  WeakPtrFactory<Window> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_WINDOW_H_
