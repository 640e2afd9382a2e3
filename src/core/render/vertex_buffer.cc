/*
 * Turns caller-owned arrays of rectangles and texture corners into indexed triangles and draws
 * them with OpenGL client arrays. The base constructor validates the arrays and derives the bounds
 * and an overall texture quad; the GL constructor then runs Build, which expands each record into
 * four vertices and six indices. Draw only reads those vectors, choosing a mip level by offset
 * into the vertex. Restore runs Build again from the same records, so they must still be alive
 * then.
 */
#include "core/render/vertex_buffer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace tesselo {
namespace {

// Reads four floats at the start of record i of an attribute array.
std::array<float, 4> ReadRecord(const VertexAttributeArray& array, uint32_t i) {
  // memcpy avoids any alignment demand on the caller's records. The index is not checked here:
  // callers stay below count_, which is zeroed when the array is not Readable.
  std::array<float, 4> out{};
  const auto* base = static_cast<const unsigned char*>(array.data);
  std::memcpy(out.data(), base + static_cast<size_t>(i) * static_cast<size_t>(array.stride),
              sizeof(out));
  return out;
}

// A glyph's texture record: its eight corner floats in quad corner order,
// (left, bottom), (right, bottom), (right, top), (left, top).
std::array<float, 8> ReadCorners(const VertexAttributeArray& array, uint32_t i) {
  std::array<float, 8> out{};
  const auto* base = static_cast<const unsigned char*>(array.data);
  std::memcpy(out.data(), base + static_cast<size_t>(i) * static_cast<size_t>(array.stride),
              sizeof(out));
  return out;
}

// The size is cast to int so that a negative stride fails the test instead of turning into a huge
// unsigned value.
bool Readable(const VertexAttributeArray& array, size_t floats) {
  return array.data && array.stride >= static_cast<int>(floats * sizeof(float));
}

}  // namespace

uint32_t VertexBuffer::EnsureId() {
  // An id of 0 means none assigned yet; later calls return the one stored here.
  if (id() == 0) set_id(NewRenderResourceId(kind()));
  return id();
}

VertexBufferInstance::VertexBufferInstance(Window* window, uint32_t resource_id,
                                           const VertexAttributeArray& rects,
                                           const VertexAttributeArray& tex_rects, uint32_t count,
                                           const TSSize& size)
    : RenderResourceInstance(window, kRenderResourceVertexBuffer, resource_id),
      rects_(rects),
      texRects_(tex_rects),
      count_(count),
      size_(size) {
  // One unusable array empties the batch, which keeps the loops here and in Build from touching
  // either pointer.
  if (!Readable(rects_, 4) || !Readable(texRects_, 8)) count_ = 0;
  // Covers all count_ elements, including those past kMaxQuads that Build leaves out.
  for (uint32_t i = 0; i < count_; ++i) {
    const std::array<float, 4> r = ReadRecord(rects_, i);
    bounds_ = UnionRects(bounds_, TSRect{{r[0], r[1]}, {r[2], r[3]}});
  }
  const float x1 = bounds_.origin.x;
  const float y1 = bounds_.origin.y;
  const float x2 = x1 + bounds_.size.w;
  const float y2 = y1 + bounds_.size.h;
  boundsQuad_ = {x1, y2, 0, x2, y2, 0, x2, y1, 0, x1, y1, 0};

  float k = 0.0f;
  if (count_ > 0) {
    const float width = ReadRecord(rects_, 0)[2];
    // The first four floats are the two bottom corners, so t[0] is the left u and t[2] the right
    // u. A first element 20 wide with u from 5 to 15 gives k = 0.5, and bounds of 100 by 40 then
    // get a texture quad of 50 by 20.
    const std::array<float, 4> t = ReadRecord(texRects_, 0);
    if (width != 0.0f) k = (t[2] - t[0]) / width;
  }
  // TexQuad::Set(0, 0, k w, k h): corners (left, bottom), (right, bottom),
  // (right, top), (left, top).
  const float right = k * bounds_.size.w;
  const float bottom = k * bounds_.size.h;
  texQuad_ = {0, bottom, right, bottom, right, 0, 0, 0};
}

