#pragma once
// The one error type of the code-module runtime. Its kind tells the failures apart: a module refused
// before it was mapped, a module the loader or the table check rejected, the three lookup failures,
// a method of the wrong kind or shape, and an exception thrown by the called method itself. Every
// error carries a stack text taken where it arose; FullText gives type, message and stack together.
// A plain value: copy it freely, on any thread.
#include <exception>
#include <stdexcept>
#include <string>

namespace HotCode {

class HotCodeError : public std::runtime_error {
  public:
    enum class Kind {
        ModuleRejected,  // the bytes do not match the expected SHA-256 (or no valid digest given)
        ModuleLoad,      // the dynamic loader or the module table check refused the module
        TypeNotFound,
        MethodNotFound,
        AmbiguousMatch,  // more than one method of that name
        WrongShape,      // an instance method, or a static method of another shape
        Invocation,      // the called method threw; inner() holds what it threw
    };

    HotCodeError(Kind kind, const std::string& message);

    // Wraps the exception being handled (call inside a catch block) that the method `frame`
    // ("GameApp.Start") threw.
    static HotCodeError FromCurrentException(const std::string& frame);

    Kind kind() const { return kind_; }
    // "HotCode.TypeNotFound", ...; for Invocation the type of the thrown exception ("std::runtime_error",
    // or its declared full name).
    const std::string& typeName() const { return typeName_; }
    std::string message() const { return what(); }
    const std::string& stackText() const { return stack_; }
    // "<type>: <message>" followed by the stack text on the next lines.
    std::string FullText() const;
    // The exception the called method threw (Invocation only; null otherwise).
    const std::exception_ptr& inner() const { return inner_; }

    static const char* KindName(Kind kind);

  private:
    HotCodeError(Kind kind, std::string typeName, const std::string& message, std::string stack,
                 std::exception_ptr inner);

    Kind kind_;
    std::string typeName_;
    std::string stack_;
    std::exception_ptr inner_;
};

}  // namespace HotCode
