#pragma once
// JSON of local data files with type information: every record object carries "$type" as its
// first member ("LaunchLocalData, Launch"), every list is {"$type": ..., "$values": [...]}, every
// map is an object with "$type" first; fields follow in declaration order (QOR_FIELDS). Reading
// takes the same text with or without "$type" members; a "$type" may only select a registered
// record type that is the declared one or, for a record held by std::shared_ptr and for the file's
// top-level record, derives from it. Errors are Engine::RecordError. Stateless; any thread.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "libbase/FloatNarrowing.h"
#include "libbase/LocalDataTypeName.h"
#include "libbase/LocalDataTypes.h"
#include "platform/engine/Record.h"
#include "platform/engine/TypeName.h"

namespace Qor::LocalData {

class TypedJson {
  public:
    // A value as JSON with type information.
    template <class T>
    static Engine::Json Write(const T& v);
    // Reads a value; members absent from the JSON keep their current values.
    template <class T>
    static void Read(const Engine::Json& j, T& v);

    // A record of the dynamic type named by j's "$type" (when present; T itself otherwise), or null
    // for JSON null.
    template <LocalRecord T>
    static std::shared_ptr<T> ReadRecord(const Engine::Json& j);

    // {"$type": name of exactly T, fields...}; the fields of j into v (no "$type" check).
    template <LocalRecord T>
    static Engine::Json WriteFields(const T& v);
    template <LocalRecord T>
    static void ReadFields(const Engine::Json& j, T& v);

    // Two blanks per level, one member per line, UTF-8 as it stands, and the escapes of the game's
    // other builds (also for U+0085, U+2028 and U+2029). Throws Engine::RecordError for invalid UTF-8.
    static std::string Dump(const Engine::Json& j);
    // A float as the shortest decimal that reads back as the same float ("0.1", not 0.100000001...).
    // NaN and the infinities, which JSON has no number for, are the texts "NaN", "Infinity" and
    // "-Infinity", as the platform's JSON writer writes them (for doubles too).
    static Engine::Json FloatValue(float f);
    static Engine::Json DoubleValue(double d);
    // The value of "NaN", "Infinity" or "-Infinity"; throws Engine::RecordError for any other text.
    static double NonFiniteValue(const Engine::Json& text);
    // Throws the error that a null stands where a number, boolean or enumeration value is declared
    // (the platform refuses it too; reading it as 0 would lose the stored value without a word).
    [[noreturn]] static void RefuseNull();
    // The "$type" text of j, or null when j is no object or has none (throws when it is no text).
    static const std::string* TypeOf(const Engine::Json& j);
    // Throws unless typeText names exactly the record type (full, assembly).
    static void CheckExactType(const std::string& typeText, const std::string& full,
                               const std::string& assembly);
    // Throws the error that a "$type" cannot be read as the declared type.
    [[noreturn]] static void Refuse(const std::string& why);
};

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsVector<DataArray<T>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T>
struct IsStringMap<std::map<std::string, T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {};
}  // namespace detail

template <class T>
Engine::Json TypedJson::Write(const T& v) {
    if constexpr (std::is_same_v<T, float>) {
        return FloatValue(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        return DoubleValue(v);
    } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string> || std::is_enum_v<T>) {
        return Engine::ToJson(v);
    } else if constexpr (detail::IsOptional<T>::value) {
        return v ? Write(*v) : Engine::Json(nullptr);
    } else if constexpr (detail::IsShared<T>::value) {
        return v ? Write(*v) : Engine::Json(nullptr);
    } else if constexpr (detail::IsVector<T>::value) {
        Engine::Json values = Engine::Json::array();
        for (const auto& e : v) values.push_back(Write(static_cast<const typename T::value_type&>(e)));
        Engine::Json o = Engine::Json::object();
        o["$type"] = DataTypeName<T>::Qualified();
        o["$values"] = std::move(values);
        return o;
    } else if constexpr (detail::IsStringMap<T>::value) {
        Engine::Json o = Engine::Json::object();
        o["$type"] = DataTypeName<T>::Qualified();
        for (const auto& [k, e] : v) o[k] = Write(e);
        return o;
    } else if constexpr (LocalRecord<T>) {
        if constexpr (std::is_polymorphic_v<T>) {
            if (typeid(v) != typeid(T)) {
                const LocalDataTypeInfo* info = LocalDataTypes::Find(typeid(v));
                if (!info)
                    throw Engine::RecordError("record type without QOR_LOCAL_DATA declaration: " +
                                              Engine::TypeNames::NameOf(typeid(v)));
                return info->write(dynamic_cast<const void*>(&v));
            }
        }
        return WriteFields(v);
    } else {
        static_assert(
            sizeof(T) == 0,
            "local data files hold numbers, bool, std::string, enumerations, std::optional, std::vector, "
            "std::map<std::string, T>, std::shared_ptr and records declared with QOR_LOCAL_DATA");
    }
}

