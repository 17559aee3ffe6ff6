// A module that says when it is mapped (its static initialiser runs on load) and carries a marker
// text that a test changes by one byte: changing it does not stop the loader, only the digest check.
#include <string>

#include "platform/engine/Log.h"
#include "platform/hotcode/ModuleTableBuilder.h"

extern "C" __attribute__((visibility("default"), used)) const char hotcode_tamper_marker[] =
    "TAMPER-MARKER-0123456789";

namespace {
const bool kAnnounced =
    (Engine::Log::Info(std::string("tamper module mapped: ") + hotcode_tamper_marker), true);
void Start() {}
}  // namespace

HOTCODE_MODULE_BEGIN("Tamper")
HOTCODE_TYPE("GameApp")
HOTCODE_METHOD("Start", &Start)
HOTCODE_MODULE_END()
