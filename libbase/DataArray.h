#pragma once
// A record member that the platform's class declares as an array (T[]) rather than a list
// (List<T>): the same elements as a std::vector, but local data files carry it the platform's way
// for arrays. In JSON its "$type" is "System.Int32[], mscorlib" (not List`1); in the binary form it
// is an array record of its own (a single primitive or string array) instead of a List`1 object.
// Either form reads into either kind of member. A plain value; any thread.
#include <utility>
#include <vector>

#include "platform/engine/Record.h"

namespace Qor::LocalData {

template <class T>
class DataArray : public std::vector<T> {
  public:
    using std::vector<T>::vector;
    DataArray() = default;
    DataArray(std::vector<T> v) : std::vector<T>(std::move(v)) {}
};

}  // namespace Qor::LocalData

// Records that hold one are read and written as plain JSON arrays outside local data files.
template <class T>
struct Engine::JsonCodec<Qor::LocalData::DataArray<T>> {
    static Json To(const Qor::LocalData::DataArray<T>& v) { return JsonCodec<std::vector<T>>::To(v); }
    static void From(const Json& j, Qor::LocalData::DataArray<T>& v) {
        JsonCodec<std::vector<T>>::From(j, v);
    }
};
