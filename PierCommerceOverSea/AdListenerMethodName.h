/*
 * Gives each ad event a fixed number and a printable name, so that DefaultAdListener can report
 * all seven through a single callback.
 */
#pragma once
// The seven ad events, numbered as the dispatcher knows them (an order unlike AdListener's slots).
#include <cstdint>

#include "platform/engine/TypeName.h"

namespace Pier {

enum class AdListenerMethodName : std::int32_t {
    OnAdLoaded = 0,
    OnAdLoadFailed = 1,
    OnAdShowFailed = 2,
    // From here the numbers leave AdListener's slots: slot 3 there is OnAdClicked, while 3 here is
    // OnAdRewarded, so a slot index must not be cast to this type.
    OnAdRewarded = 3,
    OnAdClicked = 4,
    OnAdShowed = 5,
    OnAdClosed = 6,
};

}  // namespace Pier

QOR_ENUM_NAMES(Pier::AdListenerMethodName, "AdListenerMethodName",
               {Pier::AdListenerMethodName::OnAdLoaded, "OnAdLoaded"},
               {Pier::AdListenerMethodName::OnAdLoadFailed, "OnAdLoadFailed"},
               {Pier::AdListenerMethodName::OnAdShowFailed, "OnAdShowFailed"},
               {Pier::AdListenerMethodName::OnAdRewarded, "OnAdRewarded"},
               {Pier::AdListenerMethodName::OnAdClicked, "OnAdClicked"},
               {Pier::AdListenerMethodName::OnAdShowed, "OnAdShowed"},
               {Pier::AdListenerMethodName::OnAdClosed, "OnAdClosed"})
