// Batches of textured quads (the text renderer's glyph runs) as a render
// resource, and their realisation in one window.
#ifndef VISTRAMA_CORE_RENDER_VERTEX_BUFFER_H_
#define VISTRAMA_CORE_RENDER_VERTEX_BUFFER_H_

#include <array>
#include <cstdint>
#include <vector>

#include "core/render/geometry.h"
#include "core/render/render_resource.h"

namespace tesselo {

// One strided attribute array over records the caller owns. Kind 1: quad
// rectangles (x, y, w, h floats at the start of each record); kind 2: their
// texture coordinates, the eight floats of a TexQuad (corners in quad order:
// (left, bottom), (right, bottom), (right, top), (left, top)).
struct VertexAttributeArray {
  int kind = 0;
  int stride = 0;  // bytes between records; at least 16 (kind 1) or 32 (kind 2)
  const void* data = nullptr;
};

// The records stay owned by the caller (the text renderer) and must outlive
// the buffer and its instances. Main thread.
class VertexBuffer : public RenderResource {
 public:
  // size: the texture page the elements come from, in pixels.
  VertexBuffer(const VertexAttributeArray& rects, const VertexAttributeArray& tex_rects,
               uint32_t count, const TSSize& size)
      : RenderResource(kRenderResourceVertexBuffer),
        rects_(rects),
        texRects_(tex_rects),
        count_(count),
        size_(size) {}

  // The id, assigned on first use (first draw).
  uint32_t EnsureId();

  const VertexAttributeArray& rects() const { return rects_; }
  const VertexAttributeArray& tex_rects() const { return texRects_; }
  uint32_t count() const { return count_; }
  const TSSize& size() const { return size_; }

 private:
  VertexAttributeArray rects_;
  VertexAttributeArray texRects_;
  uint32_t count_;
  TSSize size_;
};

// The instance kind of vertex buffers; a platform window implements the GPU
// side. Bounds and texture quad are computed at construction.
class VertexBufferInstance : public RenderResourceInstance {
 public:
  VertexBufferInstance(Window* window, uint32_t resource_id, const VertexAttributeArray& rects,
                       const VertexAttributeArray& tex_rects, uint32_t count, const TSSize& size);

  bool UploadAll() override { return false; }

  // The union of the element rectangles, in the units of the records.
  const TSRect& bounds() const { return bounds_; }
  // Corners (x, y, z) of the bounds in the order (x1, y2), (x2, y2), (x2, y1),
  // (x1, y1).
  const std::array<float, 12>& bounds_quad() const { return boundsQuad_; }
  // (u, v) of the same corners: 0 to k times the bounds, k being texture units
  // per unit of width of the first element (0 when that width is 0).
  const std::array<float, 8>& tex_quad() const { return texQuad_; }

 protected:
  VertexAttributeArray rects_;
  VertexAttributeArray texRects_;
  uint32_t count_;
  TSSize size_;

 private:
  TSRect bounds_;
  std::array<float, 12> boundsQuad_{};
  std::array<float, 8> texQuad_{};
};

// The OpenGL realisation: quads drawn from client memory as triangles, each
// vertex carrying the texture coordinates of mip levels 0 to 3.
class VertexBufferInstanceGL : public VertexBufferInstance {
 public:
  // 13 floats a vertex: x, y, z, then (u, v) for levels 0..3 (level k scaled
  // by 0.5^k), then two zeros.
  static constexpr int kFloatsPerVertex = 13;
  // Levels whose coordinates each vertex carries.
  static constexpr int kMipLevels = 4;
  // 16-bit indices reach 65536 vertices: 16384 quads.
  static constexpr uint32_t kMaxQuads = 16384;

  // Builds the arrays at once; quads beyond kMaxQuads are not drawn.
  VertexBufferInstanceGL(Window* window, uint32_t resource_id, const VertexAttributeArray& rects,
                         const VertexAttributeArray& tex_rects, uint32_t count, const TSSize& size);

  void ReleaseGpu(bool context_going) override;
  void Restore() override;

  // Draws every quad with the texture coordinates of level (0..3) on unit 0;
  // the caller binds the texture and sets the matrices. Context current.
  void Draw(int level) const;

  uint32_t quad_count() const { return static_cast<uint32_t>(indices_.size() / 6); }
  const std::vector<float>& vertices() const { return vertices_; }
  const std::vector<uint16_t>& indices() const { return indices_; }

 private:
  void Build();

  std::vector<float> vertices_;
  std::vector<uint16_t> indices_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_VERTEX_BUFFER_H_
