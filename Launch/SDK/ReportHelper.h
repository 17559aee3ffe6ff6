#pragma once
// The place of direct reporting to attribution and analytics services, switched off in this build:
// every operation does nothing (ReportUserProfile answers true). A component singleton under "Boot".
// Main thread.
#include <cstdint>
#include <string>

#include "libbase/MonoSingleton.h"
#include "libbase/ObjectMap.h"
#include "platform/engine/TypeName.h"

namespace Vantor2::Launch::SDK {

class ReportHelper : public Qor::Utils::MonoSingleton<ReportHelper> {
  public:
    void InitAppsFlyerHelper(const std::string& devKey, const std::string& appId, const std::string& userId);
    void InitTDHelper(const std::string& serverUrl, const std::string& appId, const std::string& userId);
    void SendNormal(const std::string& actionId, const Qor::SDK::ObjectMap& data);
    bool ReportUserProfile(const Qor::SDK::ObjectMap& datas, bool isOnce);

  private:
    void SendToServer(const std::string& actionId, const Qor::SDK::ObjectMap& data, std::int32_t sendLv);

    bool USE_APPSFLYER = false;
    bool USE_TD = false;
};

}  // namespace Vantor2::Launch::SDK

QOR_CLASS_NAME(Vantor2::Launch::SDK::ReportHelper, "ReportHelper", "Vantor2.Launch.SDK.ReportHelper")
