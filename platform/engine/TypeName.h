#pragma once
// Declared class and enumeration names. The system shows simple class names (a state's name, a
// singleton object's name) and enumeration type/value names (message keys); they come from these
// declarations, never from compiler type names.
//
//   QOR_CLASS_NAME(Qor::NewFsm::FsmPatchInit, "FsmPatchInit", "Qor.NewFsm.FsmPatchInit")
//   QOR_ENUM_NAMES(PatchManager::DownloadEvent, "PatchManager+DownloadEvent",
//                  {PatchManager::DownloadEvent::BeginDownloadWebFiles, "BeginDownloadWebFiles"})
#include <initializer_list>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Engine {

struct ClassNameInfo {
    std::string simple;  // "FsmPatchInit"
    std::string full;    // "Qor.NewFsm.FsmPatchInit"
};

// Process-wide registry keyed by type, filled by the declarations at static initialisation.
class TypeNames {
  public:
    static bool RegisterClass(const std::type_info& t, std::string simple, std::string full);
    // The declared name, or nullptr when the type was never declared.
    static const ClassNameInfo* Find(const std::type_info& t);
    // The declared simple name; a type that was never declared gives "<undeclared>".
    static std::string SimpleName(const std::type_info& t);
    static std::string FullName(const std::type_info& t);
    // Looks a type up by its declared full name.
    static const std::type_info* FindByFullName(const std::string& full);

    // The one way to turn a type into a name for people (log lines, error texts, stack texts): the
    // declared full name when the type has one, else the compiler's name, demangled
    // ("std::runtime_error"). Any thread.
    static std::string NameOf(const std::type_info& t);
    // As NameOf, but the declared simple name first ("FsmPatchInit").
    static std::string SimpleNameOf(const std::type_info& t);
    // A compiler (mangled) type or symbol name made readable; the text itself when it is not one.
    static std::string Demangle(const char* mangled);
};

template <class T>
struct ClassName;  // specialised by QOR_CLASS_NAME

template <class E>
struct EnumNames;  // specialised by QOR_ENUM_NAMES

template <class E>
concept DeclaredEnum = requires { EnumNames<E>::TypeName(); };

template <class T>
concept DeclaredClass = requires { ClassName<T>::simple; };

template <DeclaredEnum E>
std::string EnumValueName(E v) {
    for (auto& [value, name] : EnumNames<E>::Values())
        if (value == v) return name;
    return std::to_string(static_cast<long long>(v));
}
template <DeclaredEnum E>
std::optional<E> EnumFromName(const std::string& s) {
    for (auto& [value, name] : EnumNames<E>::Values())
        if (s == name) return value;
    return std::nullopt;
}

}  // namespace Engine

#define QOR_CLASS_NAME(Type, Simple, Full)                                  \
    template <>                                                             \
    struct Engine::ClassName<Type> {                                        \
        [[maybe_unused]] static constexpr const char* simple = Simple;      \
        [[maybe_unused]] static constexpr const char* full = Full;          \
        static inline const bool registered =                               \
            ::Engine::TypeNames::RegisterClass(typeid(Type), Simple, Full); \
    };

#define QOR_ENUM_NAMES(Type, TypeNameText, ...)                                    \
    template <>                                                                    \
    struct Engine::EnumNames<Type> {                                               \
        static const char* TypeName() {                                            \
            return TypeNameText;                                                   \
        }                                                                          \
        static const std::vector<std::pair<Type, const char*>>& Values() {         \
            static const std::vector<std::pair<Type, const char*>> v{__VA_ARGS__}; \
            return v;                                                              \
        }                                                                          \
    };
