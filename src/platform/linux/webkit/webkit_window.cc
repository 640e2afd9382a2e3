// Load states: none until SetUrl; loading from the view's "started"; then
// loaded (finished with an HTTP status below 400) or failed ("load-failed",
// or finished with 400 or above), told once per load through the callback.
// Console lines (standard error, one per event, in the order WebKit tells):
// the view's started, redirected and finished loads, and the page's
// DOMContentLoaded and load events, reported by a user script in a world of
// its own (page script cannot post to its handler).
#include "platform/linux/webkit/webkit_window.h"

#include <cairo.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <mutex>

#include "core/foundation/thread_check.h"
#include "core/render/window_event.h"

namespace tesselo {

namespace {

constexpr char kScriptWorld[] = "vistrama-page-cell";
// This name is spelled out again inside kLoadScript and in the "script-message-received::" signal
// detail; a rename has to change all three, or the page's messages reach no handler.
constexpr char kLoadHandler[] = "vistramaPageLoad";
// This text and the next are also the message bodies that kLoadScript posts, and OnScriptMessage
// prints a line only on an exact match.
constexpr char kDocumentLoaded[] = "didFinishDocumentLoadForFrame";
constexpr char kOnloadHandled[] = "didHandleOnloadEventsForFrame";
constexpr char kLoadStarted[] = "didStartProvisionalLoadForFrame";
constexpr char kRedirected[] = "willPerformClientRedirectToURL";
constexpr char kLoadFinished[] = "didFinishLoadForFrame";

constexpr char kLoadScript[] =
    "document.addEventListener('DOMContentLoaded', function() {"
    "  window.webkit.messageHandlers.vistramaPageLoad.postMessage('didFinishDocumentLoadForFrame');"
    "});"
    "window.addEventListener('load', function() {"
    "  window.webkit.messageHandlers.vistramaPageLoad.postMessage('didHandleOnloadEventsForFrame');"
    "});";

void WriteConsoleLine(const char* name) {
  fprintf(stderr, "%s\n", name);
  fflush(stderr);
}

// Null when GDK has no default display or the display has no seat; the pointer senders then drop
// their event.
GdkDevice* PointerDevice() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return nullptr;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  return seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
}

// The GDK symbol of an engine key; 0 for none.
guint KeyvalOf(uint16_t character) {
  struct Named {
    uint16_t key;
    guint keyval;
  };
  // Searched before the range checks below, so a key listed here keeps its symbol even when its
  // code lies in a range that gives 0.
  static const Named kNamed[] = {
      {kKeyReturn, GDK_KEY_Return},
      {kKeyEnter, GDK_KEY_KP_Enter},
      {kKeyTab, GDK_KEY_Tab},
      {kKeyBackTab, GDK_KEY_ISO_Left_Tab},
      {kKeyBackspace, GDK_KEY_BackSpace},
      {kKeyEscape, GDK_KEY_Escape},
      {kKeyUp, GDK_KEY_Up},
      {kKeyDown, GDK_KEY_Down},
      {kKeyLeft, GDK_KEY_Left},
      {kKeyRight, GDK_KEY_Right},
      {kKeyHome, GDK_KEY_Home},
      {kKeyEnd, GDK_KEY_End},
      {kKeyPageUp, GDK_KEY_Page_Up},
      {kKeyPageDown, GDK_KEY_Page_Down},
      {kKeyDelete, GDK_KEY_Delete},
      {kKeyInsert, GDK_KEY_Insert},
      {kKeyDeleteCharacter, GDK_KEY_BackSpace},
  };
  for (const Named& named : kNamed) {
    if (named.key == character) return named.keyval;
  }
  // GDK numbers F1 to F35 in sequence, so the offset carries over: kKeyF1 + 4 gives GDK_KEY_F5.
  // The test comes before the private range, which would turn any function key lying in it into 0.
  if (character >= kKeyF1 && character <= kKeyF35) return GDK_KEY_F1 + (character - kKeyF1);
  if (character >= kKeyPrivateFirst && character <= kKeyPrivateLast) return 0;
  // Control characters not in the table send nothing. Neither does a character above U+FFFF: 16
  // bits can carry it only as two surrogate halves, and each half gives 0.
  if (character < 0x20 || (character >= 0xD800 && character <= 0xDFFF)) return 0;
  return gdk_unicode_to_keyval(character);
}

// Hands the pointer `event` to `view` as from `device`, then frees it.
void DeliverPointerEvent(GtkWidget* view, GdkEvent* event, GdkDevice* device) {
  // An event from gdk_event_new carries no device, so both the device and its source are filled in
  // before the widget's handlers can ask for them.
  gdk_event_set_device(event, device);
  gdk_event_set_source_device(event, device);
  gtk_widget_event(view, event);
  gdk_event_free(event);
}

// Option becomes GDK's Mod1, usually Alt, and Command becomes Super; flags other than these five
// are dropped. Shift with Option gives GDK_SHIFT_MASK | GDK_MOD1_MASK.
GdkModifierType KeyModifiers(unsigned flags) {
  unsigned mask = 0;
  if (flags & kModShift) mask |= GDK_SHIFT_MASK;
  if (flags & kModControl) mask |= GDK_CONTROL_MASK;
  if (flags & kModOption) mask |= GDK_MOD1_MASK;
  if (flags & kModCommand) mask |= GDK_SUPER_MASK;
  if (flags & kModCapsLock) mask |= GDK_LOCK_MASK;
  return static_cast<GdkModifierType>(mask);
}

// The engine counts left 0, right 1, middle 2, while GDK counts left 1, middle 2, right 3. Any
// other number is sent as the left button.
guint GdkButton(int button) { return button == 1 ? 3 : button == 2 ? 2 : 1; }

// Takes the same engine numbers as GdkButton, so 1 gives GDK_BUTTON3_MASK. The -1 that
// HtmlMouseCapture passes for a move with no button down gives an empty mask.
GdkModifierType HeldMask(int held) {
  switch (held) {
    case 0:
      return GDK_BUTTON1_MASK;
    case 1:
      return GDK_BUTTON3_MASK;
    case 2:
      return GDK_BUTTON2_MASK;
    default:
      return static_cast<GdkModifierType>(0);
  }
}

}  // namespace

