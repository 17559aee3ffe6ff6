#pragma once
// The registry of record types that a "$type" member of a local data file may select. A record type
// is declared once, after its QOR_CLASS_NAME, with the name of its code module ("assembly"):
//
//   QOR_LOCAL_DATA(LaunchLocalData, "Launch")               // "$type": "LaunchLocalData, Launch"
//   QOR_LOCAL_DATA_DERIVED(BossSave, LevelSave, "Game")     // a BossSave may stand for a LevelSave
//
// Assemblies in use: "Launch" for the launcher's records (Launch/), "Qor.Base" for the framework's
// (libbase/). The registry is filled during static initialisation and only read afterwards.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "libbase/LocalDataTypeName.h"
#include "platform/engine/Record.h"

namespace Qor::LocalData {

// What the registry knows of one record type.
struct LocalDataTypeInfo {
    std::string full;
    std::string assembly;
    const std::type_info* type = nullptr;
    const std::type_info* base = nullptr;  // the declared base record, or null
    void* (*upcast)(void*) = nullptr;      // Type* to Base*
    std::shared_ptr<void> (*create)() = nullptr;
    void (*read)(const Engine::Json&, void*) = nullptr;  // fills a Type from JSON
    Engine::Json (*write)(const void*) = nullptr;        // writes a Type as JSON
};

class LocalDataTypes {
  public:
    template <class T, class Base = void>
    static bool Register(const char* assembly);

    static const LocalDataTypeInfo* Find(const std::type_info& type);
    static const LocalDataTypeInfo* Find(const std::string& full, const std::string& assembly);
    // Creates the registered type named by "$type" text as a Want: null with the reason in *why
    // when the name is unknown or the type is not a Want.
    static std::shared_ptr<void> CreateAs(const std::string& typeText, const std::type_info& want,
                                          void** wantPtr, const LocalDataTypeInfo** created,
                                          std::string* why);

  private:
    static void Add(LocalDataTypeInfo info);
};

// The members that the platform's class of a record keeps private, declared once after the record:
//
//   QOR_LOCAL_DATA_PRIVATE(LevelSave, seed, checksum)
//
// The platform's binary form names such a member, inherited by a derived record, after the class
// that declares it ("LevelSave+seed"); other members keep their plain names.
template <class T>
struct PrivateMembers {
    static bool Has(std::string_view) { return false; }
};

// Reading and writing of one record type's fields; defined in TypedJson.h.
template <class T>
void ReadRecordThunk(const Engine::Json& j, void* p);
template <class T>
Engine::Json WriteRecordThunk(const void* p);

template <class T, class Base>
bool LocalDataTypes::Register(const char* assembly) {
    LocalDataTypeInfo info;
    info.full = Engine::ClassName<T>::full;
    info.assembly = assembly;
    info.type = &typeid(T);
    if constexpr (!std::is_void_v<Base>) {
        static_assert(std::is_base_of_v<Base, T>, "QOR_LOCAL_DATA_DERIVED: the base must be a base class");
        info.base = &typeid(Base);
        info.upcast = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
    }
    info.create = []() -> std::shared_ptr<void> { return std::make_shared<T>(); };
    info.read = &ReadRecordThunk<T>;
    info.write = &WriteRecordThunk<T>;
    Add(std::move(info));
    return true;
}

}  // namespace Qor::LocalData
#define QOR_LOCAL_DATA(Type, Assembly)                                                                    \
    template <>                                                                                           \
    struct Qor::LocalData::RecordAssembly<Type> {                                                         \
        static constexpr const char* name = Assembly;                                                     \
        static inline const bool registered = ::Qor::LocalData::LocalDataTypes::Register<Type>(Assembly); \
    };

#define QOR_LOCAL_DATA_DERIVED(Type, Base, Assembly)                          \
    template <>                                                               \
    struct Qor::LocalData::RecordAssembly<Type> {                             \
        static constexpr const char* name = Assembly;                         \
        static inline const bool registered =                                 \
            ::Qor::LocalData::LocalDataTypes::Register<Type, Base>(Assembly); \
    };

#include "libbase/TypedJson.h"

#define QOR_LOCAL_DATA_PRIVATE_NAME(f) ((void)&QorSelf::f, static_cast<const char*>(#f))
#define QOR_LOCAL_DATA_PRIVATE(Type, ...)                                                  \
    template <>                                                                            \
    struct Qor::LocalData::PrivateMembers<Type> {                                          \
        static bool Has(std::string_view name) {                                           \
            using QorSelf = Type;                                                          \
            for (const char* n : {QOR_FOR_EACH(QOR_LOCAL_DATA_PRIVATE_NAME, __VA_ARGS__)}) \
                if (name == n) return true;                                                \
            return false;                                                                  \
        }                                                                                  \
    };
