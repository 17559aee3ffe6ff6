#pragma once
// Holds the place of a direct attribution integration. A component singleton under "Boot" with nothing
// but the base's operations. Main thread.
#include "libbase/MonoSingleton.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK::AppsFlyerHelper {

class AppsFlyerHelper : public Qor::Utils::MonoSingleton<AppsFlyerHelper> {};

}  // namespace Qor::SDK::AppsFlyerHelper

QOR_CLASS_NAME(Qor::SDK::AppsFlyerHelper::AppsFlyerHelper, "AppsFlyerHelper",
               "Qor.SDK.AppsFlyerHelper.AppsFlyerHelper")