template <class T>
void TypedJson::Read(const Engine::Json& j, T& v) {
    if constexpr (std::is_floating_point_v<T>) {
        if (j.is_string()) {
            v = static_cast<T>(NonFiniteValue(j));
            return;
        }
        if (j.is_null()) RefuseNull();
        double d = 0;
        Engine::FromJson(j, d);
        if constexpr (std::is_same_v<T, float>)
            v = NarrowToFloat(d);
        else
            v = static_cast<T>(d);
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        if (j.is_null()) RefuseNull();
        Engine::FromJson(j, v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        Engine::FromJson(j, v);
    } else if constexpr (detail::IsOptional<T>::value) {
        if (j.is_null()) {
            v.reset();
            return;
        }
        typename T::value_type inner{};
        Read(j, inner);
        v = std::move(inner);
    } else if constexpr (detail::IsShared<T>::value) {
        using E = typename T::element_type;
        if constexpr (LocalRecord<E>) {
            v = ReadRecord<E>(j);
        } else {
            if (j.is_null()) {
                v.reset();
                return;
            }
            auto p = std::make_shared<E>();
            Read(j, *p);
            v = std::move(p);
        }
    } else if constexpr (detail::IsVector<T>::value) {
        v.clear();
        if (j.is_null()) return;
        const Engine::Json* values = &j;
        if (j.is_object()) {
            auto it = j.find("$values");
            if (it == j.end())
                throw Engine::RecordError("expected an array or a \"$values\" list, found an object");
            values = &*it;
        }
        if (!values->is_array())
            throw Engine::RecordError(std::string("expected an array, found ") + values->type_name());
        v.reserve(values->size());
        for (const auto& e : *values) {
            typename T::value_type item{};
            Read(e, item);
            v.push_back(std::move(item));
        }
    } else if constexpr (detail::IsStringMap<T>::value) {
        v.clear();
        if (j.is_null()) return;
        if (!j.is_object())
            throw Engine::RecordError(std::string("expected an object, found ") + j.type_name());
        for (const auto& [k, e] : j.items()) {
            if (k == "$type") continue;
            typename T::mapped_type item{};
            Read(e, item);
            v.emplace(k, std::move(item));
        }
    } else if constexpr (LocalRecord<T>) {
        if (j.is_null()) return;
        if (!j.is_object())
            throw Engine::RecordError(std::string("expected an object, found ") + j.type_name());
        if (const std::string* t = TypeOf(j))
            CheckExactType(*t, DataTypeName<T>::Full(), DataTypeName<T>::Assembly());
        ReadFields(j, v);
    } else {
        static_assert(sizeof(T) == 0, "no local data reading for this type");
    }
}

template <LocalRecord T>
std::shared_ptr<T> TypedJson::ReadRecord(const Engine::Json& j) {
    if (j.is_null()) return nullptr;
    if (!j.is_object()) throw Engine::RecordError(std::string("expected an object, found ") + j.type_name());
    const std::string* t = TypeOf(j);
    if (t) {
        QualifiedTypeName name = QualifiedTypeName::Parse(*t);
        bool self = name.full == DataTypeName<T>::Full() &&
                    (name.assembly.empty() || name.assembly == DataTypeName<T>::Assembly());
        if (!self) {
            void* asT = nullptr;
            const LocalDataTypeInfo* created = nullptr;
            std::string why;
            std::shared_ptr<void> obj = LocalDataTypes::CreateAs(*t, typeid(T), &asT, &created, &why);
            if (!obj) Refuse(why + " (declared " + DataTypeName<T>::Qualified() + ")");
            created->read(j, obj.get());
            return std::shared_ptr<T>(obj, static_cast<T*>(asT));
        }
    }
    auto v = std::make_shared<T>();
    ReadFields(j, *v);
    return v;
}

template <LocalRecord T>
Engine::Json TypedJson::WriteFields(const T& v) {
    Engine::Json o = Engine::Json::object();
    o["$type"] = DataTypeName<T>::Qualified();
    Engine::ForEachField(v, [&](const char* name, const auto& m) { o[name] = Write(m); });
    return o;
}

template <LocalRecord T>
void TypedJson::ReadFields(const Engine::Json& j, T& v) {
    if (!j.is_object()) throw Engine::RecordError(std::string("expected an object, found ") + j.type_name());
    Engine::ForEachField(v, [&](const char* name, auto& m) {
        auto it = j.find(name);
        if (it == j.end()) return;
        try {
            Read(*it, m);
        } catch (const Engine::RecordError& e) {
            throw Engine::RecordError(std::string(name) + ": " + e.what());
        }
    });
}

template <class T>
void ReadRecordThunk(const Engine::Json& j, void* p) {
    TypedJson::ReadFields(j, *static_cast<T*>(p));
}

template <class T>
Engine::Json WriteRecordThunk(const void* p) {
    return TypedJson::WriteFields(*static_cast<const T*>(p));
}

}  // namespace Qor::LocalData
