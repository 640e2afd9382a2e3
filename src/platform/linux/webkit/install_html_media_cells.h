// The one call the older engine build makes at load to show web pages as
// media: the layout library's HTML kind is switched on and the WebKitGTK
// cells are installed as the HTML cell factory. Nothing starts until the
// first cell: GTK then opens $DISPLAY and GLib's main context is merged
// into the installed main loop.
#ifndef VISTRAMA_PLATFORM_LINUX_WEBKIT_INSTALL_HTML_MEDIA_CELLS_H_
#define VISTRAMA_PLATFORM_LINUX_WEBKIT_INSTALL_HTML_MEDIA_CELLS_H_

namespace tesselo {

// At the library's load, while the process has one thread (it sets
// environment variables for GTK and WebKit), before the first layout is
// parsed; calling it again changes nothing.
void InstallHtmlMediaCells();

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_WEBKIT_INSTALL_HTML_MEDIA_CELLS_H_
