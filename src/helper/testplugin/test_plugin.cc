#include "helper/testplugin/test_plugin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "helper/npapi/npapi_min.h"
#include "helper/window/helper_window.h"

namespace {

NPNetscapeFuncs gBrowser;

struct TestPluginInstance {
  int32_t maxWrite = 16384;
  int32_t notReady = 0;
  int32_t negative = 0;
  bool fixedWriteAnswer = false;
  int32_t writeAnswer = 0;
  bool failStream = false;
};

// Per stream: how many "not ready" and negative answers are left.
struct TestPluginStream {
  int32_t notReadyLeft = 0;
  int32_t negativeLeft = 0;
};

void TestPluginLog(const std::string& line) {
  const char* path = std::getenv(kTestPluginLogVariable);
  if (path == nullptr || *path == '\0') return;
  FILE* file = std::fopen(path, "a");
  if (file == nullptr) return;
  std::fputs(line.c_str(), file);
  std::fputc('\n', file);
  std::fclose(file);
}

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

std::string TestPluginText(const char* text) { return text != nullptr ? text : "(null)"; }

int32_t TestPluginNumber(const char* text) {
  if (text == nullptr) return 0;
  return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

TestPluginInstance* TestPluginOf(NPP instance) {
  return instance != nullptr ? static_cast<TestPluginInstance*>(instance->pdata) : nullptr;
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
  for (int16_t i = 0; i < argc; ++i) {
    const std::string name = TestPluginText(argn[i]);
    TestPluginLog("param " + name + "=" + TestPluginText(argv[i]));
    if (name == "maxwrite") state->maxWrite = TestPluginNumber(argv[i]);
    if (name == "notready") state->notReady = TestPluginNumber(argv[i]);
    if (name == "negative") state->negative = TestPluginNumber(argv[i]);
    if (name == "writeanswer") {
      state->fixedWriteAnswer = true;
      state->writeAnswer = TestPluginNumber(argv[i]);
    }
    if (name == "failnew") fail = TestPluginNumber(argv[i]) != 0;
    if (name == "failstream") state->failStream = TestPluginNumber(argv[i]) != 0;
  }
  if (fail) {
    delete state;
    return NPERR_GENERIC_ERROR;
  }
  instance->pdata = state;
  TestPluginAskBrowser(instance);
  return NPERR_NO_ERROR;
}

NPError TestPluginDestroy(NPP instance, NPSavedData** /*save*/) {
  TestPluginLog("NPP_Destroy");
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  delete TestPluginOf(instance);
  instance->pdata = nullptr;
  return NPERR_NO_ERROR;
}

NPError TestPluginSetWindow(NPP instance, NPWindow* /*window*/) {
  return instance != nullptr ? NPERR_NO_ERROR : NPERR_INVALID_INSTANCE_ERROR;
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
  auto* per = new TestPluginStream;
  per->notReadyLeft = state->notReady;
  per->negativeLeft = state->negative;
  stream->pdata = per;
  return NPERR_NO_ERROR;
}

NPError TestPluginDestroyStream(NPP instance, NPStream* stream, NPReason reason) {
  if (TestPluginOf(instance) == nullptr || stream == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  TestPluginLog("NPP_DestroyStream reason=" + std::to_string(reason) + " headers=" +
                (stream->headers != nullptr
                     ? TestPluginHex(stream->headers, std::strlen(stream->headers))
                     : std::string("null")));
  delete static_cast<TestPluginStream*>(stream->pdata);
  stream->pdata = nullptr;
  return NPERR_NO_ERROR;
}

int32_t TestPluginWriteReady(NPP instance, NPStream* stream) {
  TestPluginInstance* state = TestPluginOf(instance);
  if (state == nullptr || stream == nullptr || stream->pdata == nullptr) return -1;
  auto* per = static_cast<TestPluginStream*>(stream->pdata);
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
  int32_t answer = len < state->maxWrite ? len : state->maxWrite;
  if (answer < 0) answer = 0;
  std::string bytes = TestPluginHex(buffer, static_cast<size_t>(answer));
  if (state->fixedWriteAnswer) {
    answer = state->writeAnswer;
    bytes.clear();
  }
  TestPluginLog("NPP_Write offset=" + std::to_string(offset) + " len=" + std::to_string(len) +
                " answer=" + std::to_string(answer) + " bytes=" + bytes);
  return answer;
}

int16_t TestPluginHandleEvent(NPP /*instance*/, void* /*event*/) { return 0; }

void TestPluginUrlNotify(NPP /*instance*/, const char* url, NPReason reason, void* notify) {
  TestPluginLog("NPP_URLNotify url=" + TestPluginText(url) + " reason=" + std::to_string(reason) +
                " notify=" + std::to_string(reinterpret_cast<uintptr_t>(notify)));
}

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
  gBrowser = *browser;
  return NPERR_NO_ERROR;
}

// Filled by field, whatever the size field says.
VISTRAMA_HELPER_EXPORT NPError NP_GetEntryPoints(NPPluginFuncs* funcs) {
  if (funcs == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
  TestPluginLog("NP_GetEntryPoints size=" + std::to_string(funcs->size));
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

VISTRAMA_HELPER_EXPORT NPError NP_Shutdown() {
  TestPluginLog("NP_Shutdown");
  return NPERR_NO_ERROR;
}

}  // extern "C"
