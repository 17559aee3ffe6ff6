#include "libresdk/FakeHelper.h"

#include "libbase/DebugFormat.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"

namespace Qor::SDK {

void FakeHelper::Init(std::shared_ptr<SDKInitParams> datas, InitFinished onInitFinished) {
    // Straight to the engine log, whatever the log level, so that a build with the substitute is
    // never mistaken for a real one.
    Engine::Log::Error(Utils::DebugFormat::Format("This is fakesdk init!!!! name = {0}", {mName}));
    if (!onInitFinished) return;
    mStaticDatas = std::move(datas);
    onInitFinished(true);
}

void FakeHelper::GetAppAttribution(AttributionFinished onGetAppAttributionFinished) {
    if (onGetAppAttributionFinished) onGetAppAttributionFinished(nullptr);
}

std::string FakeHelper::GetDistinctId() {
    if (!mStaticDatas) return "";
    return mStaticDatas->product_id + "-" + Engine::Application::deviceUniqueIdentifier();
}

}  // namespace Qor::SDK
