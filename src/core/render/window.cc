/*
 * Runs a window's frame in two steps and supplies the drawing helpers used while it is drawn. Tick
 * advances the clock shared by all windows, updates and lays out the layer tree, refreshes the hit
 * layer and records frame times; Render walks the tree through DrawLayer between BeginFrame and
 * EndFrame. The matrix stack, the clip stack and the accumulated opacity carry the drawing context
 * down that walk, so a push needs its matching pop. Matrix changes only mark the current matrix
 * dirty until FlushTransform hands it to the platform. The bitmap helpers drop textures that no
 * longer fit before they call the platform's drawing primitives.
 */
#include "core/render/window.h"

#include <LinearMath/btAlignedObjectArray.h>

#include <cfloat>

#include "core/foundation/clock.h"
#include "core/foundation/decimal_text.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/render/bitmap.h"
#include "core/render/image_size.h"
#include "core/render/layer.h"
#include "core/render/mip_textures.h"
#include "core/render/render_resource.h"
#include "core/render/ui_part.h"
#include "core/render/vertex_buffer.h"

namespace tesselo {

namespace {

// Below one step of an 8-bit channel a subtree is neither drawn nor hit.
constexpr float kMinVisibleOpacity = 0.003921569f;

// OpenGL blend factor values, kept here so that the engine needs no GL header.
constexpr uint32_t kGlZero = 0;
constexpr uint32_t kGlOne = 1;
constexpr uint32_t kGlSrcColor = 0x0300;
constexpr uint32_t kGlSrcAlpha = 0x0302;
constexpr uint32_t kGlOneMinusSrcAlpha = 0x0303;
constexpr uint32_t kGlOneMinusDstAlpha = 0x0305;

constexpr char16 kInvertScrollKey[] = u"com.vistrama.controls.invertscroll";
constexpr char16 kDitheredGradientsKey[] = u"com.vistrama.gfx.ditheredgradients";
constexpr char16 kPerformanceOverlayKey[] = u"com.vistrama.debug.performanceoverlay";
constexpr char16 kEffectsKey[] = u"com.vistrama.gfx.effects";

// Shared by every window, unlocked (main thread only).
double g_frame_time = 0.0;
// Set by each Tick and by each window's construction, so a frame duration runs from the latest of
// these in any window.
uint64_t g_previous_tick = 0;
// The vector is never deleted, so a window destroyed during static teardown can still remove
// itself from it.
std::vector<Window*>& LiveWindows() {
  static std::vector<Window*>* const windows = new std::vector<Window*>;
  return *windows;
}

// A preference that cannot be read counts as false.
bool ReadBoolPreference(const char16* key) {
  bool value = false;
  if (!Preferences::Instance()->GetBool(key, &value)) return false;
  return value;
}

}  // namespace

Window::BlendFactors Window::GetBlendFactors(int mode) {
  switch (mode) {
    case kBlendReplace:
      return {kGlOne, kGlZero};
    // Source colours already carry their alpha here, so they are added unscaled: at alpha 0.5 the
    // result is source + 0.5 * destination.
    case kBlendPremultiplied:
      return {kGlOne, kGlOneMinusSrcAlpha};
    case kBlendAlpha:
      return {kGlSrcAlpha, kGlOneMinusSrcAlpha};
    case kBlendAdditive:
      return {kGlOne, kGlOne};
    // The source is weighted by what the destination's alpha leaves free, and the old destination
    // is dropped: over alpha 0.25 the result is 0.75 * source.
    case kBlendInverseDestAlpha:
      return {kGlOneMinusDstAlpha, kGlZero};
    // The source contributes only as the factor of the destination: 0.5 over 0.8 gives 0.4.
    case kBlendMultiply:
      return {kGlZero, kGlSrcColor};
    default:
      return {kGlZero, kGlZero};
  }
}

// A struct rather than an alias, so that the header can declare it without including Bullet. The
// array's allocator keeps the matrices on 16-byte boundaries.
struct Window::MatrixStack : btAlignedObjectArray<Transform3D> {};

Window::Window(WindowOwner* owner) : owner_(owner), matrixStack_(std::make_unique<MatrixStack>()) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  string16 effects;
  // Read only here; OnPreferenceChanged does not follow this key, so later changes come through
  // SetEffectsLevel.
  effectsLevel_ = Preferences::Instance()->Get(kEffectsKey, &effects) && effects == u"all" ? 3 : 1;
  invertScroll_ = ReadBoolPreference(kInvertScrollKey);
  ditheredGradients_ = ReadBoolPreference(kDitheredGradientsKey);
  performanceOverlay_ = ReadBoolPreference(kPerformanceOverlayKey);
  Preferences::Instance()->AddListener(this);
  clipStack_.reserve(8);
  matrixStack_->reserve(8);
  // GetTopTransform indexes the last element without a check, so the stack must hold at least this
  // one from the start.
  matrixStack_->push_back(Transform3D::Identity);
  // Layouts read the thumbnail size the images are decoded at.
  if (PropertyGroup* system = EngineGlobals::Instance()->systemProperties.get()) {
    const TSSize thumbnail = GetMaxThumbnailSize();
    system->Set(u"sys.max-thumb-pixel-height", IntToString16(static_cast<int>(thumbnail.h)),
                PropertyGroup::kChangeInitialize);
    system->Set(u"sys.max-thumb-pixel-width", IntToString16(static_cast<int>(thumbnail.w)),
                PropertyGroup::kChangeInitialize);
  }
  // Restarting the interval here keeps the first recorded frame time from counting the ticks since
  // zero.
  g_previous_tick = GetTicks();
  // Gives GetFrameTime a real time before the first tick; a later window leaves the running value
  // alone.
  if (g_frame_time == 0.0) g_frame_time = GetCurrentTimeSeconds();
  LiveWindows().push_back(this);
}

