#include "core/layout/text_box_rendering.h"

#include <new>

namespace vistrama_layout {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Recycled memory would hide a use after free from the sanitizer.
constexpr size_t kKeptItems = 0;
#else
// About 300 KB per thread at most.
constexpr size_t kKeptItems = 4096;
#endif

struct FreeItem {
  FreeItem* next;
};
static_assert(sizeof(FreeItem) <= sizeof(LineItem));

// Plain values, so they stay usable while statics are destroyed at exit.
thread_local FreeItem* tFreeItems = nullptr;
thread_local size_t tFreeCount = 0;
thread_local bool tThreadEnding = false;

// Gives the thread's kept memory back when the thread ends.
struct FreeItemsDrain {
  ~FreeItemsDrain() {
    tThreadEnding = true;
    while (FreeItem* item = tFreeItems) {
      tFreeItems = item->next;
      ::operator delete(item);
    }
    tFreeCount = 0;
  }
};
thread_local FreeItemsDrain tDrain;

}  // namespace

// Only blocks of exactly a LineItem's size are kept and handed out again: a
// class derived from it one day gets plain allocations.
void* LineItem::operator new(size_t size) {
  if (FreeItem* item = size == sizeof(LineItem) ? tFreeItems : nullptr) {
    tFreeItems = item->next;
    --tFreeCount;
    return item;
  }
  return ::operator new(size);
}

void LineItem::operator delete(void* item, size_t size) {
  if (!item) return;
  if (size != sizeof(LineItem) || tFreeCount >= kKeptItems || tThreadEnding) {
    ::operator delete(item);
    return;
  }
  // Touching the drain registers its clean-up for this thread.
  static_cast<void>(&tDrain);
  tFreeItems = new (item) FreeItem{tFreeItems};
  ++tFreeCount;
}

LineRendering::~LineRendering() {
  for (LineItem* item : items_) delete item;
  for (tesselo::FontSpec* spec : fontSpecs_) delete spec;
}

LineItem* LineRendering::LastItem() const { return items_.empty() ? nullptr : items_.back(); }

void LineRendering::PopItem() {
  if (items_.empty()) return;
  delete items_.back();
  items_.pop_back();
}

TextBoxRendering::~TextBoxRendering() {
  for (LineRendering* line : lines_) delete line;
}

void TextBoxRendering::PopLine() {
  if (lines_.empty()) return;
  delete lines_.back();
  lines_.pop_back();
}

}  // namespace vistrama_layout
