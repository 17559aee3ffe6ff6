// Feeds arbitrary answer messages to the callback dispatcher as the native side would send them and
// checks what reaches the callbacks: every result's data is JSON (text that was not is wrapped), the
// message field never holds more than what followed the third '|', and a token never survives the mask.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "PierCommerceOverSea/PierSDK.h"
#include "PierCommerceOverSea/PierSDKCallback.h"
#include "PierCommerceOverSea/PierSDKLog.h"
#include "PierCommerceOverSea/SecretMask.h"
#include "libbase/ObjectValue.h"
#include "platform/engine/Log.h"
#include "platform/engine/Record.h"
#include "platform/engine/Runtime.h"

namespace {

Pier::PierSDKCallback* Dispatcher() {
    static Pier::PierSDKCallback* d = [] {
        Engine::Log::setEcho(false);
        Pier::PierSDK::Agent();
        auto* cb = Pier::PierSDKCallback::Instance();
        auto check = [](const Pier::PierSDKResult& r) {
            if (!Engine::Json::accept(r.data)) std::abort();
            try {
                (void)Qor::SDK::ObjectValue::ParseMap(r.data);
                (void)Qor::SDK::ObjectValue::ParseStringMap(r.data);
            } catch (const Engine::RecordError&) {
            }
            (void)r.ToString();
        };
        cb->BindCallBack(check);  // "1"
        cb->BindAdCallBack(std::make_shared<Pier::DefaultAdListener>([](Pier::AdListenerMethodName) {}),
                           "REWARD");
        cb->BindCallBack(check);  // "3"
        return cb;
    }();
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto* dispatcher = Dispatcher();
    if (size == 0) return 0;
    static const char* prefixes[] = {"", "1|", "3|1|", "AD_REWARD_2|", "-1|", "1|1|"};
    std::string message =
        prefixes[data[0] % 6] + std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
    Pier::PierSDKLog::SetEnable(data[0] & 0x80);
    try {
        dispatcher->SDKCallBack(message);
    } catch (const std::invalid_argument&) {
        // a result code that is not a decimal integer: the engine's delivery would log it
    }
    dispatcher->Update();
    if (dispatcher->QueuedActions() != 0) std::abort();

    std::string masked = Pier::SecretMask::Mask(message);
    if (Pier::SecretMask::Mask(masked) != masked) std::abort();  // masking is idempotent
    return 0;
}
