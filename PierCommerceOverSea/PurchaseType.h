#pragma once
// Kinds of store product; the number crosses to the native side.
#include <cstdint>

#include "platform/engine/TypeName.h"

namespace Pier {

enum class PurchaseType : std::int32_t { INAPP = 0, SUBS = 1 };

}  // namespace Pier

QOR_ENUM_NAMES(Pier::PurchaseType, "PurchaseType", {Pier::PurchaseType::INAPP, "INAPP"},
               {Pier::PurchaseType::SUBS, "SUBS"})