// The platform subclass is already destroyed at this point, so nothing that the root does on being
// detached may rely on its overrides. Detaching comes first, while this window's own members are
// still whole.
Window::~Window() {
  SetRootLayer(nullptr);
  Preferences::Instance()->RemoveListener(this);
  std::erase(LiveWindows(), this);
}

std::vector<WeakPtr<Window>> Window::GetLiveWindows() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<WeakPtr<Window>> handles;
  // Weak handles let a caller close windows while it goes through the list.
  for (Window* window : LiveWindows()) handles.push_back(window->GetWeakPtr());
  return handles;
}

// Re-reads the value from the store, so a key that was removed falls back to false. Only the flag
// changes; no redraw is asked for.
void Window::OnPreferenceChanged(const string16& key) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (EqualsIgnoreCase(key, kInvertScrollKey)) {
    invertScroll_ = ReadBoolPreference(kInvertScrollKey);
  } else if (EqualsIgnoreCase(key, kDitheredGradientsKey)) {
    ditheredGradients_ = ReadBoolPreference(kDitheredGradientsKey);
  } else if (EqualsIgnoreCase(key, kPerformanceOverlayKey)) {
    performanceOverlay_ = ReadBoolPreference(kPerformanceOverlayKey);
  }
}

void Window::SetColor(const TSColor& color) { SetColor(color.r, color.g, color.b, color.a); }
// The null result makes EnsureBitmapTexture return false in windows that do not override this.
BitmapTextureInstance* Window::CreateBitmapTexture(MipTextureSet*, int) { return nullptr; }
void Window::DrawMipTextures(const Quad&, MipTextureSet*, const TexQuad&) {}
GpuProgram* Window::CreateGpuProgram(const GpuProgramDescription&) { return nullptr; }
RenderBuffer* Window::CreateRenderBuffer(int, int, bool) { return nullptr; }
void Window::DrawRenderBuffer(const Quad&, RenderBuffer*) {}
void Window::DrawTexturedRect(float, float, float, float) {}

