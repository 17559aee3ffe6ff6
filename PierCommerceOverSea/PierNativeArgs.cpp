/*
 * Turns facade arguments into the texts and numbers the native SDK takes, registers callbacks with
 * the dispatcher and writes request traces. The position methods without a height read the current
 * screen height and hand it to the overload that does the arithmetic, so the result can be worked
 * out for a chosen height too. Both Bind methods depend on the dispatcher and make the facade
 * first when there is none.
 */
#include "PierCommerceOverSea/PierNativeArgs.h"

#include "PierCommerceOverSea/PierSDK.h"
#include "PierCommerceOverSea/PierSDKCallback.h"
#include "PierCommerceOverSea/SecretMask.h"
#include "libbase/ObjectValue.h"
#include "platform/engine/Application.h"
#include "platform/engine/Trace.h"
#include "platform/ui/Screen.h"

namespace Pier {

std::string PierNativeArgs::JsonOf(const std::optional<ObjectMap>& values) {
    return values ? Qor::SDK::ObjectValue::MapToJson(*values).dump() : "null";
}

std::string PierNativeArgs::JsonOrEmpty(const std::optional<StringMap>& values) {
    return values ? Qor::SDK::ObjectValue::StringMapToJson(*values).dump() : "";
}

// Items are copied without escaping, so an item must not contain ',' itself: "a" and "b" give
// "a,b", and an empty list gives an empty text.
std::string PierNativeArgs::Join(const TextList& list) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        out += list[i];
    }
    return out;
}

float PierNativeArgs::BannerPosition(const std::optional<AdViewRect>& rect, bool referenceScreen) {
    return BannerPosition(rect, referenceScreen, static_cast<float>(Engine::UI::Screen::height()));
}

// With screenHeight 1920, topLeftY 300 and a scale factor of 2, the result is 1770 when
// referenceScreen is set and 1620 when it is not.
float PierNativeArgs::BannerPosition(const std::optional<AdViewRect>& rect, bool referenceScreen,
                                     float screenHeight) {
    float y = 0;
    if (rect) {
        float scale = referenceScreen ? rect->canvasScaleFactor : 1.0f;
        y = rect->topLeftY / (scale != 0 ? scale : 1.0f);  // a canvas of scale 0 shows nothing to divide by
    }
    return screenHeight - y;
}

PierNativeArgs::NativeFrame PierNativeArgs::NativePosition(const AdViewRect& rect) {
    return NativePosition(rect, static_cast<float>(Engine::UI::Screen::height()));
}

PierNativeArgs::NativeFrame PierNativeArgs::NativePosition(const AdViewRect& rect, float screenHeight) {
    // Y grows upward here: topLeftY 800.5 and bottomRightY 600 on a screen 1920 high give position
    // 1119.5 and height 200.
    return {screenHeight - rect.topLeftY, static_cast<std::int32_t>(rect.topLeftY - rect.bottomRightY)};
}

std::string PierNativeArgs::BindCallback(PierSDKResultCallback callback) {
    // Agent() is called for its side effect, as the next line dereferences the dispatcher.
    if (!PierSDKCallback::Instance()) PierSDK::Agent();
    return PierSDKCallback::Instance()->BindCallBack(std::move(callback));
}

std::string PierNativeArgs::BindAdCallback(std::shared_ptr<DefaultAdListener> listener, AdType type) {
    if (!PierSDKCallback::Instance()) PierSDK::Agent();
    return PierSDKCallback::Instance()->BindAdCallBack(std::move(listener), Engine::EnumValueName(type));
}

void PierNativeArgs::TraceRequest(const char* op, Engine::Json args) {
    if (!Engine::Trace::isOpen()) return;
    // The replace handler keeps text that is not valid UTF-8 from making dump throw.
    std::string text = args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Masking works on text, so the arguments are parsed again only when needed; with exceptions
    // off, text that fails to parse gives a discarded value instead of a throw.
    if (SecretMask::MayHoldSecret(text)) args = Engine::Json::parse(SecretMask::Mask(text), nullptr, false);
    // The facade's delegate follows the platform the application reports, and so does the face.
    const char* face = "desktop";
    if (Engine::Application::platform() == Engine::AppPlatform::Android) face = "android";
    if (Engine::Application::platform() == Engine::AppPlatform::IOS) face = "ios";
    Engine::Trace::Write("native", {{"face", face}, {"method", op}, {"args", std::move(args)}});
}

}  // namespace Pier
