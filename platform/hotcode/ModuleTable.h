#pragma once
// The table through which a game code module tells the runtime which types and methods it offers.
// A module builds it once, on the first call of its exported function (see ModuleTableBuilder.h for
// the macros that write that function); the table lives in the module's memory and stays valid for
// the process, because the runtime never unloads a module. Read-only after construction, so any
// thread may read it.
//
// The table crosses the module boundary as C++ objects: a module must be built with the same
// compiler and standard library as the launcher (launcher_add_game_module in cmake/GameModule.cmake
// sees to that). kAbiVersion changes whenever this layout changes, and the runtime refuses a module
// built against another layout.
#include <any>
#include <cstdint>
#include <string>
#include <vector>

namespace HotCode {

// The "array of objects" that a method of the second shape receives. The callee may change it, and
// the caller sees the changes, as with an array passed by reference.
using ObjectArray = std::vector<std::any>;

enum class MethodKind : std::uint8_t { Static, Instance };

// What a method takes and returns. Only static methods of the first two shapes can be called.
enum class MethodShape : std::uint8_t {
    NoArgs,       // void ()
    ObjectArray,  // void (ObjectArray&)
    Other,        // anything else: listed, so that a lookup finds it, but never callable
};

// Name of the symbol (an extern "C" function returning const ModuleTable*) every module exports.
inline constexpr const char* kModuleTableSymbol = "hotcode_module_table";
inline constexpr std::uint32_t kAbiVersion = 1;

struct ModuleTable {
    struct Method {
        std::string name;
        MethodKind kind = MethodKind::Static;
        MethodShape shape = MethodShape::Other;
        // Set for a static method of shape NoArgs, respectively ObjectArray; null otherwise.
        void (*noArgs)() = nullptr;
        void (*objectArray)(ObjectArray&) = nullptr;
    };
    struct Type {
        std::string fullName;  // "GameApp", "Vantor2.HotFix.GameAppCalls"
        std::vector<Method> methods;
    };

    std::uint32_t abiVersion = kAbiVersion;
    std::string moduleName;
    std::vector<Type> types;
    // Set by the builder when the declarations are malformed (a method before any type); the
    // runtime refuses such a table with this text.
    std::string declarationError;
};

using ModuleTableFunction = const ModuleTable* (*)();

inline const char* ShapeName(MethodShape shape) {
    switch (shape) {
        case MethodShape::NoArgs:
            return "()";
        case MethodShape::ObjectArray:
            return "(object[])";
        case MethodShape::Other:
            break;
    }
    return "(other)";
}

}  // namespace HotCode