VertexBufferInstanceGL::VertexBufferInstanceGL(Window* window, uint32_t resource_id,
                                               const VertexAttributeArray& rects,
                                               const VertexAttributeArray& tex_rects,
                                               uint32_t count, const TSSize& size)
    : VertexBufferInstance(window, resource_id, rects, tex_rects, count, size) {
  Build();
}

void VertexBufferInstanceGL::ReleaseGpu(bool context_going) {
  // Arrays live in client memory; there are no GPU buffers to free.
}

// Refreshes vertices and indices only; the bounds and texture quad keep their values from
// construction.
void VertexBufferInstanceGL::Restore() { Build(); }

void VertexBufferInstanceGL::Build() {
  const uint32_t quads = std::min(count_, kMaxQuads);
  // The zero fill matters: the loop writes floats 0 to 10 of each vertex and leaves 11 and 12 at
  // zero.
  vertices_.assign(static_cast<size_t>(quads) * 4 * kFloatsPerVertex, 0.0f);
  indices_.resize(static_cast<size_t>(quads) * 6);
  for (uint32_t q = 0; q < quads; ++q) {
    const std::array<float, 4> r = ReadRecord(rects_, q);
    const std::array<float, 8> t = ReadCorners(texRects_, q);
    const float x1 = r[0], y1 = r[1], x2 = r[0] + r[2], y2 = r[1] + r[3];
    // Corner order of a quad, (x1, y2), (x2, y2), (x2, y1), (x1, y1), is that
    // of the texture record.
    const float corners[4][4] = {
        {x1, y2, t[0], t[1]}, {x2, y2, t[2], t[3]}, {x2, y1, t[4], t[5]}, {x1, y1, t[6], t[7]}};
    for (int c = 0; c < 4; ++c) {
      float* v = &vertices_[(static_cast<size_t>(q) * 4 + c) * kFloatsPerVertex];
      v[0] = corners[c][0];
      v[1] = corners[c][1];
      v[2] = 0.0f;
      float scale = 1.0f;
      for (int level = 0; level < kMipLevels; ++level) {
        // A corner with u = 64 stores 64, 32, 16 and 8 for levels 0 to 3.
        v[3 + 2 * level] = corners[c][2] * scale;
        v[4 + 2 * level] = corners[c][3] * scale;
        scale *= 0.5f;
      }
    }
    // The last permitted quad, 16383, has base 65532 and top index 65535, the largest a uint16_t
    // holds.
    const uint16_t base = static_cast<uint16_t>(4 * q);
    // Two triangles, 0-1-2 and 3-0-2, share the diagonal 0-2 and wind the same way.
    const uint16_t quad_indices[6] = {base,
                                      static_cast<uint16_t>(base + 1),
                                      static_cast<uint16_t>(base + 2),
                                      static_cast<uint16_t>(base + 3),
                                      base,
                                      static_cast<uint16_t>(base + 2)};
    std::copy(std::begin(quad_indices), std::end(quad_indices),
              &indices_[static_cast<size_t>(q) * 6]);
  }
}

void VertexBufferInstanceGL::Draw(int level) const {
  if (indices_.empty()) return;
  level = std::clamp(level, 0, kMipLevels - 1);
  constexpr GLsizei kStride = kFloatsPerVertex * sizeof(float);
  // Saves the client array state, including the active client texture unit, so the pop at the end
  // leaves the caller's setup as it was.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  // These are client memory addresses, so no buffer may be bound to GL_ARRAY_BUFFER or
  // GL_ELEMENT_ARRAY_BUFFER; OpenGL would read them as offsets into it.
  glVertexPointer(3, GL_FLOAT, kStride, vertices_.data());
  // Selects the unit that the next two texture coordinate calls apply to, so it has to come first.
  glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // Skips x, y, z and two floats per lower level: level 2 starts at float 7.
  glTexCoordPointer(2, GL_FLOAT, kStride, vertices_.data() + 3 + 2 * level);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_SHORT,
                 indices_.data());
  glPopClientAttrib();
}

}  // namespace tesselo
