#pragma once
// An SDK answer with its JSON data converted to T: a record of this namespace, a std::vector of
// such records, or the text-to-value map (ObjectMap). data is null when the answer failed, when
// its data could not be converted, or when the data was JSON null. A plain value owned by whoever
// receives it; data is shared with whoever the owner hands it to. Main thread.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "PierCommerceOverSea/SecretMask.h"
#include "libbase/DebugUtils.h"
#include "libbase/ObjectMap.h"
#include "libbase/ObjectValue.h"
#include "libresdk/PierSDKHelper/ResultPierSDKBase.h"
#include "platform/engine/Record.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK::PierSDKHelper {

// A record, or a list of records, read from its JSON text; null for JSON null.
template <class T>
struct ResultJsonData {
    static std::shared_ptr<T> Read(const std::string& text) {
        Engine::Json j;
        try {
            j = Engine::Json::parse(text);
        } catch (const nlohmann::json::exception& e) {
            throw Engine::RecordError(std::string("malformed JSON: ") + e.what());
        }
        if (j.is_null()) return nullptr;
        auto out = std::make_shared<T>();
        Engine::FromJson(j, *out);
        return out;
    }
};

// How a data text becomes a T, and the simple type name that the conversion's error line shows.
template <class T>
struct ResultData : ResultJsonData<T> {
    static std::string Name() { return Engine::ClassName<T>::simple; }
};

template <class T>
struct ResultData<std::vector<T>> : ResultJsonData<std::vector<T>> {
    static std::string Name() { return ResultData<T>::Name() + "[]"; }
};

template <>
struct ResultData<ObjectMap> {
    static std::string Name() { return "ObjectMap"; }
    static std::shared_ptr<ObjectMap> Read(const std::string& text) {
        auto map = ObjectValue::ParseMap(text);
        return map ? std::make_shared<ObjectMap>(std::move(*map)) : nullptr;
    }
};

template <class T>
class ResultPierSDK : public ResultPierSDKBase {
  public:
    std::shared_ptr<T> data;

    // The base's SetResult; then a failed answer gives null data and true, a successful one its
    // converted data and true. A conversion error leaves data as it was, writes one information
    // line "{0} parse json data failed:{1}, {2}" and gives false (success keeps the answer's flag).
    bool SetResult(const Pier::PierSDKResult& sdkResult) override {
        ResultPierSDKBase::SetResult(sdkResult);
        if (!success) {
            data = nullptr;
            return true;
        }
        try {
            data = ResultData<T>::Read(SrcData());
            return true;
        } catch (const std::exception& e) {
            Utils::DebugUtils::Log("{0} parse json data failed:{1}, {2}", ResultData<T>::Name(),
                                   Pier::SecretMask::Mask(SrcData()), Pier::SecretMask::Mask(e.what()));
            return false;
        }
    }
};

}  // namespace Qor::SDK::PierSDKHelper
