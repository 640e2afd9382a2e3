/*
 * Shows a web page inside a media cell. The constructor opens a page window and starts its load,
 * whose result comes back as a posted task that sets the cell's load state. Draw pulls the page's
 * pixels into a texture, uploading them only when the surface is new or the page has repainted.
 * SendEvent starts the shared mouse capture, which from then on feeds mouse input to the page
 * without passing through the cell. The capture holds plain pointers to the cell and its page, so
 * a cell being destroyed has to end it first.
 */
#include "platform/linux/webkit/html_media_cell_webkit.h"

#include "core/foundation/post_reply.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/render/window_gl.h"
#include "platform/linux/webkit/glib_main_context_merge.h"
#include "platform/linux/webkit/html_mouse_capture.h"
#include "platform/linux/webkit/webkit_window.h"

namespace tesselo {

std::shared_ptr<MediaCell> HTMLMediaCellWebKit::Create(const string16& url, int, int) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!EnsureGtkStarted() || !GlibMainContextMerge::Get()->EnsureMerged()) return nullptr;
  return std::shared_ptr<HTMLMediaCellWebKit>(new HTMLMediaCellWebKit(url));
}

HTMLMediaCellWebKit::HTMLMediaCellWebKit(const string16& url)
    : HTMLMediaCell(url, kPageWidth, kPageHeight) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  StartLoading();
  page_ = WebKitWindow::Create(kPageWidth, kPageHeight);
  // A refused URL leaves page_ null for the rest of the cell's life: Draw then returns early, and
  // the capture refuses to start on a null page.
  if (page_ == nullptr || !page_->SetUrl(Utf16ToUtf8(url))) {
    page_.reset();
    SetLoadState(kFailed);
    return;
  }
  // Told from inside GLib's dispatch: the listener hears it from a task of
  // its own, where it may drop the cell.
  page_->set_load_callback([weak = weakFactory_.GetWeakPtr()](WebKitWindow::LoadState state) {
    PostToMain(weak, [state](HTMLMediaCellWebKit& cell) {
      cell.SetLoadState(state == WebKitWindow::kLoaded ? kLoaded : kFailed);
    });
  });
}

HTMLMediaCellWebKit::~HTMLMediaCellWebKit() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  HtmlMouseCapture* capture = HtmlMouseCapture::Get();
  // Stop takes the focus from the page through its raw pointer, so it has to run while page_ is
  // still alive.
  if (capture->target() == this) capture->Stop();
  page_.reset();
  if (texture_ != 0) {
    if (auto* gl = dynamic_cast<WindowGL*>(textureWindow_.get())) gl->DeleteTextureLater(texture_);
  }
}

void HTMLMediaCellWebKit::SendEvent(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  HtmlMouseCapture* capture = HtmlMouseCapture::Get();
  if (capture->IsCapturing()) {
    // The engine's keys reach this cell while it holds the capture.
    if (capture->target() == this && event.type == WindowEvent::kKey)
      page_->SendKey(event.character, event.down, event.modFlags);
    return;
  }
  if (!capture->Start(this, page_.get())) return;
  capture->Deliver(event);
}

void HTMLMediaCellWebKit::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto* gl = dynamic_cast<WindowGL*>(window);
  if (gl == nullptr || page_ == nullptr) return;
  if (texture_ != 0 && textureWindow_.get() != window) {
    // Drawn into another window now: the texture of the old one goes.
    if (auto* old = dynamic_cast<WindowGL*>(textureWindow_.get()))
      old->DeleteTextureLater(texture_);
    texture_ = 0;
    uploadedAddress_ = nullptr;
  }
  if (texture_ == 0) {
    texture_ = gl->CreateRectangleTexture();
    if (texture_ == 0) return;
    textureWindow_ = window->GetWeakPtr();
  }
  int width = 0;
  int height = 0;
  int stride = 0;
  const uint8_t* pixels = page_->GetPixels(&width, &height, &stride);
  if (pixels != nullptr && width == kPageWidth && height == kPageHeight && stride >= width * 4) {
    if (pixels != uploadedAddress_) {
      // The stride is in bytes and the upload counts pixels of four bytes: a 4096-byte row gives
      // 1024.
      gl->UploadRectangleTexture(texture_, width, height, stride / 4, pixels, true);
      uploadedAddress_ = pixels;
      // Called only to clear the flag: the upload above already holds that repaint, and the next
      // draw would otherwise send the same pixels again.
      page_->NeedsRedraw();
    } else if (page_->NeedsRedraw()) {
      gl->UploadRectangleTexture(texture_, width, height, stride / 4, pixels, false);
    }
  }
  // Nothing to show before the first definition.
  if (uploadedAddress_ == nullptr) return;
  gl->SetBlendMode(Window::kBlendPremultiplied);
  gl->SetAlpha(1.0f);
  gl->DrawRectangleTexture(texture_, GetBounds(),
                           TSSize{static_cast<float>(kPageWidth), static_cast<float>(kPageHeight)});
}

}  // namespace tesselo
