/*
 * Finds methods by name in a module's table and wraps them as callables that trace each call and
 * convert exceptions. A bind goes through Bindable, which uses GetMethod and in turn GetType, so
 * lookup and shape errors surface while binding, and only errors of the method itself surface as
 * Invocation when the callable runs. InvokeStatic does both steps in one call.
 */
#include "platform/hotcode/CodeModule.h"

#include "platform/engine/Trace.h"
#include "platform/hotcode/HotCodeError.h"

namespace HotCode {
namespace {

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

}  // namespace

// Keeps the table pointer without copying the table, so the table must outlive this object and
// every reference handed out from it.
CodeModule::CodeModule(const ModuleTable* table, void* handle, std::string sha256Hex)
    : table_(table), handle_(handle), sha256_(std::move(sha256Hex)) {}

const ModuleTable::Type& CodeModule::GetType(const std::string& typeFullName) const {
    for (auto& type : table_->types)
        if (type.fullName == typeFullName) return type;
    throw HotCodeError(HotCodeError::Kind::TypeNotFound,
                       "type " + Quoted(typeFullName) + " not found in module " + Quoted(name()));
}

// Scans on after a match to detect a second one. Kind and shape play no part: a static and an
// instance method that share a name are ambiguous, even if only one of them could be bound.
const ModuleTable::Method& CodeModule::GetMethod(const std::string& typeFullName,
                                                 const std::string& methodName) const {
    const ModuleTable::Type& type = GetType(typeFullName);
    const ModuleTable::Method* found = nullptr;
    for (auto& method : type.methods) {
        if (method.name != methodName) continue;
        if (found)
            throw HotCodeError(
                HotCodeError::Kind::AmbiguousMatch,
                "more than one method named " + Quoted(methodName) + " in type " + Quoted(typeFullName));
        found = &method;
    }
    if (!found)
        throw HotCodeError(HotCodeError::Kind::MethodNotFound,
                           "method " + Quoted(methodName) + " not found in type " + Quoted(typeFullName));
    return *found;
}

// The shape check tells the callers which function member of the method they may read: noArgs for
// NoArgs, objectArray for ObjectArray.
const ModuleTable::Method& CodeModule::Bindable(const std::string& typeFullName,
                                                const std::string& methodName, MethodShape shape) const {
    const ModuleTable::Method& method = GetMethod(typeFullName, methodName);
    const std::string label = typeFullName + "." + methodName;
    if (method.kind != MethodKind::Static)
        throw HotCodeError(HotCodeError::Kind::WrongShape,
                           "cannot bind " + label + ": it is an instance method, a static method " +
                               ShapeName(shape) + " is needed");
    if (method.shape != shape)
        throw HotCodeError(HotCodeError::Kind::WrongShape, "cannot bind " + label + ": its shape is " +
                                                               ShapeName(method.shape) + ", " +
                                                               ShapeName(shape) + " is needed");
    return method;
}

std::function<void()> CodeModule::BindAction(const std::string& typeFullName,
                                             const std::string& methodName) const {
    auto fn = Bindable(typeFullName, methodName, MethodShape::NoArgs).noArgs;
    // Captures copies of the strings and not this, so the callable does not depend on the caller's
    // arguments or on this object. For type "Game.Main" and method "Start" the frame reads
    // "Game.Main.Start()".
    return [fn, frame = typeFullName + "." + methodName + "()", typeFullName, methodName] {
        Engine::Trace::Write("hot", {{"type", typeFullName}, {"method", methodName}});
        try {
            fn();
        } catch (...) {
            // Has to be called inside the handler, where the exception is still the current one.
            throw HotCodeError::FromCurrentException(frame);
        }
    };
}

std::function<void(ObjectArray&)> CodeModule::BindObjectArrayAction(const std::string& typeFullName,
                                                                    const std::string& methodName) const {
    auto fn = Bindable(typeFullName, methodName, MethodShape::ObjectArray).objectArray;
    return [fn, frame = typeFullName + "." + methodName + "(object[])", typeFullName,
            methodName](ObjectArray& args) {
        // Traced before the call, so a method that throws still leaves its entry and the count is
        // the one passed in. The array goes by reference, so the method's changes to it reach the
        // caller.
        Engine::Trace::Write("hot", {{"type", typeFullName}, {"method", methodName}, {"args", args.size()}});
        try {
            fn(args);
        } catch (...) {
            throw HotCodeError::FromCurrentException(frame);
        }
    };
}

// Repeats the lookup and builds a new callable each time; for frequent calls, keep the result of
// BindAction instead.
void CodeModule::InvokeStatic(const std::string& typeFullName, const std::string& methodName) const {
    BindAction(typeFullName, methodName)();
}

void CodeModule::InvokeStatic(const std::string& typeFullName, const std::string& methodName,
                              ObjectArray& args) const {
    BindObjectArrayAction(typeFullName, methodName)(args);
}

}  // namespace HotCode
