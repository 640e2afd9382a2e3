#include "core/render/mip_textures.h"

#include <cfloat>

// Records and registry:
// - A record lives in its set's map from its first texture until the set is
//   destroyed or the window releases its GPU objects.
// - While a record's delegate is set, the record owns its textures and
//   delegate; once the registry released the window (delegate null), the
//   registry has deleted them as instances of that window.

namespace tesselo {

namespace {

void DeleteRecord(MipWindowTextures* record) {
  if (record->delegate != nullptr) {
    for (BitmapTextureInstance*& texture : record->textures) {
      delete texture;
      texture = nullptr;
    }
    MipTexturesDelegate* delegate = record->delegate;
    record->delegate = nullptr;
    delete delegate;
  }
  delete record;
}

}  // namespace

BitmapTextureInstance::BitmapTextureInstance(Window* window, MipTextureSet* set, int level)
    : RenderResourceInstance(window, kRenderResourceBitmapTexture,
                             NewRenderResourceId(kRenderResourceBitmapTexture)),
      set_(set),
      level_(level) {}

bool BitmapTextureInstance::UploadAll() {
  const TSSize size = set_->GetSize();
  return UploadRegion(TSRect{{0, 0}, size});
}

MipWindowTextures::MipWindowTextures(MipTextureSet* set, Window* window)
    : set(set), window(window), levelCount(set->chain().levelCount) {
  fullRect = TSRect{{0, 0}, set->GetSize()};
  for (TSRect& rect : dirty) rect = fullRect;
  delegate = new MipTexturesDelegate(window, set->resource().id(), this);
}

BitmapTextureInstance* MipWindowTextures::GetTexture(int level) {
  if (level < 0 || level > MipChain::kMaxLevels) return nullptr;
  BitmapTextureInstance* texture = textures[level];
  if (texture == nullptr) return nullptr;
  TSRect& rect = dirty[level];
  if (rect.size.w >= FLT_EPSILON && rect.size.h >= FLT_EPSILON) {
    texture->UploadRegion(rect);
    rect = TSRect{};
  }
  return texture;
}

MipTexturesDelegate::MipTexturesDelegate(Window* window, uint32_t resource_id,
                                         MipWindowTextures* record)
    : RenderResourceInstance(window, kRenderResourceMipTextures, resource_id), record_(record) {}

void MipTexturesDelegate::ReleaseGpu(bool context_going) {
  MipWindowTextures* record = record_;
  // The registry deletes this delegate and the textures itself when the
  // context goes; otherwise the record is deleted with them.
  if (context_going) record->delegate = nullptr;
  record->set->ForgetWindow(record->window, !context_going);
}

MipTextures::MipTextures() : RenderResource(kRenderResourceMipTextures) {
  set_id(NewRenderResourceId(kRenderResourceMipTextures));
}

MipTextureSet::~MipTextureSet() {
  for (auto& entry : records_) DeleteRecord(entry.second);
  records_.clear();
}

TSSize MipTextureSet::GetSize() const {
  const BitmapBufferPtr& level0 = chain_.levels[0];
  if (level0 == nullptr) return TSSize{};
  return TSSize{static_cast<float>(level0->width()), static_cast<float>(level0->height())};
}

void MipTextureSet::SetWindowTexture(Window* window, BitmapTextureInstance* texture, int level) {
  if (texture == nullptr || level < 0 || level > MipChain::kMaxLevels) return;
  MipWindowTextures*& record = records_[window];
  if (record == nullptr) record = new MipWindowTextures(this, window);
  delete record->textures[level];
  record->textures[level] = texture;
}

MipWindowTextures* MipTextureSet::GetWindowTextures(Window* window) const {
  auto it = records_.find(window);
  return it == records_.end() ? nullptr : it->second;
}

void MipTextureSet::MarkLevelsDirty() {
  for (auto& entry : records_) {
    MipWindowTextures* record = entry.second;
    for (int level = 0; level <= record->levelCount && level <= MipChain::kMaxLevels; ++level) {
      record->dirty[level] = UnionRects(record->dirty[level], record->fullRect);
    }
  }
}

void MipTextureSet::MarkRectDirty(const TSRect& rect) {
  for (auto& entry : records_) {
    MipWindowTextures* record = entry.second;
    for (int level = 0; level <= record->levelCount && level <= MipChain::kMaxLevels; ++level) {
      record->dirty[level] = UnionRects(record->dirty[level], rect);
    }
  }
}

void MipTextureSet::ForgetWindow(Window* window, bool delete_record) {
  auto it = records_.find(window);
  if (it == records_.end()) return;
  MipWindowTextures* record = it->second;
  records_.erase(it);
  if (delete_record) {
    DeleteRecord(record);
  } else {
    // The registry deletes the textures and the delegate as instances of the
    // window; only the record itself is left to free.
    delete record;
  }
}

}  // namespace tesselo