NativeEventRecord Window::MakeFocusNativeEvent() {
  NativeEventRecord record;
  record.what = 31;
  record.whereV = -1;
  record.whereH = -1;
  return record;
}

NativeEventRecord Window::MakeBlurNativeEvent() {
  // Goes through the virtual focus record, so a subclass that overrides that one changes the blur
  // and idle records with it.
  NativeEventRecord record = MakeFocusNativeEvent();
  record.what = 32;
  return record;
}

NativeEventRecord Window::MakeIdleNativeEvent() {
  NativeEventRecord record = MakeFocusNativeEvent();
  record.what = 0;
  record.message = 0xFA000000u;
  return record;
}

double Window::Now() const { return GetCurrentTimeSeconds(); }
double Window::GetFrameTime() { return g_frame_time; }

float Window::GetAverageFps() const {
  if (histogram_.totalNum_ == 0) return 0.0f;
  // Frame times are in milliseconds: 30 frames adding up to 500 ms have a mean of 16.67 ms, which
  // gives 60 frames per second.
  const float mean = histogram_.sum_ / static_cast<float>(histogram_.totalNum_);
  return mean > 0.0f ? 1000.0f / mean : 0.0f;
}

// Derives the whole camera from the drawable's size, so the height must not be zero. For 1920 x
// 1080 the aspect is 1.778, the camera bounds run from (-1.778, -1) to (1.778, 1), and one camera
// unit is 540 pixels.
void Window::SetViewportSize(const TSSize& pixels) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  viewport_.size = pixels;
  const float aspect = pixels.w / pixels.h;
  // The near plane's half height equals its distance, so at distance 1 the view reaches exactly 1
  // unit up and down and aspect units sideways. Bottom is positive and top negative, which makes y
  // grow downwards.
  projection_ =
      Transform3D::Frustum(-0.0001f * aspect, 0.0001f * aspect, 0.0001f, -0.0001f, 0.0001f, 50.0f);
  state_.cameraBounds = TSRect{{-aspect, -1.0f}, {2 * aspect, 2.0f}};
  state_.aspect = aspect;
  state_.devicePixelRatio = pixels.w / (2 * aspect);
  hitTestMatrix_ = projection_;
  // Projected x and y run from -1 to 1 with y upwards; the scale stretches x to the aspect and
  // turns y down, giving camera units.
  hitTestMatrix_.Scale(aspect, -1.0f, 1.0f);
  // The projection is a factor of the current matrix, so the next flush must rebuild it even if no
  // transform was pushed.
  matrixClean_ = false;
  if (owner_ != nullptr) {
    const float size[2] = {pixels.w, pixels.h};
    owner_->OnWindowResized(size);
  }
}

// The old root is detached while it is still root_, and the new one is attached only after root_
// and the default key layer name it. A default key layer chosen earlier is replaced, so set a
// different one after this call. Passing the current root changes nothing.
void Window::SetRootLayer(Layer* root) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (root == root_) return;
  if (root_ != nullptr) root_->SetWindow(nullptr);
  root_ = root;
  defaultKeyLayer_ = root;
  if (root_ != nullptr) root_->SetWindow(this);
  SetNeedsRedraw();
}

