/*
 * Answers each request for a Flash cell with null and ignores the arguments, so a caller must
 * handle a missing cell.
 */
#include "core/ui/flash_media_cell_plugin.h"

#include "core/ui/media_cell.h"

namespace tesselo {

std::shared_ptr<MediaCell> FlashMediaCellPlugin::Create(ToolkitOwner*, const string16&, int, int,
                                                        bool, bool) {
  return nullptr;
}

}  // namespace tesselo
