// Modules whose tables the runtime must refuse; BAD_TABLE picks the fault.
#include "platform/hotcode/ModuleTableBuilder.h"

#if BAD_TABLE != 0
namespace {
void Start() {}
}  // namespace
#endif

#if BAD_TABLE == 0
// No table at all: exports nothing the runtime looks for.
extern "C" __attribute__((visibility("default"))) void hotcode_some_other_symbol() {}
#elif BAD_TABLE == 1
HOTCODE_MODULE_BEGIN("MethodFirst")
HOTCODE_METHOD("Start", &Start)
HOTCODE_TYPE("GameApp")
HOTCODE_MODULE_END()
#elif BAD_TABLE == 2
HOTCODE_MODULE_BEGIN("TwoTypes")
HOTCODE_TYPE("GameApp")
HOTCODE_METHOD("Start", &Start)
HOTCODE_TYPE("GameApp")
HOTCODE_MODULE_END()
#elif BAD_TABLE == 3
HOTCODE_MODULE_BEGIN("")
HOTCODE_TYPE("GameApp")
HOTCODE_METHOD("Start", &Start)
HOTCODE_MODULE_END()
#elif BAD_TABLE == 4
// Another module under the name of the test game module.
HOTCODE_MODULE_BEGIN("TestGame")
HOTCODE_TYPE("GameApp")
HOTCODE_METHOD("Start", &Start)
HOTCODE_MODULE_END()
#endif
