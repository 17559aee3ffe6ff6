#include "platform/hotcode/HotCodeError.h"

#include <cxxabi.h>

#include <typeinfo>

#include "platform/engine/TypeName.h"
#include "platform/hotcode/StackText.h"

namespace HotCode {
namespace {

// The declared full name of the thrown type when it has one, else the compiler's name for it.
std::string ThrownTypeName(const std::type_info* type) {
    if (!type) return "unknown exception";
    return Engine::TypeNames::NameOf(*type);
}

}  // namespace

HotCodeError::HotCodeError(Kind kind, const std::string& message)
    : HotCodeError(kind, std::string("HotCode.") + KindName(kind), message, StackText::Capture(1), nullptr) {}

HotCodeError::HotCodeError(Kind kind, std::string typeName, const std::string& message, std::string stack,
                           std::exception_ptr inner)
    : std::runtime_error(message),
      kind_(kind),
      typeName_(std::move(typeName)),
      stack_(std::move(stack)),
      inner_(std::move(inner)) {}

HotCodeError HotCodeError::FromCurrentException(const std::string& frame) {
    std::exception_ptr inner = std::current_exception();
    std::string type = ThrownTypeName(abi::__cxa_current_exception_type());
    std::string message;
    try {
        throw;
    } catch (const HotCodeError& e) {
        // A module that calls into another module: keep the innermost thrower's type and text.
        type = e.typeName();
        message = e.message();
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
    }
    // The thrower's own frames are gone once the exception is caught; the called method and the
    // frames that led to the call are what is left to show.
    std::string stack = "   at " + frame;
    std::string callers = StackText::Capture(1);
    if (!callers.empty()) stack += "\n" + callers;
    return HotCodeError(Kind::Invocation, std::move(type), message, std::move(stack), std::move(inner));
}

std::string HotCodeError::FullText() const {
    std::string text = typeName_ + ": " + what();
    if (!stack_.empty()) text += "\n" + stack_;
    return text;
}

const char* HotCodeError::KindName(Kind kind) {
    switch (kind) {
        case Kind::ModuleRejected:
            return "ModuleRejected";
        case Kind::ModuleLoad:
            return "ModuleLoad";
        case Kind::TypeNotFound:
            return "TypeNotFound";
        case Kind::MethodNotFound:
            return "MethodNotFound";
        case Kind::AmbiguousMatch:
            return "AmbiguousMatch";
        case Kind::WrongShape:
            return "WrongShape";
        case Kind::Invocation:
            return "Invocation";
    }
    return "Unknown";
}

}  // namespace HotCode
