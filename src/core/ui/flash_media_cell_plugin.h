// The media cell of a Flash movie in a layout. No Flash bridge exists yet, so
// no cell is made and the layout goes on with the node's next source.
#ifndef VISTRAMA_CORE_UI_FLASH_MEDIA_CELL_PLUGIN_H_
#define VISTRAMA_CORE_UI_FLASH_MEDIA_CELL_PLUGIN_H_

#include <memory>

#include "core/foundation/string16.h"

namespace tesselo {

class MediaCell;
class ToolkitOwner;

class FlashMediaCellPlugin {
 public:
  // A cell playing the movie at url, width x height pixels; null when no
  // cell can be made (always, for now). Main thread.
  static std::shared_ptr<MediaCell> Create(ToolkitOwner* owner, const string16& url, int width,
                                           int height, bool transparent,
                                           bool open_links_in_new_tab);
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_FLASH_MEDIA_CELL_PLUGIN_H_
