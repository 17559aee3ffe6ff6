// The game clock's stored record: whatever text the preferences hold, starting the clock either takes
// it or starts a fresh record; it never crashes and never keeps a tick value outside the date range.
#include <stdlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Launch/TimeManager.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Preferences.h"
#include "platform/engine/Runtime.h"

namespace {
const std::string& Folder() {
    static const std::string folder = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fuzz-clock-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }();
    return folder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Engine::Runtime::Get().Reset();
    Engine::Log::setEcho(false);
    Engine::Application::setPersistentDataFolder(Folder());
    TimeManager::SetNowSource(
        [] { return std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000)); });
    Engine::Preferences::SetString("mLocalKeyOfTimeLocal===",
                                   std::string(reinterpret_cast<const char*>(data), size));
    TimeManager* clock = TimeManager::Instance();
    clock->Init();
    const TimeManager::TimeLocal* record = clock->UserTimeLocal();
    if (!record) std::abort();
    for (std::int64_t t : {record->mFirstLoginTicks, record->mLastLoginTicks, record->mLastQuitGameTicks})
        if (t < 0 || t > TimeEx::kMaxTicks) std::abort();
    Engine::Runtime::Get().Reset();
    return 0;
}
