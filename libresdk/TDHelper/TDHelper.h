#pragma once
// Holds the place of a direct analytics integration. A component singleton under "Boot" with nothing
// but the base's operations. Main thread.
#include "libbase/MonoSingleton.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK::TDHelper {

class TDHelper : public Qor::Utils::MonoSingleton<TDHelper> {};

}  // namespace Qor::SDK::TDHelper

QOR_CLASS_NAME(Qor::SDK::TDHelper::TDHelper, "TDHelper", "Qor.SDK.TDHelper.TDHelper")
