/*
 * Drops or forwards each log line by one static switch, which starts off and stays so until SetLog
 * or SetEnable turns it on. Lines that pass go through Masked before the engine log sees them.
 */
#include "PierCommerceOverSea/PierSDKLog.h"

#include "PierCommerceOverSea/PierSDK.h"
#include "PierCommerceOverSea/SecretMask.h"
#include "platform/engine/Log.h"
#include "platform/engine/Record.h"

namespace Pier {
namespace {

std::string Masked(const std::string& text) {
    // The substring test spares texts without the key the full scan.
    return SecretMask::MayHoldSecret(text) ? SecretMask::Mask(text) : text;
}

}  // namespace

bool PierSDKLog::ReadSwitch(const std::string& configText) {
    // With exceptions off, malformed text gives a discarded value, which is no object, so it reads
    // as false like a missing member.
    Engine::Json config = Engine::Json::parse(configText, nullptr, false);
    if (!config.is_object()) return false;
    auto it = config.find("isDebug");
    return it != config.end() && it->is_boolean() && it->get<bool>();
}

void PierSDKLog::SetLog() {
    enable = ReadSwitch(PierSDK::Agent().GetPierSDKConfig());
    Engine::Log::setEnabled(enable);
}

void PierSDKLog::Log(const std::string& message) {
    if (enable) Engine::Log::Info(Masked(message));
}
void PierSDKLog::LogWarning(const std::string& message) {
    if (enable) Engine::Log::Warning(Masked(message));
}
void PierSDKLog::LogError(const std::string& message) {
    if (enable) Engine::Log::Error(Masked(message));
}
void PierSDKLog::LogException(const std::exception& e) {
    if (enable) Engine::Log::Write(Engine::LogType::Exception, Masked(Engine::DescribeException(e)));
}

std::string PierSDKLog::Fill(const std::string& format, const std::vector<Qor::Utils::FormatArg>& args) {
    return Qor::Utils::DebugFormat::Format(format, args);
}

}  // namespace Pier
