#pragma once
// The raw answer of the native commerce SDK: success flag, JSON data text and message. A plain value,
// owned by whoever holds it; any thread.
#include <functional>
#include <string>

#include "platform/engine/Record.h"

namespace Pier {

struct PierSDKResult {
    bool success = false;
    std::string data = "{}";  // JSON text of the answer
    std::string msg;

    // The data as a generic JSON value. Throws nlohmann::json::parse_error on malformed text.
    Engine::Json DataToJsonData() const;
    // The data mapped onto a new record by exact member names (members without a field are skipped,
    // fields without a member keep their defaults). Throws Engine::RecordError on malformed text or
    // a member of the wrong kind.
    template <class T>
    T DataToObject() const {
        return Engine::ParseJson<T>(data);
    }

    // "success:True, data:{...}, msg:..." with purchase tokens masked, for log lines.
    std::string ToString() const;
};

// A callback taking one result; an empty function stands for null.
using PierSDKResultCallback = std::function<void(const PierSDKResult&)>;

}  // namespace Pier
