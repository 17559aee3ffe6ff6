#pragma once
// Holds the place of a direct Facebook integration (the namespace is spelt so). A component singleton
// under "Boot" with nothing but the base's operations. Main thread.
#include "libbase/MonoSingleton.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK::FacebookHepler {

class FacebookHelper : public Qor::Utils::MonoSingleton<FacebookHelper> {};

}  // namespace Qor::SDK::FacebookHepler

QOR_CLASS_NAME(Qor::SDK::FacebookHepler::FacebookHelper, "FacebookHelper",
               "Qor.SDK.FacebookHepler.FacebookHelper")
