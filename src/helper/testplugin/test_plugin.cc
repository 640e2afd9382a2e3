/*
 * Plays a small text movie as a browser plug-in and logs the calls it gets, so that a host can be
 * checked from the log and the pixels. NP_Initialize copies the browser's function table into a
 * global, NP_GetEntryPoints hands out the plug-in's functions, and NPP_New hangs an instance state
 * on pdata, where the later calls find it. NPP_SetWindow supplies the drawable, and NPP_Write
 * collects the first stream's text, parsed once that stream ends well. From then on update events
 * draw one frame each, and null events ask the browser for the next update.
 */
#include "helper/testplugin/test_plugin.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "helper/npapi/npapi_min.h"
#include "helper/window/helper_window.h"

namespace {

// Has static storage, so its entries are null until NP_Initialize fills it. The browser may also
// leave entries null, which is why callers test an entry before using it.
NPNetscapeFuncs gBrowser;

// The longest movie text kept.
constexpr size_t kTestPluginMaxMovie = 64 * 1024;

// The movie's settings (format in test_plugin.h).
struct TestPluginMovie {
  int32_t stageWidth = -1;  // -1: the whole area
  int32_t stageHeight = -1;
  uint32_t background = 0xff3060a0u;
  uint32_t foreground = 0xffffffffu;
  int32_t frames = 0;
  int32_t whiteFrames = 0;
  std::string fetch;
  std::string post;
  std::string postBody;
  // When not empty it wins over postBody and sets the file flag of the post.
  std::string postFile;
  std::string link;
  std::string target;
  // Tells a "target=" line with an empty name, passed on as "", from no target line at all, passed
  // on as a null pointer.
  bool hasTarget = false;
  bool linkPost = false;
  // 0 means no crash. The parser accepts only 1 and up, so a movie line cannot set it back to 0.
  int32_t crashAt = 0;
};

// Owned through the instance's pdata, from NPP_New to NPP_Destroy. The first group holds the
// instance parameters, fixed once NPP_New returns; the second changes as streams and events
// arrive.
struct TestPluginInstance {
  int32_t maxWrite = 16384;
  int32_t notReady = 0;
  int32_t negative = 0;
  // A flag of its own, because 0 and negative numbers are valid fixed answers too.
  bool fixedWriteAnswer = false;
  int32_t writeAnswer = 0;
  bool failStream = false;

