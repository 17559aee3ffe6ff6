// Layout text from anywhere: reading, instantiating, laying out, drawing order, a press and a frame
// must refuse what is malformed with LayoutError and never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/ui/DrawOrder.h"
#include "platform/ui/Layout.h"
#include "platform/ui/LayoutError.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/Screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Engine;
    static bool once = [] {
        Log::setEcho(false);
        return true;
    }();
    (void)once;
    auto json = Json::parse(std::string(reinterpret_cast<const char*>(data), size), nullptr, false);
    if (json.is_discarded()) return 0;
    auto& rt = Runtime::Get();
    rt.Reset();
    UI::Screen::SetSize(720, 1280);
    try {
        auto layout = UI::Layout::Parse("fuzz", json);
        layout->Instantiate();
        for (auto& item : UI::DrawOrder::Collect()) (void)item;
        UI::PointerInput::Press({360, 640});
        rt.Step(0.05);
        rt.Step(0.05);
    } catch (const UI::LayoutError&) {
    }
    rt.Reset();
    return 0;
}