// Both variables are set without overwriting, so a value already in the environment wins. The once
// flag lets the installer and EnsureGtkStarted both call this in either order.
void PrepareWebKitEnvironment() {
  static std::once_flag once;
  std::call_once(once, [] {
    // No accessibility bus: the page window is never seen by a person.
    setenv("NO_AT_BRIDGE", "1", 0);
    // The page is painted by the processor into the window's surface; the
    // DMA-BUF renderer would only open an EGL display of its own, the very
    // surfaceless display the engine's offscreen windows share, and
    // terminate it under their contexts.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  });
}

bool EnsureGtkStarted() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static bool started = false;
  if (started) return true;
  PrepareWebKitEnvironment();
  // gtk_init_check reports a missing display instead of ending the process as gtk_init would. A
  // failure is not remembered, so the next call tries again.
  started = gtk_init_check(nullptr, nullptr);
  return started;
}

// The GLib callbacks, with the window as their data.
struct WebKitWindow::Signals {
  // Only raises the flag that NeedsRedraw lowers, so several repaints between two draws cost one
  // upload. FALSE lets GTK's other handlers see the event too.
  static gboolean OnDamage(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<WebKitWindow*>(data)->needsRedraw_ = true;
    return FALSE;
  }

  // GtkWindow's own handler asks every pointer device for its state in the
  // window, which X cannot answer for an offscreen one: the view is told of
  // focus directly instead (SetFocused).
  static gboolean OnWindowFocus(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

  // GetPixels accepts nothing but an ARGB32 image surface; with another kind it returns null and
  // the cell has no new pixels to upload.
  static cairo_surface_t* OnCreateSurface(GdkWindow*, gint width, gint height, gpointer) {
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitWindow*>(data);
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        WriteConsoleLine(kLoadStarted);
        self->loadState_ = kLoading;
        break;
      case WEBKIT_LOAD_REDIRECTED:
        WriteConsoleLine(kRedirected);
        break;
      case WEBKIT_LOAD_COMMITTED:
        break;
      case WEBKIT_LOAD_FINISHED: {
        WriteConsoleLine(kLoadFinished);
        // WebKit emits finished after "load-failed" as well. By then the state is kFailed, and
        // this check keeps the callback from being told a second result.
        if (self->loadState_ != kLoading) break;
        // Stays 0 when there is no response to read, and that counts as loaded: 0 and 200 give
        // kLoaded, 404 gives kFailed.
        guint status = 0;
        if (WebKitWebResource* resource = webkit_web_view_get_main_resource(view)) {
          if (WebKitURIResponse* response = webkit_web_resource_get_response(resource))
            status = webkit_uri_response_get_status_code(response);
        }
        // The callback may destroy the window, so nothing after this call may use self.
        self->Settle(status >= 400 ? kFailed : kLoaded);
        break;
      }
    }
  }

  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
    auto* self = static_cast<WebKitWindow*>(data);
    // A failure reported while no load is running is ignored, which with the same check at
    // finished keeps it to one result per start.
    if (self->loadState_ == kLoading) self->Settle(kFailed);
    // No error page of WebKit's own: it would be a load of its own.
    return TRUE;
  }

  static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (value == nullptr || !jsc_value_is_string(value)) return;
    // The string is newly allocated and owned here, hence the g_free below. A message that matches
    // neither name is dropped without a line.
    gchar* text = jsc_value_to_string(value);
    if (text == nullptr) return;
    if (strcmp(text, kDocumentLoaded) == 0) WriteConsoleLine(kDocumentLoaded);
    if (strcmp(text, kOnloadHandled) == 0) WriteConsoleLine(kOnloadHandled);
    g_free(text);
  }
};