  // Set by the first accepted stream and never cleared, so later streams, such as the answer to
  // the movie's own fetch, are logged but not played.
  bool sawMovieStream = false;
  std::string movieText;
  bool loaded = false;
  TestPluginMovie movie;
  // Borrowed from the browser side and read again at each draw, so it must stay valid until
  // another NPP_SetWindow replaces it.
  const NPDrawableRecord* drawable = nullptr;
  // The number of the last numbered frame drawn; 0 before the first.
  int32_t frame = 0;
  int32_t whiteDrawn = 0;
  bool hasMarker = false;
  int16_t markerV = 0;
  int16_t markerH = 0;
  // The marker moved since the last numbered draw. A white frame does not clear it, as it shows no
  // marker.
  bool dirty = false;
  int nullEventsLogged = 0;
};

// Per stream: how many "not ready" and negative answers are left.
struct TestPluginStream {
  int32_t notReadyLeft = 0;
  int32_t negativeLeft = 0;
  bool movie = false;
};

// Opens and closes the file for each line, so what was logged is in the file even if the process
// aborts right after. A file that cannot be opened loses the line without an error.
void TestPluginLog(const std::string& line) {
  const char* path = std::getenv(kTestPluginLogVariable);
  if (path == nullptr || *path == '\0') return;
  FILE* file = std::fopen(path, "a");
  if (file == nullptr) return;
  std::fputs(line.c_str(), file);
  std::fputc('\n', file);
  std::fclose(file);
}

// Two lower-case digits a byte, high half first: the bytes 0x0a 0x3f give "0a3f". With length 0
// the data pointer is not read.
std::string TestPluginHex(const void* data, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string text;
  text.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// Building a std::string from a null pointer is undefined, so null becomes a visible word.
std::string TestPluginText(const char* text) { return text != nullptr ? text : "(null)"; }

// Lenient, unlike TestPluginParseNumber: the leading number counts and the rest is ignored, so
// "12x" gives 12, and "x" or null gives 0.
int32_t TestPluginNumber(const char* text) {
  if (text == nullptr) return 0;
  return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

// Null for a null instance and also once NPP_Destroy cleared pdata, so one test in the caller
// covers both.
TestPluginInstance* TestPluginOf(NPP instance) {
  return instance != nullptr ? static_cast<TestPluginInstance*>(instance->pdata) : nullptr;
}

// A decimal number in [low, high], or nothing for any other text.
bool TestPluginParseNumber(const std::string& text, long low, long high, int32_t* out) {
  // strtol converts nothing from an empty text and leaves end at the terminator, which would pass
  // the check below as a valid 0.
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an older error would otherwise reject a
  // good number.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The output is written only after this check; the movie parser relies on that to keep the
  // earlier value when a line is bad. "12x" stops at the 'x' and is refused.
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

// Eight hex digits.
bool TestPluginParseColour(const std::string& text, uint32_t* out) {
  // Eight digits fill the 32 bits exactly, so the value below cannot overflow.
  if (text.size() != 8) return false;
  uint32_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  *out = value;
  return true;
}

// Starts from the defaults and applies the lines in order. A rejected value leaves what an earlier
// line set: "frames=5" followed by "frames=x" keeps 5.
TestPluginMovie TestPluginParseMovie(const std::string& text) {
  TestPluginMovie movie;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // getline cuts at '\n' only. A '\r' left at the end would make numbers and colours fail to
    // parse and would become part of the URLs.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // The first '=' splits the line, so a value may hold more of them: "fetch=a?b=c" gives the key
    // "fetch" and the value "a?b=c".
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "size") {
      const size_t x = value.find('x');
      // Both numbers go to locals first, so a size is taken whole or not at all: "640x0" changes
      // neither side.
      int32_t width = 0, height = 0;
      if (x != std::string::npos && TestPluginParseNumber(value.substr(0, x), 1, 32767, &width) &&
          TestPluginParseNumber(value.substr(x + 1), 1, 32767, &height)) {
        movie.stageWidth = width;
        movie.stageHeight = height;
      }
    } else if (key == "background") {
      TestPluginParseColour(value, &movie.background);
    } else if (key == "foreground") {
      TestPluginParseColour(value, &movie.foreground);
    } else if (key == "frames") {
      TestPluginParseNumber(value, 0, 65535, &movie.frames);
    } else if (key == "whiteframes") {
      TestPluginParseNumber(value, 0, 65535, &movie.whiteFrames);
    } else if (key == "crashat") {
      TestPluginParseNumber(value, 1, 65535, &movie.crashAt);
    } else if (key == "fetch") {
      movie.fetch = value;
    } else if (key == "post") {
      movie.post = value;
    } else if (key == "postbody") {
      movie.postBody = value;
    } else if (key == "postfile") {
      movie.postFile = value;
    } else if (key == "link") {
      movie.link = value;
    } else if (key == "target") {
      movie.target = value;
      movie.hasTarget = true;
    } else if (key == "linkpost") {
      // Any value but "1" turns it off, even after an earlier "linkpost=1".
      movie.linkPost = value == "1";
    }
  }
  return movie;
}

// Fills the rectangle, clipped to the drawable.
void TestPluginFill(const NPDrawableRecord& drawable, int32_t x, int32_t y, int32_t width,
                    int32_t height, uint32_t colour) {
  // The sums are made in 64 bits so that x + width cannot overflow. A 5 wide square at x = -1 gets
  // left 0 and right 4, so columns 0..3 are painted; a rectangle wholly outside gives an empty
  // loop.
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(int64_t{x} + width, drawable.width);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + height, drawable.height);
  for (int64_t row = top; row < bottom; ++row) {
    // Rows are stepped in bytes, since bytesPerRow may be larger than width * 4; columns are
    // stepped in 32-bit pixels.
    uint32_t* line = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(drawable.pixels) +
                                                 row * drawable.bytesPerRow);
    for (int64_t column = left; column < right; ++column) line[column] = colour;
  }
}

