/*
 * Keeps one simulator core for the process together with the options it is made from. Configure
 * stores options, the first Core() call builds the core from them, and Shutdown drops the core but
 * keeps the options, so a later Core() builds an equal one.
 */
#include "platform/commerce/DesktopCommerce.h"

#include <memory>
#include <system_error>

#include "platform/engine/Application.h"
#include "platform/engine/AtomicFile.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

namespace Commerce {
namespace {

struct Holder {
    DesktopCommerce::Options options;
    std::unique_ptr<SimulatorCore> core;
};

Holder& TheHolder() {
    static Holder h;
    return h;
}

}  // namespace

void DesktopCommerce::Configure(Options options) {
    // Options are read only while a core is being made, so a running one has to go before new
    // options can take effect.
    Shutdown();
    TheHolder().options = std::move(options);
}

SimulatorCore& DesktopCommerce::Core() {
    Holder& h = TheHolder();
    if (!h.core) {
        h.core = std::make_unique<SimulatorCore>(
            ReadConfig(h.options), DataFolder(h.options),
            [](std::string text) {
                Engine::Runtime::Get().PostMessage(kAnswerObject, kAnswerMethod, std::move(text));
            },
            h.options.manualTime);
    }
    return *h.core;
}

bool DesktopCommerce::Running() {
    return TheHolder().core != nullptr;
}

void DesktopCommerce::Shutdown() {
    TheHolder().core.reset();
}

std::filesystem::path DesktopCommerce::DataFolder(const Options& o) {
    if (!o.dataFolder.empty()) return o.dataFolder;
    return std::filesystem::path(Engine::Application::persistentDataFolder()) / kDataFolder;
}

SimulatorConfig DesktopCommerce::ReadConfig(const Options& o) {
    try {
        // Text wins over a file, and a named file wins over the default one.
        if (o.configText) return SimulatorConfig::Parse(*o.configText);
        std::filesystem::path file = o.configFile;
        if (file.empty())
            file = std::filesystem::path(Engine::Application::readOnlyDataFolder()) /
                   DesktopCommerce::kConfigFile;
        std::error_code ec;
        // With the error_code overload a failed lookup counts as absent instead of throwing.
        if (std::filesystem::exists(file, ec)) return SimulatorConfig::Parse(Engine::AtomicFile::Read(file));
        // Only a file the options name is reported when absent; a missing default file is normal.
        if (!o.configFile.empty())
            Engine::Log::Error("commerce simulator: no configuration " + file.string());
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("commerce simulator: configuration unreadable, defaults serve: ") +
                           e.what());
    }
    return SimulatorConfig::Defaults();
}

}  // namespace Commerce