std::unique_ptr<WebKitWindow> WebKitWindow::Create(int width, int height) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // GTK has to be running before the constructor, which creates widgets at once; the constructor
  // cannot report failure, so its two widgets are checked afterwards.
  if (width <= 0 || height <= 0 || !EnsureGtkStarted()) return nullptr;
  std::unique_ptr<WebKitWindow> window(new WebKitWindow(width, height));
  if (window->window_ == nullptr || window->view_ == nullptr) return nullptr;
  return window;
}

// The order of the steps matters. The script and its handler enter the content manager before the
// view is built on it. The window is realized before "create-surface" is connected, because its
// GdkWindow does not exist earlier, and it is shown only after that, so that the first paint
// already uses the image surface. The handlers get a raw `this`, which the destructor has to
// disconnect.
WebKitWindow::WebKitWindow(int width, int height) : width_(width), height_(height) {
  window_ = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
  gtk_window_set_accept_focus(GTK_WINDOW(window_), FALSE);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Connected before the handler is registered, so no message can arrive with nobody listening.
  g_signal_connect(content, "script-message-received::vistramaPageLoad",
                   G_CALLBACK(Signals::OnScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler_in_world(content, kLoadHandler,
                                                                       kScriptWorld);
  // Injection at document start puts both listeners in place before their events can fire. Only
  // the top frame gets the script, so frames inside the page add no console lines.
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kLoadScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kScriptWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The manager holds its own reference to the script, as the view does to the manager further
  // down, so the local references are given up.
  webkit_user_script_unref(script);

  view_ = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view_));
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The request is the view's minimum size. HTMLMediaCellWebKit::Draw uploads only a surface that
  // measures exactly its page size.
  gtk_widget_set_size_request(view_, width, height);
  // The container takes over the view's floating reference, so destroying window_ destroys the
  // view with it.
  gtk_container_add(GTK_CONTAINER(window_), view_);

  g_signal_connect(window_, "damage-event", G_CALLBACK(Signals::OnDamage), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(Signals::OnWindowFocus), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(Signals::OnWindowFocus), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(Signals::OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(Signals::OnLoadFailed), this);
  // The surface, made at the first paint, is an image in memory.
  gtk_widget_realize(window_);
  g_signal_connect(gtk_widget_get_window(window_), "create-surface",
                   G_CALLBACK(Signals::OnCreateSurface), this);
  // Shown to GTK, which then paints it; an offscreen window is on no screen.
  gtk_widget_show_all(window_);
}

// The handlers are disconnected before the widgets are destroyed, since destruction can emit
// signals and they would reach into a half-destroyed object. The content manager and the GdkWindow
// are objects of their own, so disconnecting from the view and the window does not cover them.
WebKitWindow::~WebKitWindow() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  loadCallback_ = nullptr;
  if (view_ != nullptr) {
    g_signal_handlers_disconnect_by_data(view_, this);
    WebKitUserContentManager* content =
        webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view_));
    if (content != nullptr) g_signal_handlers_disconnect_by_data(content, this);
  }
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (GdkWindow* gdk_window = gtk_widget_get_window(window_))
      g_signal_handlers_disconnect_by_data(gdk_window, this);
    gtk_widget_destroy(window_);
  }
}