// Must hold before TestPluginFill is used: the fill clips to width and height but does not check
// the pointer or the row size itself.
bool TestPluginDrawable(const NPDrawableRecord* drawable) {
  return drawable != nullptr && drawable->pixels != nullptr && drawable->width > 0 &&
         drawable->height > 0 && drawable->bytesPerRow >= drawable->width * 4;
}

void TestPluginCall(const std::string& what, const std::string& url, const char* target,
                    NPError answer) {
  TestPluginLog("call " + what + " url=" + url + " target=" + TestPluginText(target) +
                " answer=" + std::to_string(answer));
}

// What a loaded movie asks for at once.
void TestPluginOnLoaded(NPP instance, TestPluginInstance* state) {
  // Runs once, from NPP_DestroyStream, right after the movie is parsed. A request whose browser
  // entry is null is skipped and leaves no "call" line.
  const TestPluginMovie& movie = state->movie;
  if (!movie.fetch.empty() && gBrowser.geturlnotify != nullptr) {
    // The 1 is only a tag, never dereferenced; the stream and notify log lines print it as a
    // number, which ties them to this request.
    const NPError answer =
        gBrowser.geturlnotify(instance, movie.fetch.c_str(), nullptr, reinterpret_cast<void*>(1));
    TestPluginCall("geturl", movie.fetch, nullptr, answer);
  }
  if (!movie.post.empty() && gBrowser.posturl != nullptr) {
    const bool file = !movie.postFile.empty();
    // With a file, the buffer is the file's URL text and the size is that text's length, not the
    // file's.
    const std::string& body = file ? movie.postFile : movie.postBody;
    const NPError answer =
        gBrowser.posturl(instance, movie.post.c_str(), nullptr, static_cast<uint32_t>(body.size()),
                         body.c_str(), file ? 1 : 0);
    TestPluginCall("posturl", movie.post, nullptr, answer);
  }
}

void TestPluginOpenLink(NPP instance, TestPluginInstance* state) {
  const TestPluginMovie& movie = state->movie;
  // Also stops a mouse-down that comes before the movie is loaded, as the default movie has an
  // empty link.
  if (movie.link.empty()) return;
  const char* target = movie.hasTarget ? movie.target.c_str() : nullptr;
  if (movie.linkPost) {
    if (gBrowser.posturl == nullptr) return;
    const NPError answer = gBrowser.posturl(instance, movie.link.c_str(), target, 0, "", 0);
    TestPluginCall("posturl", movie.link, target, answer);
  } else {
    if (gBrowser.geturl == nullptr) return;
    const NPError answer = gBrowser.geturl(instance, movie.link.c_str(), target);
    TestPluginCall("geturl", movie.link, target, answer);
  }
}

// One update: the next frame into the drawable. False when nothing can be
// drawn.
bool TestPluginDraw(TestPluginInstance* state) {
  if (!state->loaded || !TestPluginDrawable(state->drawable)) return false;
  const NPDrawableRecord& drawable = *state->drawable;
  const TestPluginMovie& movie = state->movie;
  // White frames come first and return early: they leave the frame number, the marker and dirty as
  // they are. With whiteframes=2 the third update draws frame 1.
  if (state->whiteDrawn < movie.whiteFrames) {
    ++state->whiteDrawn;
    TestPluginFill(drawable, 0, 0, drawable.width, drawable.height, 0xffffffffu);
    TestPluginLog("draw frame=white hilited=0");
    return true;
  }
  // The number advances before drawing, so frames=3 draws 1, 2, 3 and then 3 again at each later
  // update.
  if (movie.frames == 0 || state->frame < movie.frames) {
    // An endless movie stays at 65535, the highest number the 16 blocks can show.
    if (state->frame < 65535) ++state->frame;
    // Tested only when the number has just advanced, so a crashat beyond a non-zero frames is
    // never reached: frames=3 with crashat=5 plays on.
    if (movie.crashAt != 0 && state->frame == movie.crashAt) {
      // Mid-frame: the area is half drawn when the process goes.
      TestPluginFill(drawable, 0, 0, drawable.width, drawable.height / 2, movie.background);
      std::abort();
    }
  }
  // An unset stage is -1 and takes the drawable's current size, so it follows a resize. A stage
  // larger than the drawable is clipped by the fill.
  const int32_t stage_width = movie.stageWidth > 0 ? movie.stageWidth : drawable.width;
  const int32_t stage_height = movie.stageHeight > 0 ? movie.stageHeight : drawable.height;
  TestPluginFill(drawable, 0, 0, stage_width, stage_height, movie.background);
  for (int bit = 0; bit < 16; ++bit) {
    // Frame 5 is binary 101, so blocks 0 and 2 are painted, at x = 4 and x = 20.
    if ((state->frame >> bit) & 1) TestPluginFill(drawable, 4 + 8 * bit, 4, 6, 6, movie.foreground);
  }
  if (state->hasMarker) {
    // Starting 2 pixels before the point centres the 5 pixel square on it. Drawn after the blocks,
    // it covers them where they meet.
    TestPluginFill(drawable, state->markerH - 2, state->markerV - 2, 5, 5, 0xffff0000u);
  }
  const bool hilited = IsWindowHilited(static_cast<WindowRef>(drawable.window));
  if (hilited) TestPluginFill(drawable, drawable.width - 12, 4, 8, 8, 0xff00ff00u);
  // Cleared only here, where the marker's new place has been painted; clearing it earlier could
  // lose a redraw.
  state->dirty = false;
  TestPluginLog("draw frame=" + std::to_string(state->frame) + " hilited=" + (hilited ? "1" : "0"));
  return true;
}

