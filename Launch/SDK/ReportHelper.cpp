/*
 * Accepts the reporting calls and drops them: SendNormal forwards to SendToServer, with send level
 * 0, only when one of the two flags is set, and SendToServer has an empty body, so a flag alone
 * sends nothing.
 */
#include "Launch/SDK/ReportHelper.h"

namespace Vantor2::Launch::SDK {

// Both direct integrations are off (USE_APPSFLYER, USE_TD); events go through SDKBaseManager.

void ReportHelper::InitAppsFlyerHelper(const std::string&, const std::string&, const std::string&) {}

void ReportHelper::InitTDHelper(const std::string&, const std::string&, const std::string&) {}

void ReportHelper::SendNormal(const std::string& actionId, const Qor::SDK::ObjectMap& data) {
    if (USE_APPSFLYER || USE_TD) SendToServer(actionId, data, 0);
}

bool ReportHelper::ReportUserProfile(const Qor::SDK::ObjectMap&, bool) {
    return true;
}

void ReportHelper::SendToServer(const std::string&, const Qor::SDK::ObjectMap&, std::int32_t) {}

}  // namespace Vantor2::Launch::SDK
