// GPU resources that exist once in the engine but need GPU objects in every
// window (OpenGL context) that draws them. A RenderResource carries a
// process-wide id; a RenderResourceInstance is its realisation in one window;
// the registry maps ids to instances.
#ifndef VISTRAMA_CORE_RENDER_RENDER_RESOURCE_H_
#define VISTRAMA_CORE_RENDER_RENDER_RESOURCE_H_

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tesselo {

class Window;

// Kinds, held in the top byte of an id.
enum RenderResourceKind : uint32_t {
  kRenderResourceBitmapTexture = 0,
  kRenderResourceMipTextures = 1,
  kRenderResourceVertexBuffer = 2,
};

// A new id: kind in bits 24..31, a process-wide counter in bits 0..23. The
// counter wraps within its 24 bits and skips 0, so an id never spills into
// the kind byte and never equals its bare kind. Any thread.
uint32_t NewRenderResourceId(uint32_t kind);

inline uint32_t RenderResourceKindOf(uint32_t id) { return id >> 24; }

// Sets the counter that the next id increments and answers the one it
// replaces, which a wrap-around test puts back: ids handed out again would
// name resources that are still alive.
uint32_t SetRenderResourceCounterForTesting(uint32_t counter);

class RenderResource {
 public:
  explicit RenderResource(uint32_t kind) : kind_(kind) {}
  // Deletes every instance of this resource (RenderResourceRegistry::DestroyAll).
  // Main thread, with the instances' contexts usable.
  virtual ~RenderResource();
  RenderResource(const RenderResource&) = delete;
  RenderResource& operator=(const RenderResource&) = delete;

  uint32_t kind() const { return kind_; }
  // 0 until assigned.
  uint32_t id() const { return id_; }

 protected:
  void set_id(uint32_t id) { id_ = id; }

 private:
  uint32_t kind_;
  uint32_t id_ = 0;
};

// The GPU side of one resource in one window. Registers itself on
// construction and unregisters on destruction. Main thread.
class RenderResourceInstance {
 public:
  // The window is not owned; it must outlive the instance (the platform
  // window releases its instances before its context goes).
  RenderResourceInstance(Window* window, uint32_t kind, uint32_t resource_id);
  virtual ~RenderResourceInstance();
  RenderResourceInstance(const RenderResourceInstance&) = delete;
  RenderResourceInstance& operator=(const RenderResourceInstance&) = delete;

  // Frees the GPU objects; the engine calls it with true just before deleting
  // the instance because its context is going.
  virtual void ReleaseGpu(bool context_going) = 0;
  virtual void Restore() = 0;
  virtual bool UploadAll() = 0;

  uint32_t kind() const { return kind_; }
  Window* window() const { return window_; }
  uint32_t resource_id() const { return resourceId_; }

 private:
  uint32_t kind_;
  Window* window_;
  uint32_t resourceId_;
};

class RenderResourceRegistry {
 public:
  // Created on first use, lives for the process. Any thread; the tables are
  // used on the main thread only.
  static RenderResourceRegistry* Instance();

  // The first instance of the resource made for window; null for id 0.
  RenderResourceInstance* FindInstance(const Window* window, const RenderResource& resource) const;
  // Called by the instance's constructor and destructor.
  void Add(RenderResourceInstance* instance);
  void Remove(RenderResourceInstance* instance);
  // Deletes every instance of the resource; called by its destructor.
  void DestroyAll(const RenderResource& resource);
  // Releases (ReleaseGpu(true)) and deletes every instance made for window;
  // called by the platform window before its context is destroyed.
  void ReleaseWindow(const Window* window);

  // Number of ids with at least one instance (tests, statistics).
  size_t EntryCount() const { return mipTable_.size() + otherTable_.size(); }
  // Number of instances registered for an id.
  size_t InstanceCount(uint32_t resource_id) const;

 private:
  using InstanceList = std::vector<RenderResourceInstance*>;
  using Table = std::unordered_map<uint32_t, InstanceList>;

  RenderResourceRegistry() = default;
  Table& TableFor(uint32_t resource_id);
  const Table& TableFor(uint32_t resource_id) const;
  void ReleaseWindowIn(Table& table, const Window* window);

  Table mipTable_;    // ids of kind 1
  Table otherTable_;  // every other id, 0 included
  bool iterating_ = false;
  std::vector<uint32_t> deferredIds_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_RENDER_RESOURCE_H_