// Whether the movie still changes at the next update.
bool TestPluginWantsDraw(const TestPluginInstance* state) {
  if (!state->loaded) return false;
  const TestPluginMovie& movie = state->movie;
  // With frames=0 this stays true, so redraws never stop. Otherwise they stop after the last
  // frame, until a mouse event sets dirty again.
  return state->dirty || state->whiteDrawn < movie.whiteFrames || movie.frames == 0 ||
         state->frame < movie.frames;
}

// What the browser answers; NPP_New records it, so the browser side is
// seen as a plug-in sees it.
void TestPluginAskBrowser(NPP instance) {
  if (gBrowser.uagent != nullptr) {
    TestPluginLog("browser uagent=" + TestPluginText(gBrowser.uagent(instance)));
    TestPluginLog("browser uagentnull=" + TestPluginText(gBrowser.uagent(nullptr)));
  }
  if (gBrowser.requestread != nullptr) {
    TestPluginLog("browser requestread=" + std::to_string(gBrowser.requestread(nullptr, nullptr)));
  }
  if (gBrowser.getvalue != nullptr) {
    for (NPNVariable variable : {NPNVsupportsCoreGraphicsBool, NPNVsupportsCocoaBool}) {
      // Preset to a known value, so a 90 in the log shows that the browser did not write an
      // answer.
      NPBool value = 90;
      const NPError error = gBrowser.getvalue(instance, variable, &value);
      TestPluginLog("browser getvalue" + std::to_string(variable) + "=" + std::to_string(error) +
                    "/" + std::to_string(value));
    }
  }
  if (gBrowser.setvalue != nullptr) {
    TestPluginLog("browser setvalue1000=" +
                  std::to_string(gBrowser.setvalue(instance, NPPVpluginDrawingModel,
                                                   reinterpret_cast<void*>(1))));
    TestPluginLog("browser setvalue3=" +
                  std::to_string(gBrowser.setvalue(instance, NPPVpluginWindowBool, nullptr)));
  }
}

