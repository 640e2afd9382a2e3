/*
 * Turns a button description into a live button by settling its normal and pressed images, then
 * its size, tooltip and click function. Both ConfigureButton methods hand their own fields to
 * ConfigureLayoutButton, so buttons and subheaders are dressed by the same rules. The click
 * function holds a task from BuildLayoutAction, which ties the button to the manager and
 * controller given here.
 */
#include "core/channels/layout_button.h"

#include <algorithm>
#include <cfloat>

#include "core/channels/layout_action.h"
#include "core/channels/layout_manager_channels.h"
#include "core/foundation/thread_check.h"
#include "core/render/ft_font.h"
#include "core/render/image_size.h"
#include "core/render/stats_log.h"
#include "core/render/text_drawing.h"
#include "core/ui/button.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {
namespace {

UIPart TitlePart(const string16& title, const TSColor& colour) {
  FtFont* font = FtFont::Get(0, kLayoutButtonTitlePixels, 0, kFtEncodingUnicode);
  return UIPart::FromBitmap(RenderTextLineBitmap(font, title, &colour, 0));
}

}  // namespace

void ConfigureLayoutButton(Button* target, const LayoutText& text, const LayoutIcon& icon,
                           const LayoutResource& resource, const LayoutFilledRect& filled_rect,
                           const LayoutAction& action, const string16& id,
                           LayoutManagerChannels* manager) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (target == nullptr) return;
  // Both sides must reach FLT_EPSILON: a 16 x 0 icon has no size, and the bounds are left to the
  // images.
  const bool icon_sized = icon.width >= FLT_EPSILON && icon.height >= FLT_EPSILON;
  const TSRect icon_bounds{{0, 0}, {icon.width, icon.height}};
  if (icon_sized) target->SetBounds(icon_bounds);
  UIPart up;
  UIPart down;
  // One source supplies both images. A resource with a normal image but no pressed one does not
  // borrow the icon's; the gap is filled further down.
  if (!resource.IsEmpty()) {
    up = resource.reg;
    down = resource.dn;
  } else if (!icon.IsEmpty()) {
    up = icon.reg;
    down = icon.dn;
  } else if (!filled_rect.IsEmpty()) {
    const TSColor& c = filled_rect.color.baseColor;
    // The size comes from a downloaded description: no larger than any
    // decoded image may be.
    const TSSize limit = GetMaxDecodeSize();
    // The sides are cut separately, so the shape may change: with a limit of 4096, 10000 x 20
    // becomes 4096 x 20.
    const TSSize size{std::min(filled_rect.rect.width, limit.w),
                      std::min(filled_rect.rect.height, limit.h)};
    const BitmapPtr fill = Bitmap::CreateSolidColor(size, c.r, c.g, c.b, c.a);
    up = UIPart::FromBitmap(fill);
    down = up;
  }
  if (!up.bitmap && !text.title.empty()) up = TitlePart(text.title, text.color.baseColor);
  // A missing pressed image is the title in downColor if there is a title, else the normal image.
  if (!down.bitmap) {
    if (!text.title.empty()) down = TitlePart(text.title, text.downColor.baseColor);
    if (!down.bitmap) down = up;
  }
  if (!up.bitmap) return;
  target->SetImages(up, down);
  // The images set the size; the icon's size, when given, wins over them.
  if (icon_sized) target->SetBounds(icon_bounds);
  target->SetHidden(false);
  target->set_enabled(true);
  target->SetTooltip(text.tooltip);
  if (action.IsEmpty()) return;
  Task run = BuildLayoutAction(action, manager);
  UIController* controller = manager != nullptr ? manager->GetController() : nullptr;
  // The id and the task are copied, so the description may go away after this call. With a
  // controller the task is handed to the log along with the id; without one it runs directly,
  // unless it is empty.
  target->set_on_click([controller, id, run] {
    if (controller != nullptr) {
      controller->GetStatsLog()->LogNamedButtonClickThen(id, run);
    } else if (run) {
      run();
    }
  });
}

void LayoutButton::ConfigureButton(Button* target, LayoutManagerChannels* manager) const {
  ConfigureLayoutButton(target, text, icon, resource, filledRect, action, id, manager);
}

void LayoutSubheader::ConfigureButton(Button* target, LayoutManagerChannels* manager) const {
  ConfigureLayoutButton(target, text, icon, resource, filledRect, action, id, manager);
}

}  // namespace tesselo
