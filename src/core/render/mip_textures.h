// The GPU side of a mip chain: per window, one texture per level and the
// region of each level still to be uploaded; tied to the render-resource
// registry so that a window releasing its context, or the chain's owner going
// away, frees the textures.
//
// MipTextureSet holds what a bitmap holds for this: its chain, its MipTextures
// resource and its per-window records.
#ifndef VISTRAMA_CORE_RENDER_MIP_TEXTURES_H_
#define VISTRAMA_CORE_RENDER_MIP_TEXTURES_H_

#include <map>

#include "core/render/geometry.h"
#include "core/render/mip_levels.h"
#include "core/render/render_resource.h"

namespace tesselo {

class MipTextureSet;
class MipTexturesDelegate;

// One level of a chain as a texture of one window (instance kind 0). The
// platform implements it. Main thread, with the window's context current.
class BitmapTextureInstance : public RenderResourceInstance {
 public:
  // A new resource id of kind 0. set is not owned and outlives the instance.
  BitmapTextureInstance(Window* window, MipTextureSet* set, int level);

  // UploadRegion of the whole of level 0.
  bool UploadAll() override;
  // Uploads rect (level-0 pixels, scaled to this level by the platform).
  virtual bool UploadRegion(const TSRect& rect) = 0;
  // Platform query: the texture is a rectangle texture.
  virtual bool IsRectangleTexture() const = 0;
  // The texture's current pixels.
  virtual BitmapBufferPtr GetPixels() = 0;

  MipTextureSet* set() const { return set_; }
  int level() const { return level_; }
  bool needs_upload() const { return needsUpload_; }

 protected:
  MipTextureSet* set_;
  int level_;
  bool needsUpload_ = true;
};

// The textures of one chain in one window.
struct MipWindowTextures {
  MipWindowTextures(MipTextureSet* set, Window* window);

  // The level's texture, or null; a pending dirty rectangle of the level is
  // uploaded first and cleared.
  BitmapTextureInstance* GetTexture(int level);

  MipTextureSet* set;
  Window* window;
  int levelCount;
  TSRect fullRect;
  // Level-0 pixels still to upload per level; all zero when nothing is.
  TSRect dirty[MipChain::kMaxLevels + 1];
  // Owned; null until the window makes the level's texture.
  BitmapTextureInstance* textures[MipChain::kMaxLevels + 1] = {};
  // Owned; null once the window released its GPU objects.
  MipTexturesDelegate* delegate = nullptr;
};

// Registered under the set's MipTextures id for one window (kind 1), so the
// registry can release a chain's textures per window.
class MipTexturesDelegate : public RenderResourceInstance {
 public:
  MipTexturesDelegate(Window* window, uint32_t resource_id, MipWindowTextures* record);
  // Tells the set to forget the window (deleting the record unless the
  // context is going, when the registry deletes the instances itself).
  void ReleaseGpu(bool context_going) override;
  void Restore() override {}
  bool UploadAll() override { return false; }

 private:
  MipWindowTextures* record_;
};

// Kind 1 resource of a chain; destroying it deletes every delegate still
// registered under its id.
class MipTextures : public RenderResource {
 public:
  MipTextures();
};

// A chain with its textures in every window. Main thread for the texture
// side; the chain may be built on any one thread before it is drawn.
class MipTextureSet {
 public:
  MipTextureSet() = default;
  // Deletes the records (with their textures and delegates) of windows that
  // did not release them.
  ~MipTextureSet();
  MipTextureSet(const MipTextureSet&) = delete;
  MipTextureSet& operator=(const MipTextureSet&) = delete;

  MipChain& chain() { return chain_; }
  const MipChain& chain() const { return chain_; }
  const MipTextures& resource() const { return mipTextures_; }

  // Width and height of level 0 (0 without one).
  TSSize GetSize() const;

  // Stores texture for its level in window's record, made when missing. A
  // null texture does nothing.
  void SetWindowTexture(Window* window, BitmapTextureInstance* texture, int level);
  // The window's record, or null.
  MipWindowTextures* GetWindowTextures(Window* window) const;
  // Every level of every window is uploaded whole again when next drawn.
  void MarkLevelsDirty();
  // Adds rect (level-0 pixels) to what every level of every window uploads
  // when next drawn.
  void MarkRectDirty(const TSRect& rect);
  // Drops the window's record; with delete_record it is deleted with its
  // textures and delegate.
  void ForgetWindow(Window* window, bool delete_record);

 private:
  MipChain chain_;
  MipTextures mipTextures_;
  std::map<Window*, MipWindowTextures*> records_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_MIP_TEXTURES_H_
