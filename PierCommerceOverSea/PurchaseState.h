#pragma once
// The state of an order as the native SDK reports it (the purchaseState member of an order answer).
#include <cstdint>

#include "platform/engine/TypeName.h"

namespace Pier {

enum class PurchaseState : std::int32_t {
    PURCHASED = 0,
    CANCELED = 1,
    OWNED = 2,
    EMPTY = 3,
    ERROR = 4,
    BILLED = 5,
    VERIFIED = 6,
};

}  // namespace Pier

QOR_ENUM_NAMES(Pier::PurchaseState, "PurchaseState", {Pier::PurchaseState::PURCHASED, "PURCHASED"},
               {Pier::PurchaseState::CANCELED, "CANCELED"}, {Pier::PurchaseState::OWNED, "OWNED"},
               {Pier::PurchaseState::EMPTY, "EMPTY"}, {Pier::PurchaseState::ERROR, "ERROR"},
               {Pier::PurchaseState::BILLED, "BILLED"}, {Pier::PurchaseState::VERIFIED, "VERIFIED"})
