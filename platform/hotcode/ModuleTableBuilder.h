#pragma once
// The macros with which a game code module declares its table of types and methods, and the builder
// behind them. Write the declarations once, in one source file of the module:
//
//   #include "platform/hotcode/ModuleTableBuilder.h"
//
//   HOTCODE_MODULE_BEGIN("DemoGame")
//       HOTCODE_TYPE("GameApp")
//           HOTCODE_METHOD("Start", &GameApp::Start)          // static void Start()
//       HOTCODE_TYPE("Vantor2.HotFix.GameAppCalls")
//           HOTCODE_METHOD("SDK_OnSDKInitEnd", &Vantor2::HotFix::GameAppCalls::SDK_OnSDKInitEnd)
//           HOTCODE_METHOD("Post", &Vantor2::HotFix::GameAppCalls::Post)  // static void Post(ObjectArray&)
//           HOTCODE_METHOD("Tick", &Vantor2::HotFix::GameAppCalls::Tick)  // a member function
//   HOTCODE_MODULE_END()
//
// - HOTCODE_MODULE_BEGIN(name) opens the table; name is the module's name as the runtime reports it.
// - HOTCODE_TYPE(fullName) starts a type; fullName is the dotted full name callers look it up by
//   (a type outside any namespace has its simple name as full name). Each full name once per module.
// - HOTCODE_METHOD(name, pointer) lists a method of the current type. Whether it is static or an
//   instance method, and its shape, follow from the pointer's type: a function pointer (a free
//   function or a static member function) is static, a member function pointer is an instance
//   method; `void ()` and `void (HotCode::ObjectArray&)` are the callable shapes, anything else is
//   listed with shape Other. An overloaded function needs a cast to pick one overload; listing two
//   methods under one name makes every lookup of that name ambiguous, as the runtime reports.
// - HOTCODE_MODULE_END() closes the table.
//
// The macros define the module's exported function `hotcode_module_table` (extern "C", default
// visibility), which builds the table on its first call and returns the same table ever after.
#include <type_traits>

#include "platform/hotcode/ModuleTable.h"

namespace HotCode {

namespace detail {

template <class Fn>
struct FunctionShapeOf {
    static constexpr MethodShape value = MethodShape::Other;
};
template <>
struct FunctionShapeOf<void()> {
    static constexpr MethodShape value = MethodShape::NoArgs;
};
template <>
struct FunctionShapeOf<void() noexcept> {
    static constexpr MethodShape value = MethodShape::NoArgs;
};
template <>
struct FunctionShapeOf<void(ObjectArray&)> {
    static constexpr MethodShape value = MethodShape::ObjectArray;
};
template <>
struct FunctionShapeOf<void(ObjectArray&) noexcept> {
    static constexpr MethodShape value = MethodShape::ObjectArray;
};

// The function type of a member function pointer, qualifiers dropped.
template <class F>
struct MemberFunctionOf;
template <class C, class R, class... A>
struct MemberFunctionOf<R (C::*)(A...)> {
    using type = R(A...);
};
template <class C, class R, class... A>
struct MemberFunctionOf<R (C::*)(A...) const> {
    using type = R(A...);
};
template <class C, class R, class... A>
struct MemberFunctionOf<R (C::*)(A...) noexcept> {
    using type = R(A...);
};
template <class C, class R, class... A>
struct MemberFunctionOf<R (C::*)(A...) const noexcept> {
    using type = R(A...);
};

}  // namespace detail

// Collects the declarations of one module. Never throws past construction of the table: a malformed
// declaration is recorded in declarationError, and the runtime refuses the table.
class ModuleTableBuilder {
  public:
    explicit ModuleTableBuilder(const char* moduleName) { table_.moduleName = moduleName ? moduleName : ""; }

    ModuleTableBuilder& Type(const char* fullName) {
        table_.types.push_back(ModuleTable::Type{fullName ? fullName : "", {}});
        return *this;
    }

    template <class F>
    ModuleTableBuilder& Method(const char* name, F pointer) {
        static_assert(std::is_member_function_pointer_v<F> ||
                          (std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>),
                      "HOTCODE_METHOD takes a function pointer or a member function pointer");
        ModuleTable::Method m;
        m.name = name ? name : "";
        if constexpr (std::is_member_function_pointer_v<F>) {
            m.kind = MethodKind::Instance;
            m.shape = detail::FunctionShapeOf<typename detail::MemberFunctionOf<F>::type>::value;
        } else {
            m.kind = MethodKind::Static;
            m.shape = detail::FunctionShapeOf<std::remove_pointer_t<F>>::value;
            if constexpr (detail::FunctionShapeOf<std::remove_pointer_t<F>>::value == MethodShape::NoArgs)
                m.noArgs = pointer;
            else if constexpr (detail::FunctionShapeOf<std::remove_pointer_t<F>>::value ==
                               MethodShape::ObjectArray)
                m.objectArray = pointer;
        }
        if (table_.types.empty()) {
            if (table_.declarationError.empty())
                table_.declarationError = "method \"" + m.name + "\" is declared before any type";
            return *this;
        }
        table_.types.back().methods.push_back(std::move(m));
        return *this;
    }

    ModuleTable Build() { return std::move(table_); }

  private:
    ModuleTable table_;
};

}  // namespace HotCode

#define HOTCODE_MODULE_BEGIN(ModuleName)                                                                     \
    extern "C" __attribute__((visibility("default"))) const ::HotCode::ModuleTable* hotcode_module_table() { \
        static const ::HotCode::ModuleTable hotcodeTable = ::HotCode::ModuleTableBuilder(ModuleName)
#define HOTCODE_TYPE(FullName) .Type(FullName)
#define HOTCODE_METHOD(Name, Pointer) .Method(Name, Pointer)
#define HOTCODE_MODULE_END() \
    .Build();                \
    return &hotcodeTable;    \
    }