void Window::Tick() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (root_ == nullptr) return;
  const double now = Now();
  g_frame_time = now;
  double dt = now - state_.time;
  // Keeps animations from jumping after a pause. The first tick always reaches this limit, as
  // state_.time starts at 0.
  if (dt > 1.0) dt = 1.0;
  state_.dt = static_cast<float>(dt);
  state_.time = now;
  ++frameCounter_;
  frameQuads_ = 0;
  frameTextures_ = 0;
  frameStateChanges_ = 0;

  UpdateLayer(root_);
  // Picks up layout the root came to need after its own turn in the update pass. The hit layer is
  // recomputed only after this, so that it is based on settled positions.
  root_->LayoutIfNeeded();
  RecomputeHitLayer();

  // Cleared only after the layers have read them in the update pass; input arriving from now on
  // adds up for the next tick. Copying the buttons last lets that tick tell a new press from a
  // held one.
  state_.mouseDelta = TSPoint{};
  state_.scrollDelta = TSPoint{};
  for (int i = 0; i < 3; ++i) state_.mouseButtonLast[i] = state_.mouseButton[i];

  const uint64_t ticks = GetTicks();
  lastFrameDuration_ = static_cast<int64_t>(ticks - g_previous_tick);
  g_previous_tick = ticks;
  // Only ticks that lead to a drawn frame are recorded, so idle periods do not spoil the averages.
  // This has to be read before Render clears the request.
  if (NeedsRedraw()) {
    isFlash_ = owner_ != nullptr && owner_->IsSelectedItemFlash();
    const float ms =
        static_cast<float>(static_cast<double>(lastFrameDuration_) * GetSecondsPerTick() * 1000);
    (isFlash_ ? flashHistogram_ : histogram_).Add(ms);
  }
}

// Parents come before their children, so a child updates against a parent already laid out. A
// hidden layer is skipped with its whole subtree, unless it still needs layout.
void Window::UpdateLayer(Layer* layer) {
  if (layer->IsHidden() && !layer->NeedsLayout()) return;
  layer->Update(this);
  if (!layer->GetTooltip().empty() && owner_ != nullptr) owner_->UpdateTooltip(state_, layer);
  if (layer->NeedsLayout()) layer->LayoutIfNeeded();
  // By index: an update may add or remove children.
  const std::vector<Layer*>& children = layer->GetChildren();
  for (size_t i = 0; i < children.size(); ++i) UpdateLayer(children[i]);
}

void Window::Render() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Cleared before drawing, so that a redraw asked for by a layer's Draw survives for the next
  // frame.
  needsRedraw_ = false;
  overlayNeedsRedraw_ = false;
  if (!BeginFrame()) return;
  DrawLayer(root_);
  EndFrame();
  if (windowMode_ != kModeEmbedded) return;
  resizePending_ = false;
  if (!invalidate_) return;
  // Copies: the callback may replace itself or delete the window, and
  // nothing of the window is touched after it.
  const InvalidateCallback callback = invalidate_;
  const TSRect frame = frame_;
  callback(frame);
}

// Opacity multiplies down the tree and is restored on each way out: a layer at 0.05 inside one at
// 0.05 reaches 0.0025, below the limit, and is skipped with all its children.
void Window::DrawLayer(Layer* layer) {
  if (layer == nullptr || layer->IsHidden()) return;
  const float saved_opacity = opacity_;
  opacity_ *= layer->GetOpacity();
  if (opacity_ < kMinVisibleOpacity) {
    opacity_ = saved_opacity;
    return;
  }
  // Resets the current colour, which the layer drawn before may have changed, to white at this
  // layer's accumulated opacity.
  SetAlpha(1.0f);
  // A copy of the parent's transform, which the layer then changes with its own; the stack thus
  // holds complete transforms, not steps.
  Transform3D m = GetTopTransform();
  layer->ApplyTransform(m);
  PushTransform(m);
  layer->Draw(this);
  const std::vector<Layer*>& children = layer->GetChildren();
  for (size_t i = 0; i < children.size(); ++i) DrawLayer(children[i]);
  // Runs with the layer's own transform and opacity still in force, but with whatever current
  // colour the children left.
  layer->DrawAfterChildren(this);
  PopTransform();
  opacity_ = saved_opacity;
}

// The matrix replaces the top instead of being multiplied onto it, so callers pass the complete
// transform, as DrawLayer does.
void Window::PushTransform(const Transform3D& m) {
  matrixStack_->push_back(m);
  matrixClean_ = false;
}

void Window::PopTransform() {
  // An unpaired pop would otherwise remove the identity every draw starts from.
  if (matrixStack_->size() <= 1) return;
  matrixStack_->pop_back();
  matrixClean_ = false;
}

