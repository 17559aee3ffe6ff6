#pragma once
// Remote saves keyed by text. Called on the main thread; each accepted request calls its callback
// once, on the main thread (an immediate refusal of the SDK may call it before the request returns).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "libbase/ObjectMap.h"

namespace Qor::SDK {

class IRemoteDataLoaderSaver {
  public:
    // ok, and the save (null when there is none or it could not be read).
    using GetFinished = std::function<void(bool, std::shared_ptr<ObjectMap>)>;
    using SaveFinished = std::function<void(bool)>;

    virtual ~IRemoteDataLoaderSaver() = default;
    // Reads the save under the trimmed key; false (and no callback) for an empty key or no callback.
    virtual bool Load(const std::optional<std::string>& key, GetFinished onGetFinished) = 0;
    // Stores the map under the trimmed key; false (and no callback) for an empty key, null data or
    // no callback.
    virtual bool Save(const std::optional<std::string>& key, const std::optional<ObjectMap>& data,
                      SaveFinished onSaveFinished) = 0;
};

}  // namespace Qor::SDK