// The state is stored before the callback runs, and no member is touched after it, because this
// window may be gone by then.
void WebKitWindow::Settle(LoadState state) {
  loadState_ = state;
  if (loadCallback_) {
    // The callback may destroy this window: a copy runs.
    LoadCallback callback = loadCallback_;
    callback(state);
  }
}

// Takes only an absolute http or https URL with a non-empty host, in any letter case of the
// scheme; a file: or about: URL is refused. On false no load starts and the callback is not
// called, so the caller has to record the failure itself.
bool WebKitWindow::SetUrl(const std::string& url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool web =
      scheme != nullptr &&
      (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
      host != nullptr && host[0] != '\0';
  // The scheme and host strings belong to uri, so `web` has to be worked out before this line.
  g_uri_unref(uri);
  if (!web) return false;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), url.c_str());
  return true;
}

// Reading clears the flag: a caller that gets true and does not upload misses that repaint until
// the next damage.
bool WebKitWindow::NeedsRedraw() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const bool needs = needsRedraw_;
  needsRedraw_ = false;
  return needs;
}

// The pointer leads into the surface held by the offscreen window: the caller must not free it,
// nor read through it once GTK has replaced the surface. On null the three out values are left
// unwritten. ARGB32 holds premultiplied colour, which matches the blend mode the cell draws with.
const uint8_t* WebKitWindow::GetPixels(int* width, int* height, int* stride) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  cairo_surface_t* surface = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(window_));
  if (surface == nullptr || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
    return nullptr;
  // Cairo asks for a flush before direct reads, so that pending drawing has reached the memory.
  cairo_surface_flush(surface);
  *width = cairo_image_surface_get_width(surface);
  *height = cairo_image_surface_get_height(surface);
  *stride = cairo_image_surface_get_stride(surface);
  return cairo_image_surface_get_data(surface);
}

void WebKitWindow::SendButton(int button, bool down, double x, double y, unsigned click_count) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  GdkWindow* target = gtk_widget_get_window(view_);
  GdkDevice* device = PointerDevice();
  if (target == nullptr || device == nullptr) return;
  // A press with click_count 2 goes out as GDK_BUTTON_PRESS and then GDK_2BUTTON_PRESS; the nested
  // call passes 1 and so nests no further. A count of 4 or more is sent as a plain press, and a
  // release ignores the count.
  const GdkEventType type = !down              ? GDK_BUTTON_RELEASE
                            : click_count == 2 ? GDK_2BUTTON_PRESS
                            : click_count == 3 ? GDK_3BUTTON_PRESS
                                               : GDK_BUTTON_PRESS;
  // A double or triple press follows its single one, as X sends them.
  if (type == GDK_2BUTTON_PRESS || type == GDK_3BUTTON_PRESS) SendButton(button, true, x, y, 1);
  GdkEvent* event = gdk_event_new(type);
  // gdk_event_free drops a reference to the event's window, so the event needs one of its own.
  event->button.window = GDK_WINDOW(g_object_ref(target));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = x;
  event->button.y = y;
  // An offscreen window has no place on the screen, so the root coordinates repeat those within
  // the view.
  event->button.x_root = x;
  event->button.y_root = y;
  event->button.button = GdkButton(button);
  // As in X, the state tells which buttons were down just before the event: none for this press,
  // the button itself for its release. Releasing engine button 1 gives GDK_BUTTON3_MASK.
  event->button.state = down ? 0 : HeldMask(button);
  DeliverPointerEvent(view_, event, device);
}

