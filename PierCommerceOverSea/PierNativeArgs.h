#pragma once
// How the platform delegates turn facade arguments into what the native SDK takes: maps as JSON
// object text ("null" for a missing map), text maps as JSON or the empty text, lists joined with ','
// (iOS), and the banner and native ad positions measured from the top edge of the screen
// (Engine::UI::Screen), callbacks as the dispatcher's call ids. Stateless; main thread (the screen
// size and the dispatcher are main-thread state).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "PierCommerceOverSea/AdViewRect.h"
#include "PierCommerceOverSea/PierDelegate.h"
#include "platform/engine/Record.h"

namespace Pier {

class PierNativeArgs {
  public:
    // The number the native SDK takes for one of the facade's enumerations (ad, purchase and
    // experiment types): its declared value.
    template <class Enum>
        requires std::is_enum_v<Enum>
    static std::int32_t Number(Enum value) {
        return static_cast<std::int32_t>(value);
    }
    static std::string JsonOf(const std::optional<ObjectMap>& values);
    static std::string JsonOrEmpty(const std::optional<StringMap>& values);
    static std::string Join(const TextList& list);

    // Screen height minus the element's top edge (divided by its canvas's scale factor when
    // referenceScreen); a missing rectangle gives the full screen height.
    static float BannerPosition(const std::optional<AdViewRect>& rect, bool referenceScreen);
    static float BannerPosition(const std::optional<AdViewRect>& rect, bool referenceScreen,
                                float screenHeight);
    struct NativeFrame {
        float position;
        std::int32_t height;
    };
    // Distance of the top edge from the top of the screen, and the height truncated toward zero.
    static NativeFrame NativePosition(const AdViewRect& rect);
    static NativeFrame NativePosition(const AdViewRect& rect, float screenHeight);

    // The dispatcher's call id for a callback, and the key of an ad listener for its ad type; the
    // first use makes the facade (and with it the dispatcher) when none lives yet.
    static std::string BindCallback(PierSDKResultCallback callback);
    static std::string BindAdCallback(std::shared_ptr<DefaultAdListener> listener, AdType type);

    // One "native" trace entry per request (operation and arguments, purchase tokens masked), as a
    // device's bridge would log it; nothing when no trace is open.
    static void TraceRequest(const char* op, Engine::Json args = Engine::Json::array());
};

}  // namespace Pier
