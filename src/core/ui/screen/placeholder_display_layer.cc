/*
 * Hands the transition straight back to the content layer, without animating.
 */
#include "core/ui/screen/placeholder_display_layer.h"

#include "core/ui/screen/content_layer.h"

namespace tesselo {

void PlaceholderDisplayLayer::BeginTransitionOut() { contentLayer_->ContinueTransition(this); }

}  // namespace tesselo