NPError TestPluginNew(NPMIMEType type, NPP instance, uint16_t mode, int16_t argc, char* argn[],
                      char* argv[], NPSavedData* /*saved*/) {
  TestPluginLog("NPP_New mime=" + TestPluginText(type) + " mode=" + std::to_string(mode) +
                " argc=" + std::to_string(argc));
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  auto* state = new TestPluginInstance;
  bool fail = false;
  // Direct parameters and flashvars items meet in one map, where the later one wins: maxwrite=10
  // followed by flashvars "maxwrite=20" gives 20. Settings are applied only after the merge, so an
  // overridden value has no effect.
  std::map<std::string, std::string> params;
  for (int16_t i = 0; i < argc; ++i) {
    const std::string name = TestPluginText(argn[i]);
    const std::string value = TestPluginText(argv[i]);
    TestPluginLog("param " + name + "=" + value);
    params[name] = value;
    if (name != "flashvars") continue;
    std::istringstream items(value);
    for (std::string item; std::getline(items, item, '&');) {
      // An item without '=' is dropped, and only the first '=' splits, as in a movie line.
      const size_t equals = item.find('=');
      if (equals != std::string::npos) params[item.substr(0, equals)] = item.substr(equals + 1);
    }
  }
  for (const auto& [name, value] : params) {
    const char* text = value.c_str();
    if (name == "maxwrite") state->maxWrite = TestPluginNumber(text);
    if (name == "notready") state->notReady = TestPluginNumber(text);
    if (name == "negative") state->negative = TestPluginNumber(text);
    if (name == "writeanswer") {
      state->fixedWriteAnswer = true;
      state->writeAnswer = TestPluginNumber(text);
    }
    if (name == "failnew") fail = TestPluginNumber(text) != 0;
    if (name == "failstream") state->failStream = TestPluginNumber(text) != 0;
    if (name == "crash" && value == "new") std::abort();
  }
  // Fails before pdata is set, so the instance never points at the freed state, and the browser is
  // not queried.
  if (fail) {
    delete state;
    return NPERR_GENERIC_ERROR;
  }
  // Set before the browser is asked anything, so a call it makes back into the plug-in finds the
  // state.
  instance->pdata = state;
  TestPluginAskBrowser(instance);
  return NPERR_NO_ERROR;
}

NPError TestPluginDestroy(NPP instance, NPSavedData** /*save*/) {
  TestPluginLog("NPP_Destroy");
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  // Deleting null is harmless, so an instance without state passes. Clearing pdata afterwards
  // makes later calls see no state and keeps a second destroy from freeing it twice.
  delete TestPluginOf(instance);
  instance->pdata = nullptr;
  return NPERR_NO_ERROR;
}

