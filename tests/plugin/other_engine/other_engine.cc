// An engine library of another build: both tables are there, entry 0 holds
// another version text and every entry ends the process if it is called.
#include <cstdlib>

#include "host/gecko/embed_api.h"

namespace {

[[noreturn]] void OtherEngineCalled() { std::abort(); }

}  // namespace

EmbedApiTable g_vistrama_functions = {
    "0.0.0.0",
    [](size_t) -> void* { OtherEngineCalled(); },
    [](void*) { OtherEngineCalled(); },
    []() -> tesselo::UIController* { OtherEngineCalled(); },
    [](tesselo::UIController*) { OtherEngineCalled(); },
    [](tesselo::UIController*, void*, const EmbedRect*) -> bool { OtherEngineCalled(); },
    [](tesselo::UIController*) { OtherEngineCalled(); },
    [](tesselo::UIController*, const char*, size_t) { OtherEngineCalled(); },
    [](tesselo::UIController*, char**, size_t*) { OtherEngineCalled(); },
    [](tesselo::UIController*, char**, size_t*) { OtherEngineCalled(); },
    [](tesselo::UIController*, EmbedFeedReceiver*, EmbedFeedReceiver::Method) {
      OtherEngineCalled();
    },
    [](tesselo::UIController*, EmbedFeedReceiver*) { OtherEngineCalled(); },
    [](void (*)(void*), void*) { OtherEngineCalled(); },
    [](const char*, size_t) -> bool { OtherEngineCalled(); },
    nullptr,
    [](tesselo::UIController*, const char*, size_t) { OtherEngineCalled(); },
};

EmbedApiMacTable g_vistrama_functions_mac = {};
