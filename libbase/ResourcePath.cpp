/*
 * Computes the local and read-only paths once per engine generation and hands out references into
 * one shared record. The accessors go through P(), which computes again when the stored generation
 * differs from the runtime's. A recompute assigns into the same strings: references held by
 * callers stay valid but show the new text, and values assigned through the non-const accessors
 * are lost.
 */
#include "libbase/ResourcePath.h"

#include <filesystem>
#include <system_error>

#include "libbase/DebugUtils.h"
#include "platform/engine/Application.h"
#include "platform/engine/Runtime.h"

namespace Qor::LocalData {
namespace {
struct Paths {
    long long generation = -1;
    std::string fashion, vfx, json, animator;
    std::string localPath, localUrl, rawPath, rawUrl;
};

Paths& Raw() {
    // Never freed, so the references stay usable during process exit.
    static auto* p = new Paths();
    return *p;
}

void Compute(Paths& p) {
    p.fashion = "Fashion/";
    p.vfx = "VFX/";
    p.json = "JSON/";
    p.animator = "Animator/";
    auto platform = Engine::Application::platform();
    if (platform == Engine::AppPlatform::Windows || Engine::Application::isAuthoringTool()) {
        // The folder must come without a trailing slash: parent_path turns "C:/App/Data/ReadOnly"
        // into "C:/App/Data", but would only strip the slash from "C:/App/Data/ReadOnly/".
        std::filesystem::path data =
            std::filesystem::path(Engine::Application::readOnlyDataFolder()).parent_path();
        std::filesystem::path out = data / "LocalOutput";
        std::error_code ec;
        std::filesystem::create_directories(out, ec);
        p.localPath = out.string() + "/";
    } else {
        p.localPath = Engine::Application::persistentDataFolder() + "/";
    }
    Qor::Utils::DebugUtils::Log("Init Local Path:" + p.localPath);
    p.localUrl = "file://" + p.localPath;
    p.rawPath = Engine::Application::readOnlyDataFolder() + "/";
    p.rawUrl = (platform == Engine::AppPlatform::Android ? "jar:file://" : "file://") + p.rawPath;
}

Paths& P() {
    auto& p = Raw();
    long long g = Engine::Runtime::Get().generation();
    if (p.generation != g) {
        // Stored before Compute, so that a call to P() from within it would not start another one.
        p.generation = g;
        Compute(p);
    }
    return p;
}
}  // namespace

const std::string& ResourcePath::FashionDir() {
    return P().fashion;
}
const std::string& ResourcePath::VFXDir() {
    return P().vfx;
}
const std::string& ResourcePath::JSONDir() {
    return P().json;
}
const std::string& ResourcePath::AnimatorDir() {
    return P().animator;
}
std::string& ResourcePath::localPath() {
    return P().localPath;
}
std::string& ResourcePath::localUrl() {
    return P().localUrl;
}
std::string& ResourcePath::rawPath() {
    return P().rawPath;
}
std::string& ResourcePath::rawUrl() {
    return P().rawUrl;
}

void ResourcePath::Refresh() {
    auto& p = Raw();
    p.generation = Engine::Runtime::Get().generation();
    Compute(p);
}

}  // namespace Qor::LocalData
