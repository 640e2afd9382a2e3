/*
 * Fallback hands out one shared static object that the caller must not delete; its Create ignores
 * every argument and returns null.
 */
#include "core/ui/flash_media_cell_factory.h"

#include "core/ui/flash_media_cell.h"

namespace tesselo {
namespace {

class NoFlashMediaCells : public FlashMediaCellFactory {
 public:
  std::shared_ptr<FlashMediaCell> Create(ToolkitOwner*, const string16&, int, int, bool,
                                         bool) override {
    return nullptr;
  }
};

}  // namespace

FlashMediaCellFactory* FlashMediaCellFactory::Fallback() {
  static NoFlashMediaCells none;
  return &none;
}

}  // namespace tesselo