NPError TestPluginSetWindow(NPP instance, NPWindow* window) {
  TestPluginInstance* state = TestPluginOf(instance);
  if (state == nullptr || window == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  // The window field is read as a pointer to a drawable record, not as a native window handle.
  const auto* drawable = static_cast<const NPDrawableRecord*>(window->window);
  // Only remembered; drawing waits for an update event. A null drawable is accepted and makes
  // updates answer 0 until a new one is set.
  state->drawable = drawable;
  std::string target = "null";
  if (drawable != nullptr) {
    target = std::to_string(drawable->width) + "x" + std::to_string(drawable->height) + "/" +
             std::to_string(drawable->bytesPerRow) +
             " window=" + (drawable->window != nullptr ? "set" : "null");
  }
  TestPluginLog(
      "NPP_SetWindow x=" + std::to_string(window->x) + " y=" + std::to_string(window->y) +
      " width=" + std::to_string(window->width) + " height=" + std::to_string(window->height) +
      " clip=" + std::to_string(window->clipRect.top) + "," +
      std::to_string(window->clipRect.left) + "," + std::to_string(window->clipRect.bottom) + "," +
      std::to_string(window->clipRect.right) + " type=" + std::to_string(window->type) +
      " drawable=" + target);
  return NPERR_NO_ERROR;
}

NPError TestPluginNewStream(NPP instance, NPMIMEType /*type*/, NPStream* stream, NPBool seekable,
                            uint16_t* stype) {
  TestPluginInstance* state = TestPluginOf(instance);
  if (state == nullptr || stream == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  TestPluginLog("NPP_NewStream url=" + TestPluginText(stream->url) +
                " end=" + std::to_string(stream->end) + " seekable=" + std::to_string(seekable) +
                " stype=" + std::to_string(stype != nullptr ? *stype : 0) +
                " headers=" + (stream->headers != nullptr ? "set" : "null") +
                " notify=" + std::to_string(reinterpret_cast<uintptr_t>(stream->notifyData)));
  if (state->failStream) return NPERR_GENERIC_ERROR;
  // Owned by the stream's pdata until NPP_DestroyStream deletes it. The counters are copied from
  // the instance, so each stream plays its own run of "not ready" and negative answers.
  auto* per = new TestPluginStream;
  per->notReadyLeft = state->notReady;
  per->negativeLeft = state->negative;
  // The first stream is the movie.
  per->movie = !state->sawMovieStream;
  state->sawMovieStream = true;
  stream->pdata = per;
  return NPERR_NO_ERROR;
}

NPError TestPluginDestroyStream(NPP instance, NPStream* stream, NPReason reason) {
  if (TestPluginOf(instance) == nullptr || stream == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  TestPluginLog("NPP_DestroyStream reason=" + std::to_string(reason) + " headers=" +
                (stream->headers != nullptr
                     ? TestPluginHex(stream->headers, std::strlen(stream->headers))
                     : std::string("null")));
  auto* per = static_cast<TestPluginStream*>(stream->pdata);
  // Read before the record is deleted on the next line.
  const bool movie = per != nullptr && per->movie;
  delete per;
  stream->pdata = nullptr;
  TestPluginInstance* state = TestPluginOf(instance);
  // After any other reason the collected text is never parsed. As sawMovieStream stays set, no
  // later stream can take the movie's place.
  if (movie && reason == NPRES_DONE) {
    state->movie = TestPluginParseMovie(state->movieText);
    state->loaded = true;
    TestPluginLog("movie loaded");
    TestPluginOnLoaded(instance, state);
  }
  return NPERR_NO_ERROR;
}

int32_t TestPluginWriteReady(NPP instance, NPStream* stream) {
  TestPluginInstance* state = TestPluginOf(instance);
  if (state == nullptr || stream == nullptr || stream->pdata == nullptr) return -1;
  auto* per = static_cast<TestPluginStream*>(stream->pdata);
  // The "not ready" answers are used up first, then the negative ones, then the limit: notready=2
  // with negative=1 answers 0, 0, -1 and then 16384 each time.
  int32_t answer = state->maxWrite;
  if (per->notReadyLeft > 0) {
    --per->notReadyLeft;
    answer = 0;
  } else if (per->negativeLeft > 0) {
    --per->negativeLeft;
    answer = -1;
  }
  TestPluginLog("NPP_WriteReady " + std::to_string(answer));
  return answer;
}

int32_t TestPluginWrite(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer) {
  TestPluginInstance* state = TestPluginOf(instance);
  if (state == nullptr || stream == nullptr) return -1;
  // At most maxWrite bytes are accepted: 20000 offered with the default limit answers 16384, and
  // the caller is expected to offer the rest again.
  int32_t answer = len < state->maxWrite ? len : state->maxWrite;
  // A negative count would turn into a huge size_t in the hex dump below.
  if (answer < 0) answer = 0;
  std::string bytes = TestPluginHex(buffer, static_cast<size_t>(answer));
  if (state->fixedWriteAnswer) {
    // Replaces the real count, so the log shows no bytes; the movie text below is then taken by
    // this answer as well.
    answer = state->writeAnswer;
    bytes.clear();
  }
  TestPluginLog("NPP_Write offset=" + std::to_string(offset) + " len=" + std::to_string(len) +
                " answer=" + std::to_string(answer) + " bytes=" + bytes);
  const auto* per = static_cast<const TestPluginStream*>(stream->pdata);
  // Bytes are appended in call order; offset is only logged. A zero or negative answer adds
  // nothing, so bytes offered again are not stored twice.
  if (per != nullptr && per->movie && answer > 0 && buffer != nullptr &&
      state->movieText.size() < kTestPluginMaxMovie) {
    // A fixed answer may exceed what was offered: answer 100 with len 10 takes 10 bytes. Text past
    // the limit is dropped, while the answer still counts it as accepted.
    const size_t taken = std::min<size_t>(static_cast<size_t>(std::min(answer, len)),
                                          kTestPluginMaxMovie - state->movieText.size());
    state->movieText.append(static_cast<const char*>(buffer), taken);
  }
  return answer;
}

int16_t TestPluginHandleEvent(NPP instance, void* event_pointer) {
  TestPluginInstance* state = TestPluginOf(instance);
  if (state == nullptr || event_pointer == nullptr) return 0;
  NPEventRecord event;
  // Copied out, so the caller's pointer needs no particular alignment and its record is not
  // changed.
  std::memcpy(&event, event_pointer, sizeof(event));
  int16_t answer = 0;
  if (event.what == kNPMouseDownEvent || event.what == kNPMouseUpEvent) {
    state->hasMarker = true;
    state->markerV = event.whereV;
    state->markerH = event.whereH;
    state->dirty = true;
    answer = 1;
  }
  // The counter moves only on null events, because the first test short-circuits for the others.
  const bool log =
      event.what != kNPNullEvent || state->nullEventsLogged++ < kTestPluginLoggedNullEvents;
  const std::string line =
      "NPP_HandleEvent what=" + std::to_string(event.what) +
      " message=" + std::to_string(event.message) + " v=" + std::to_string(event.whereV) +
      " h=" + std::to_string(event.whereH) + " modifiers=" + std::to_string(event.modifiers);
  // Draws before the event's own line is written, since that line carries the answer; in the log
  // "draw" therefore comes before its NPP_HandleEvent.
  if (event.what == kNPUpdateEvent) {
    answer = TestPluginDraw(state) ? 1 : 0;
  }
  if (log) TestPluginLog(line + " answer=" + std::to_string(answer));
  // Made after the event is logged, so the "call" line follows the mouse-down that caused it. A
  // mouse-up moves the marker but opens no link.
  if (event.what == kNPMouseDownEvent) TestPluginOpenLink(instance, state);
  // Only requests a redraw; the frame advances when the browser sends the update event. The null
  // event itself still answers 0.
  if (event.what == kNPNullEvent && TestPluginWantsDraw(state) &&
      gBrowser.invalidaterect != nullptr && TestPluginDrawable(state->drawable)) {
    // The order is top, left, bottom, right, so height comes before width.
    NPRect whole{0, 0, static_cast<uint16_t>(state->drawable->height),
                 static_cast<uint16_t>(state->drawable->width)};
    gBrowser.invalidaterect(instance, &whole);
  }
  return answer;
}

void TestPluginUrlNotify(NPP /*instance*/, const char* url, NPReason reason, void* notify) {
  TestPluginLog("NPP_URLNotify url=" + TestPluginText(url) + " reason=" + std::to_string(reason) +
                " notify=" + std::to_string(reinterpret_cast<uintptr_t>(notify)));
}

// Refuses every variable and, like TestPluginSetValue, leaves no log line.
NPError TestPluginGetValue(NPP /*instance*/, NPPVariable /*variable*/, void* /*value*/) {
  return NPERR_GENERIC_ERROR;
}

NPError TestPluginSetValue(NPP /*instance*/, NPNVariable /*variable*/, void* /*value*/) {
  return NPERR_GENERIC_ERROR;
}

}  // namespace

extern "C" {

// The browser's table is read by field: its size field is not a bound.
VISTRAMA_HELPER_EXPORT NPError NP_Initialize(NPNetscapeFuncs* browser) {
  if (browser == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
  TestPluginLog("NP_Initialize size=" + std::to_string(browser->size) +
                " version=" + std::to_string(browser->version) +
                " asynccall=" + (browser->pluginthreadasynccall != nullptr ? "set" : "null"));
  // A copy of the table, so the caller's struct need not outlive this call.
  gBrowser = *browser;
  return NPERR_NO_ERROR;
}

// Filled by field, whatever the size field says.
VISTRAMA_HELPER_EXPORT NPError NP_GetEntryPoints(NPPluginFuncs* funcs) {
  if (funcs == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
  TestPluginLog("NP_GetEntryPoints size=" + std::to_string(funcs->size));
  // Only the entries assigned here are written; any other field keeps what the caller put there.
  funcs->newp = TestPluginNew;
  funcs->destroy = TestPluginDestroy;
  funcs->setwindow = TestPluginSetWindow;
  funcs->newstream = TestPluginNewStream;
  funcs->destroystream = TestPluginDestroyStream;
  funcs->writeready = TestPluginWriteReady;
  funcs->write = TestPluginWrite;
  funcs->event = TestPluginHandleEvent;
  funcs->urlnotify = TestPluginUrlNotify;
  funcs->getvalue = TestPluginGetValue;
  funcs->setvalue = TestPluginSetValue;
  return NPERR_NO_ERROR;
}

// Frees nothing: instance states go with NPP_Destroy, and the copied browser table stays filled.
VISTRAMA_HELPER_EXPORT NPError NP_Shutdown() {
  TestPluginLog("NP_Shutdown");
  return NPERR_NO_ERROR;
}

}  // extern "C"
