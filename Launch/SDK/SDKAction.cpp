/*
 * Turns one event's fields into a keyed map, a debug line made from that map, and a Firebase
 * parameter list read straight from the fields. GetActionData lends its local map to WriteData
 * through sendData, so WriteData stores something only during that call. The fields are taken as
 * they stand, so whoever sends the event fills them first.
 */
#include "Launch/SDK/SDKAction.h"

#include <exception>

#include "libbase/DebugUtils.h"
#include "libbase/ObjectValue.h"

using Qor::SDK::ObjectMap;
using Qor::Utils::DebugUtils;

namespace Vantor2::Launch::SDK {

void SDKAction::WriteData(const std::string& key, std::any v) {
    if (!sendData) {
        DebugUtils::Log("SDKActionData.WriteData sendData is null");
        return;
    }
    // The first value written for a key wins; a later one is dropped without a log line.
    if (sendData->find(key) == sendData->end()) sendData->emplace(key, std::move(v));
}

ObjectMap SDKAction::GetActionData() {
    ObjectMap map;
    sendData = &map;
    // An unset text becomes "" rather than a missing key, which keeps the at() lookups in Dump
    // from throwing.
    auto text = [](const std::optional<std::string>& s) { return std::any(s.value_or(std::string())); };
    // std::any remembers the exact type, so the 32-bit day counts are widened here to match the
    // 64-bit fields.
    auto number = [](std::int64_t n) { return std::any(n); };
    WriteData("version", version);
    WriteData("res_version", res_version);
    WriteData("RFM", text(RFM));
    WriteData("GIE", text(GIE));
    WriteData("open_days", number(open_days));
    WriteData("install_days", number(install_days));
    WriteData("open_days_utc0", number(open_days_utc0));
    WriteData("install_days_utc0", number(install_days_utc0));
    WriteData("act", act);
    WriteData("from", from);
    WriteData("obj", obj);
    WriteData("type", type);
    WriteData("RE_level", number(level));
    WriteData("amount", number(amount));
    WriteData("sequence", number(sequence));
    WriteData("value", number(value));
    // The map is a local of this call; a pointer kept past the return could dangle.
    sendData = nullptr;
    return map;
}

std::string SDKAction::Dump() {
    try {
        ObjectMap map = GetActionData();
        std::string out;
        for (const char* key :
             {"act", "from", "type", "obj", "sequence", "amount", "value", "RE_level", "install_days",
              "open_days", "install_days_utc0", "open_days_utc0", "RFM", "GIE"}) {
            out += ",";
            out += key;
            out += ":";
            out += Qor::SDK::ObjectValue::Text(map.at(key));
        }
        return out;
    } catch (const std::exception& e) {
        DebugUtils::Log(std::string(e.what()));
        return "{ Action data error }";
    }
}

std::vector<Firebase::Parameter> SDKAction::ToFirebaseParameterList() const {
    return {
        {"version", version},
        {"res_version", res_version},
        {"open_days", std::int64_t{open_days}},
        {"install_days", std::int64_t{install_days}},
        {"act", act},
        {"from", from},
        {"obj", obj},
        {"type", type},
        {"RE_level", level},
        {"amount", amount},
        {"sequence", sequence},
        {"value", value},
    };
}

}  // namespace Vantor2::Launch::SDK
