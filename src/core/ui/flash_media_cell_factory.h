// The maker of the media cells of Flash movies in layouts, installed by the
// Flash bridge at the engine's start-up. Until it is, or while no helper can
// run, no cell is made and the layout goes on with the node's next source.
#ifndef VISTRAMA_CORE_UI_FLASH_MEDIA_CELL_FACTORY_H_
#define VISTRAMA_CORE_UI_FLASH_MEDIA_CELL_FACTORY_H_

#include <memory>

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

class FlashMediaCell;
class ToolkitOwner;

// Main thread only.
class FlashMediaCellFactory : public InstalledService<FlashMediaCellFactory> {
 public:
  // One that makes no cell.
  static FlashMediaCellFactory* Fallback();

  virtual ~FlashMediaCellFactory() = default;
  // A cell playing the movie at `url`, width x height movie pixels (0 x 0:
  // the default size); null when none can be made. `owner` (the wall
  // controller of the layout, may be null) is kept raw and outlives the
  // cell; the caller holds the cell.
  virtual std::shared_ptr<FlashMediaCell> Create(ToolkitOwner* owner, const string16& url,
                                                 int width, int height, bool transparent,
                                                 bool open_links_in_new_tab) = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_FLASH_MEDIA_CELL_FACTORY_H_
