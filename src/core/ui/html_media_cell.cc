/*
 * Supplies the base behaviour of a web-page cell, which draws nothing itself. Key and mouse
 * handlers, apart from OnMouseLeave, pass their event to the virtual SendEvent while the cell is
 * interactive, so a subclass gets its input by overriding that one method. Load state runs from
 * StartLoading to SetLoadState, which tells the listener.
 */
#include "core/ui/html_media_cell.h"

#include "core/foundation/thread_check.h"

namespace tesselo {

namespace {

class NoHtmlMediaCells final : public HtmlMediaCellFactory {
 public:
  std::shared_ptr<MediaCell> Create(const string16&, int, int) override { return nullptr; }
};

}  // namespace

// Each side gets its default on its own: 0 x 300 becomes 550 x 300.
HTMLMediaCell::HTMLMediaCell(const string16& url, int width, int height)
    : url_(url),
      width_(width > 0 ? width : kDefaultWidth),
      height_(height > 0 ? height : kDefaultHeight),
      focus_(std::make_unique<ControlFocusBehavior>(this)) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

HTMLMediaCell::~HTMLMediaCell() {
  listener_ = nullptr;
  focus_.reset();
}

TSSize HTMLMediaCell::GetMediaSize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return TSSize{static_cast<float>(width_), static_cast<float>(height_)};
}

void HTMLMediaCell::SendEvent(const WindowEvent&) { VISTRAMA_DCHECK_ON_MAIN_THREAD(); }

void HTMLMediaCell::Draw(Window*) { VISTRAMA_DCHECK_ON_MAIN_THREAD(); }

bool HTMLMediaCell::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!interactive_) return false;
  SendEvent(event);
  return true;
}

bool HTMLMediaCell::OnKeyDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!interactive_) return false;
  SendEvent(event);
  return true;
}

bool HTMLMediaCell::OnKeyUp(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!interactive_) return false;
  SendEvent(event);
  return true;
}

void HTMLMediaCell::OnMouseDrag(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (interactive_) SendEvent(event);
}

void HTMLMediaCell::OnMouseUp(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (interactive_) SendEvent(event);
}

void HTMLMediaCell::OnMouseMove(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (interactive_) SendEvent(event);
}

void HTMLMediaCell::OnMouseLeave() { VISTRAMA_DCHECK_ON_MAIN_THREAD(); }

void HTMLMediaCell::SetLoadState(LoadState state) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The first settled state is final. As loadState_ starts out as kLoaded, a call without
  // StartLoading before it is dropped and the listener hears nothing.
  if (loadState_ != kLoading || state == kLoading) return;
  loadState_ = state;
  // Called after the state is stored, so a listener that asks GetLoadState gets the new one.
  if (listener_ != nullptr) listener_->OnMediaCellLoaded(this);
}

HtmlMediaCellFactory* HtmlMediaCellFactory::Fallback() {
  static NoHtmlMediaCells none;
  return &none;
}

}  // namespace tesselo
