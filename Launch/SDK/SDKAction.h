#pragma once
// One business-intelligence event. Its sender fills the event's own fields; SDKBaseManager fills
// version, player level, day counts and user stratification, holds it until start-up or sends it;
// the SDK helper receives the flat map of GetActionData. A plain value; the manager owns the events
// it caches (shared with the sender). Main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "libbase/ObjectMap.h"
#include "libresdk/SDKDefine.h"
#include "platform/engine/TypeName.h"
#include "platform/firebase/Parameter.h"

namespace Vantor2::Launch::SDK {

class SDKAction {
  public:
    std::string id;  // the name of a BITypeID value; passed beside the map
    std::string version;
    std::string res_version;
    std::optional<std::string> RFM;  // null: the manager copies its own RFM and GIE in
    std::optional<std::string> GIE;
    std::int32_t open_days = 0;
    std::int32_t install_days = 0;
    std::int32_t open_days_utc0 = 0;
    std::int32_t install_days_utc0 = 0;
    std::string act;
    std::string from;
    std::string obj;
    std::string type;
    std::int64_t level = 0;  // map key "RE_level"
    std::int64_t amount = 0;
    std::int64_t sequence = 0;
    std::int64_t value = 0;
    // The send level: bits of Qor::SDK::SDKDefine, passed beside the map.
    std::int32_t flag_send_lv = Qor::SDK::SDKDefine::FLAG_SENDTO_ALL;

    const std::string& GetId() const { return id; }
    // A new map of the 16 keys, in the order version, res_version, RFM, GIE, the four day counts,
    // act, from, obj, type, RE_level, amount, sequence, value: texts (null as ""), 64-bit integers.
    Qor::SDK::ObjectMap GetActionData();
    // Some bit of flag is set in flag_send_lv.
    bool CheckSendFlag(std::int32_t flag) const { return (flag_send_lv & flag) != 0; }
    // ",act:...,from:...,...,GIE:..." for debug lines; "{ Action data error }" when it cannot be built.
    std::string Dump();
    // The Firebase analytics parameters of the event (no stratification, no UTC day counts); the
    // game code logs them itself.
    std::vector<Firebase::Parameter> ToFirebaseParameterList() const;

  private:
    // Adds the entry to sendData unless the key is present; logs and writes nothing without a map.
    void WriteData(const std::string& key, std::any value);

    Qor::SDK::ObjectMap* sendData = nullptr;  // only while GetActionData writes
};

}  // namespace Vantor2::Launch::SDK

QOR_CLASS_NAME(Vantor2::Launch::SDK::SDKAction, "SDKAction", "Vantor2.Launch.SDK.SDKAction")