// The reference points into the stack's array, which a push may move; copy the matrix before
// pushing again.
const Transform3D& Window::GetTopTransform() const {
  return (*matrixStack_)[matrixStack_->size() - 1];
}

int Window::GetTransformDepth() const { return matrixStack_->size(); }

// Several pushes and pops between two draws cost a single load. Vertices are row vectors, so the
// scene transform stands left of the projection.
void Window::FlushTransform() {
  if (matrixClean_) return;
  currentMatrix_ = Transform3D::Multiply(GetTopTransform(), projection_);
  // Needs currentMatrix_ already updated, since this call takes no argument.
  LoadTransform();
  matrixClean_ = true;
}

// Each entry is stored already intersected with the ones around it, so an inner rectangle cannot
// widen the clip, and PopClipRect can restore the previous one without recomputing it.
void Window::PushClipRect(TSRect rect) {
  if (!clipStack_.empty()) rect = IntersectRects(rect, clipStack_.back());
  clipStack_.push_back(rect);
  SetClipRect(rect);
}

void Window::PopClipRect() {
  if (clipStack_.empty()) return;
  clipStack_.pop_back();
  // The outermost clip is gone: clipping is turned off rather than set to a rectangle, so the
  // whole drawable is open again.
  if (clipStack_.empty()) {
    DisableClipRect();
  } else {
    SetClipRect(clipStack_.back());
  }
}

// The pixel ratio times the camera bounds gives back the viewport in pixels. At 1920 x 1080, pixel
// (960, 540) becomes (0, 0) and pixel (1920, 0) becomes (1.778, -1).
TSPoint Window::PixelToCamera(const TSPoint& p) const {
  const double w = static_cast<double>(state_.devicePixelRatio) * state_.cameraBounds.size.w;
  const double h = static_cast<double>(state_.devicePixelRatio) * state_.cameraBounds.size.h;
  const double a = w / h;
  return TSPoint{static_cast<float>(2 * a * p.x / w - a), static_cast<float>(p.y / (h / 2) - 1)};
}

TSPoint Window::CameraToPixel(const TSPoint& c) const {
  const double w = static_cast<double>(state_.devicePixelRatio) * state_.cameraBounds.size.w;
  const double h = static_cast<double>(state_.devicePixelRatio) * state_.cameraBounds.size.h;
  const double a = w / h;
  return TSPoint{static_cast<float>(w / (2 * a) * (a + c.x)),
                 static_cast<float>((c.y + 1) * h / 2)};
}

// Projects two opposite corners, 1 at the bottom right and 3 at the top left, and measures between
// them, so the result is exact only for quads that stay upright on screen. It uses the matrix of
// the last FlushTransform; a transform pushed since then is not seen.
TSSize Window::ProjectQuadSize(const Quad& q) const {
  float out[2][2];
  const Quad::Vertex* corners[2] = {&q.v[1], &q.v[3]};
  for (int i = 0; i < 2; ++i) {
    const Quad::Vertex& v = *corners[i];
    const Transform3D& m = currentMatrix_;
    const float x = v.x * m.m11 + v.y * m.m21 + v.z * m.m31 + m.m41;
    const float y = v.x * m.m12 + v.y * m.m22 + v.z * m.m32 + m.m42;
    const float w = v.x * m.m14 + v.y * m.m24 + v.z * m.m34 + m.m44;
    out[i][0] = x / w;
    out[i][1] = y / w;
  }
  // After the division by w the visible range is 2 wide, hence half the viewport. Projected y
  // points up, so the top corner comes first in the height: a span of 0.5 in 1080 pixels is 270.
  return TSSize{(out[0][0] - out[1][0]) * viewport_.size.w / 2,
                (out[1][1] - out[0][1]) * viewport_.size.h / 2};
}

