// Dressing a toolkit button from a button description of a channel layout:
// its size, its images (from the atlas, a fetched picture, a filled
// rectangle or the title's text) and its tooltip.
#ifndef VISTRAMA_CORE_CHANNELS_LAYOUT_BUTTON_H_
#define VISTRAMA_CORE_CHANNELS_LAYOUT_BUTTON_H_

#include "core/channels/layout.h"

namespace tesselo {

class Button;
class LayoutManagerChannels;

// Pixels of the interface font a title is set in.
inline constexpr int kLayoutButtonTitlePixels = 13;

// Nothing for a null target or when no image comes of the description (the
// button is left as it was). The icon's size, when it has one, becomes the
// bounds; the images are the resource's, else the icon's, else the filled
// rectangle's colour, else the title in its colours (pressed: downColor).
// A filled rectangle is at most GetMaxDecodeSize on each side. The button is
// shown and enabled with the text's tooltip; a click logs `id` and runs the
// action (built now). Without an action the click function is left as it
// was. Main thread.
void ConfigureLayoutButton(Button* target, const LayoutText& text, const LayoutIcon& icon,
                           const LayoutResource& resource, const LayoutFilledRect& filled_rect,
                           const LayoutAction& action, const string16& id,
                           LayoutManagerChannels* manager);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_CHANNELS_LAYOUT_BUTTON_H_
