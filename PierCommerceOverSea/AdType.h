#pragma once
// Ad kinds of the native commerce SDK. The numbers cross to the native side; the value names are the
// placement part of an ad callback key ("AD_REWARD_7"). Every operation takes exactly one member.
#include <cstdint>

#include "platform/engine/TypeName.h"

namespace Pier {

enum class AdType : std::int32_t {
    NONE = 0,
    SPLASH = 1,
    BANNER = 2,
    INTERSTITIAL = 4,
    NATIVE = 8,
    INFO_FLOW = 16,
    REWARD = 32,
};

}  // namespace Pier

QOR_ENUM_NAMES(Pier::AdType, "AdType", {Pier::AdType::NONE, "NONE"}, {Pier::AdType::SPLASH, "SPLASH"},
               {Pier::AdType::BANNER, "BANNER"}, {Pier::AdType::INTERSTITIAL, "INTERSTITIAL"},
               {Pier::AdType::NATIVE, "NATIVE"}, {Pier::AdType::INFO_FLOW, "INFO_FLOW"},
               {Pier::AdType::REWARD, "REWARD"})