// Lines are one unit thick and lie inside the rectangle. The vertical ones take the corners and
// the horizontal ones start one unit in, so no corner is blended twice under a translucent colour.
// For a width of 10 the horizontals cover 1 to 9.
void Window::DrawRectOutline(const TSRect& r) {
  const float x = r.origin.x, y = r.origin.y, w = r.size.w, h = r.size.h;
  FillQuad(Quad::FromRect({{x, y}, {1, h}}));
  FillQuad(Quad::FromRect({{x + w - 1, y}, {1, h}}));
  FillQuad(Quad::FromRect({{x + 1, y}, {w - 2, 1}}));
  FillQuad(Quad::FromRect({{x + 1, y + h - 1}, {w - 2, 1}}));
}

void Window::DrawGradientRect(const TSRect& r, const TSColor& at_top, const TSColor& at_bottom) {
  // Corners 0 and 1 lie at y + h, corners 2 and 3 at y.
  const TSColor colors[4] = {at_bottom, at_bottom, at_top, at_top};
  FillQuadColors(Quad::FromRect(r), colors);
}

namespace {

// New pixels of another size or level count: the window's textures no longer
// fit them and are made again.
void DropStaleTextures(Window* window, MipTextureSet* set) {
  const MipWindowTextures* record = set->GetWindowTextures(window);
  if (record != nullptr &&
      (record->fullRect.size != set->GetSize() || record->levelCount != set->chain().levelCount)) {
    set->ForgetWindow(window, true);
  }
}

}  // namespace

// The size check is repeated on each draw because the bitmap's pixels may have been replaced since
// the last one.
void Window::DrawBitmap(const Quad& quad, Bitmap* bitmap, const TexQuad& coords) {
  if (bitmap == nullptr || bitmap->state() != Bitmap::kStateLoaded) return;
  MipTextureSet* set = bitmap->textures();
  DropStaleTextures(this, set);
  DrawMipTextures(quad, set, coords);
}

// All three arrays must hold count entries. One check for outdated textures serves the whole run,
// as the quads share one set.
void Window::DrawBitmapTinted(Bitmap* bitmap, const Quad* quads, const TexQuad* coords,
                              const TSColor* colors, int count) {
  if (bitmap == nullptr || bitmap->state() != Bitmap::kStateLoaded || count <= 0) return;
  MipTextureSet* set = bitmap->textures();
  DropStaleTextures(this, set);
  DrawMipTexturesTinted(set, quads, coords, colors, count);
}

void Window::DrawMipTexturesTinted(MipTextureSet* set, const Quad* quads, const TexQuad* coords,
                                   const TSColor* colors, int count) {
  for (int i = 0; i < count; ++i) {
    SetColor(colors[i]);
    DrawMipTextures(quads[i], set, coords[i]);
  }
}

void Window::DrawBitmap(const Quad& quad, Bitmap* bitmap) {
  if (bitmap == nullptr) return;
  DrawBitmap(quad, bitmap, bitmap->tex_coords());
}

void Window::DrawBitmap(const TSPoint& origin, Bitmap* bitmap) {
  if (bitmap == nullptr) return;
  DrawBitmap(Quad::FromRect(TSRect{origin, bitmap->size()}), bitmap, bitmap->tex_coords());
}

