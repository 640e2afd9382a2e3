#include "core/ui/send_panel.h"

namespace tesselo {

namespace {

constexpr int kMessageFontSize = 13;
constexpr float kInset = 10.0f;

}  // namespace

SendPanel::SendPanel(ToolkitOwner* owner) : owner_(owner), messageText_(kMessageFontSize) {
  SetStyle(kPanelStylePopup);
  SetBounds(TSRect{{0, 0}, {kWidth, kHeight}});
  messageText_.InitEntryStyle(true, kMessageFontSize);
  messageText_.SetFrame(TSRect{{kInset, kInset}, {kWidth - 2 * kInset, kHeight - 2 * kInset}});
  AddChild(&messageText_);
}

SendPanel::~SendPanel() = default;

}  // namespace tesselo
