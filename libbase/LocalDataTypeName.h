#pragma once
// The platform-style type names that local data files carry in "$type" members. Numbers, texts and
// lists are named as the platform library "mscorlib" names them ("System.Int32",
// "System.Collections.Generic.List`1[[System.String, mscorlib]]", "System.String[]"); records by their
// QOR_CLASS_NAME full name and the assembly given to QOR_LOCAL_DATA (see LocalDataTypes.h). Stateless.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "libbase/DataArray.h"
#include "platform/engine/Record.h"
#include "platform/engine/TypeName.h"

namespace Qor::LocalData {

// Specialised by QOR_LOCAL_DATA for each record type that local data files hold.
template <class T>
struct RecordAssembly;

template <class T>
concept LocalRecord = Engine::Record<T> && Engine::DeclaredClass<T> && requires { RecordAssembly<T>::name; };

// The platform-style type name of a C++ type: Full() and Assembly(); Qualified() = "Full, Assembly".
template <class T, class = void>
struct DataTypeName {
    static_assert(
        sizeof(T) == 0,
        "this type has no local data type name: use numbers, bool, std::string, std::optional, "
        "std::vector, std::map<std::string, T>, std::shared_ptr or records declared with QOR_LOCAL_DATA");
};

namespace detail {
struct SystemName {
    static std::string Assembly() { return "mscorlib"; }
};
}  // namespace detail

#define QOR_LOCAL_DATA_SYSTEM_NAME(Cpp, Name)       \
    template <>                                     \
    struct DataTypeName<Cpp> : detail::SystemName { \
        static std::string Full() {                 \
            return Name;                            \
        }                                           \
        static std::string Qualified() {            \
            return Full() + ", mscorlib";           \
        }                                           \
    };
QOR_LOCAL_DATA_SYSTEM_NAME(bool, "System.Boolean")
QOR_LOCAL_DATA_SYSTEM_NAME(std::int8_t, "System.SByte")
QOR_LOCAL_DATA_SYSTEM_NAME(std::uint8_t, "System.Byte")
QOR_LOCAL_DATA_SYSTEM_NAME(std::int16_t, "System.Int16")
QOR_LOCAL_DATA_SYSTEM_NAME(std::uint16_t, "System.UInt16")
QOR_LOCAL_DATA_SYSTEM_NAME(std::int32_t, "System.Int32")
QOR_LOCAL_DATA_SYSTEM_NAME(std::uint32_t, "System.UInt32")
QOR_LOCAL_DATA_SYSTEM_NAME(long, "System.Int64")
QOR_LOCAL_DATA_SYSTEM_NAME(long long, "System.Int64")
QOR_LOCAL_DATA_SYSTEM_NAME(unsigned long, "System.UInt64")
QOR_LOCAL_DATA_SYSTEM_NAME(unsigned long long, "System.UInt64")
QOR_LOCAL_DATA_SYSTEM_NAME(float, "System.Single")
QOR_LOCAL_DATA_SYSTEM_NAME(double, "System.Double")
QOR_LOCAL_DATA_SYSTEM_NAME(std::string, "System.String")
#undef QOR_LOCAL_DATA_SYSTEM_NAME

template <class T>
struct DataTypeName<std::vector<T>> : detail::SystemName {
    static std::string Full() {
        return "System.Collections.Generic.List`1[[" + DataTypeName<T>::Qualified() + "]]";
    }
    static std::string Qualified() { return Full() + ", mscorlib"; }
};

// An array is its element's name with "[]" in the element's assembly ("Game.Item[], Game").
template <class T>
struct DataTypeName<DataArray<T>> {
    static std::string Full() { return DataTypeName<T>::Full() + "[]"; }
    static std::string Assembly() { return DataTypeName<T>::Assembly(); }
    static std::string Qualified() { return Full() + ", " + Assembly(); }
};

template <class T>
struct DataTypeName<std::map<std::string, T>> : detail::SystemName {
    static std::string Full() {
        return "System.Collections.Generic.Dictionary`2[[System.String, mscorlib],[" +
               DataTypeName<T>::Qualified() + "]]";
    }
    static std::string Qualified() { return Full() + ", mscorlib"; }
};

// A nullable number is System.Nullable`1; a nullable text or record is the text or record itself.
template <class T>
struct DataTypeName<std::optional<T>> {
    static std::string Full() {
        if constexpr (std::is_arithmetic_v<T>)
            return "System.Nullable`1[[" + DataTypeName<T>::Qualified() + "]]";
        else
            return DataTypeName<T>::Full();
    }
    static std::string Assembly() {
        if constexpr (std::is_arithmetic_v<T>)
            return "mscorlib";
        else
            return DataTypeName<T>::Assembly();
    }
    static std::string Qualified() { return Full() + ", " + Assembly(); }
};

template <class T>
struct DataTypeName<std::shared_ptr<T>> : DataTypeName<T> {};

template <class T>
struct DataTypeName<T, std::enable_if_t<LocalRecord<T>>> {
    static std::string Full() { return Engine::ClassName<T>::full; }
    static std::string Assembly() { return RecordAssembly<T>::name; }
    static std::string Qualified() { return Full() + ", " + Assembly(); }
};

// A "$type" text split into the type's full name and its assembly's simple name
// ("A.B, Asm, Version=1.0.0.0" gives "A.B" and "Asm"); the assembly is empty when none is given.
struct QualifiedTypeName {
    std::string full;
    std::string assembly;
    static QualifiedTypeName Parse(const std::string& text);
};

}  // namespace Qor::LocalData
