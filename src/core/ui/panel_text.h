// Labels of the panels: a text rendered once into a part that an ImageLayer
// shows, with the interface font (id 0).
#ifndef VISTRAMA_CORE_UI_PANEL_TEXT_H_
#define VISTRAMA_CORE_UI_PANEL_TEXT_H_

#include "core/foundation/string16.h"
#include "core/render/geometry.h"
#include "core/render/ui_part.h"

namespace tesselo {

class TextLinkButton;

// The text colour of the account panels.
inline constexpr TSColor kPanelTextColor{1.0f, 1.0f, 1.0f, 1.0f};

// A link of the account panels: light blue, white while pressed.
void SetAccountLinkColors(TextLinkButton* link);

// The text wrapped at word boundaries within `width`, its height unlimited;
// the empty part when it measures to nothing or the font is missing.
UIPart RenderWrappedTextPart(const string16& text, int pixel_size, float width,
                             const TSColor& color);
// One line, at most `max_width` wide (0: only the largest texture limits
// it); the empty part as above.
UIPart RenderLineTextPart(const string16& text, int pixel_size, int max_width, const TSColor& color,
                          int flags);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_PANEL_TEXT_H_