// Corners keep the inset sizes, edges stretch along one axis and the centre along both. With
// insets of 10, a 100 x 40 rectangle gets 10 x 10 corners and an 80 x 20 centre. The rectangle
// should be at least as large as its opposite insets together, or the middle sizes turn negative.
void Window::DrawNinePartImage(const TSRect& r, const NinePartImage& image) {
  const float x = r.origin.x, y = r.origin.y, w = r.size.w, h = r.size.h;
  const float l = image.leftInset, t = image.topInset, rr = image.rightInset, b = image.bottomInset;
  struct Piece {
    int index;
    TSRect rect;
  };
  // Each rectangle names its image piece, so the order of this table need not follow the enum.
  const Piece pieces[9] = {
      {NinePartImage::kTopLeft, {{x, y}, {l, t}}},
      {NinePartImage::kTopRight, {{x + w - rr, y}, {rr, t}}},
      {NinePartImage::kBottomRight, {{x + w - rr, y + h - b}, {rr, b}}},
      {NinePartImage::kBottomLeft, {{x, y + h - b}, {l, b}}},
      {NinePartImage::kTopEdge, {{x + l, y}, {w - l - rr, t}}},
      {NinePartImage::kBottomEdge, {{x + l, y + h - b}, {w - l - rr, b}}},
      {NinePartImage::kLeftEdge, {{x, y + t}, {l, h - t - b}}},
      {NinePartImage::kRightEdge, {{x + w - rr, y + t}, {rr, h - t - b}}},
      {NinePartImage::kCentre, {{x + l, y + t}, {w - l - rr, h - t - b}}},
  };
  for (const Piece& piece : pieces) {
    DrawBitmap(Quad::FromRect(piece.rect), image.bitmap.get(), image.pieces[piece.index]);
  }
}

// The two caps keep their length along the image's axis and the middle takes the rest: 100 units
// with caps of 8 split into 8, 84 and 8. Rectangle i is drawn with piece i, so the pieces must run
// from top to bottom or left to right.
void Window::DrawThreePartImage(const TSRect& r, const ThreePartImage& image) {
  const float x = r.origin.x, y = r.origin.y, w = r.size.w, h = r.size.h, c = image.cap;
  TSRect rects[ThreePartImage::kPieceCount];
  if (image.vertical) {
    rects[0] = {{x, y}, {w, c}};
    rects[1] = {{x, y + c}, {w, h - 2 * c}};
    rects[2] = {{x, y + h - c}, {w, c}};
  } else {
    rects[0] = {{x, y}, {c, h}};
    rects[1] = {{x + c, y}, {w - 2 * c, h}};
    rects[2] = {{x + w - c, y}, {c, h}};
  }
  for (int i = 0; i < ThreePartImage::kPieceCount; ++i) {
    DrawBitmap(Quad::FromRect(rects[i]), image.bitmap.get(), image.pieces[i]);
  }
}

// A texture that exists is accepted without comparing sizes; the bitmap helpers have dropped
// outdated ones through DropStaleTextures before drawing.
bool Window::EnsureBitmapTexture(MipTextureSet* set, int level) {
  const TSSize size = set->GetSize();
  if (size.w < FLT_EPSILON || size.h < FLT_EPSILON) return false;
  MipWindowTextures* record = set->GetWindowTextures(this);
  // The upper bound is inclusive, so the record's texture array must have kMaxLevels + 1 entries.
  if (record != nullptr && level >= 0 && level <= MipChain::kMaxLevels &&
      record->textures[level] != nullptr) {
    return true;
  }
  BitmapTextureInstance* texture = CreateBitmapTexture(set, level);
  if (texture == nullptr) return false;
  // Registering the texture makes the next call find it instead of creating another.
  set->SetWindowTexture(this, texture, level);
  return true;
}

void Window::DrawResource(VertexBuffer* buffer, Bitmap* bitmap) {
  if (buffer == nullptr) return;
  if (bitmap != nullptr) DropStaleTextures(this, bitmap->textures());
  const uint32_t id = buffer->EnsureId();
  RenderResourceInstance* found = RenderResourceRegistry::Instance()->FindInstance(this, *buffer);
  // The registry returns the base type. The cast relies on instances of a vertex buffer being made
  // only by CreateVertexBufferInstance.
  VertexBufferInstance* instance = static_cast<VertexBufferInstance*>(found);
  if (instance == nullptr) instance = CreateVertexBufferInstance(buffer, id);
  // When creation failed nothing is drawn, and the next call tries again. A null bitmap is passed
  // on for the platform to handle.
  if (instance != nullptr) DrawVertexBuffer(instance, bitmap);
}

}  // namespace tesselo
