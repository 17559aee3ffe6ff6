#pragma once
// The substitute SDK helper under another name ("MaxSDKHelper"); see FakeHelper.
#include "libresdk/FakeHelper.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK::MaxSDKHelper {

class MaxSDKHelper : public FakeHelper {
  public:
    MaxSDKHelper() : FakeHelper("MaxSDKHelper") {}
};

}  // namespace Qor::SDK::MaxSDKHelper

QOR_CLASS_NAME(Qor::SDK::MaxSDKHelper::MaxSDKHelper, "MaxSDKHelper", "Qor.SDK.MaxSDKHelper.MaxSDKHelper")