void WebKitWindow::SendMotion(double x, double y, int held) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  GdkWindow* target = gtk_widget_get_window(view_);
  GdkDevice* device = PointerDevice();
  if (target == nullptr || device == nullptr) return;
  GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
  event->motion.window = GDK_WINDOW(g_object_ref(target));
  event->motion.send_event = TRUE;
  event->motion.time = GDK_CURRENT_TIME;
  event->motion.x = x;
  event->motion.y = y;
  event->motion.x_root = x;
  event->motion.y_root = y;
  // A drag with the left button passes held 0 and carries GDK_BUTTON1_MASK, which is how the page
  // tells it from a plain move.
  event->motion.state = HeldMask(held);
  DeliverPointerEvent(view_, event, device);
}

void WebKitWindow::SendScroll(double x, double y, double dx, double dy) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  GdkWindow* target = gtk_widget_get_window(view_);
  GdkDevice* device = PointerDevice();
  if (target == nullptr || device == nullptr) return;
  GdkEvent* event = gdk_event_new(GDK_SCROLL);
  event->scroll.window = GDK_WINDOW(g_object_ref(target));
  event->scroll.send_event = TRUE;
  event->scroll.time = GDK_CURRENT_TIME;
  event->scroll.x = x;
  event->scroll.y = y;
  event->scroll.x_root = x;
  event->scroll.y_root = y;
  // The smooth direction makes the receiver read delta_x and delta_y, so fractional deltas pass
  // through instead of becoming fixed steps.
  event->scroll.direction = GDK_SCROLL_SMOOTH;
  // The engine's deltas grow downwards and rightwards as GDK's do.
  event->scroll.delta_x = dx;
  event->scroll.delta_y = dy;
  DeliverPointerEvent(view_, event, device);
}

void WebKitWindow::SendKey(uint16_t character, bool down, unsigned mod_flags) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  GdkWindow* target = gtk_widget_get_window(view_);
  GdkDisplay* display = gdk_display_get_default();
  const guint keyval = KeyvalOf(character);
  if (target == nullptr || display == nullptr || keyval == 0) return;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* keyboard = seat != nullptr ? gdk_seat_get_keyboard(seat) : nullptr;
  if (keyboard == nullptr) return;
  // The keycode is that of the first key the keymap lists for the symbol, which need not be the
  // key that was pressed. With no such key it stays 0 and the event still goes out with its
  // keyval.
  guint16 keycode = 0;
  GdkKeymapKey* keys = nullptr;
  gint key_count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                        &key_count) &&
      key_count > 0) {
    keycode = static_cast<guint16>(keys[0].keycode);
  }
  // The lookup allocates the array; when it finds nothing keys is null, which g_free accepts.
  g_free(keys);
  GdkEvent* event = gdk_event_new(down ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
  event->key.window = GDK_WINDOW(g_object_ref(target));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.state = KeyModifiers(mod_flags);
  event->key.keyval = keyval;
  event->key.hardware_keycode = keycode;
  gdk_event_set_device(event, keyboard);
  gtk_widget_event(view_, event);
  gdk_event_free(event);
}

void WebKitWindow::SetFocused(bool focused) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (focused == focused_) return;
  focused_ = focused;
  // Makes the view its window's focus widget. The window accepts no focus and OnWindowFocus holds
  // back GtkWindow's own handling, so the event built below stands in for the one a window would
  // pass on.
  if (focused) gtk_widget_grab_focus(view_);
  GdkWindow* target = gtk_widget_get_window(view_);
  if (target == nullptr) return;
  GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
  event->focus_change.window = GDK_WINDOW(g_object_ref(target));
  event->focus_change.send_event = TRUE;
  event->focus_change.in = focused ? TRUE : FALSE;
  // Unlike gtk_widget_event, this call also updates the widget's has-focus state, which HasFocus
  // reads.
  gtk_widget_send_focus_change(view_, event);
  gdk_event_free(event);
}

// Needs both the state last asked for through SetFocused and GTK's own record for the view.
bool WebKitWindow::HasFocus() const { return focused_ && gtk_widget_has_focus(view_); }

}  // namespace tesselo
