#pragma once
// One game code module loaded into the process, and the lookups and calls into it by type full name
// and method name. Created only by CodeRuntime, which owns it and keeps it (and the code behind it)
// for the rest of the process; references and bound callables stay valid until exit. Lookups are
// read-only and may run on any thread; what a called method may touch is the module's business
// (the game code runs on the main thread).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/hotcode/ModuleTable.h"

namespace HotCode {

class CodeModule {
  public:
    CodeModule(const ModuleTable* table, void* handle, std::string sha256Hex);
    CodeModule(const CodeModule&) = delete;
    CodeModule& operator=(const CodeModule&) = delete;

    const std::string& name() const { return table_->moduleName; }
    // Lower-case hex SHA-256 of the module's bytes.
    const std::string& sha256() const { return sha256_; }
    const ModuleTable& table() const { return *table_; }
    // The dynamic loader's handle (for dlsym).
    void* handle() const { return handle_; }

    // The type of that full name; throws HotCodeError TypeNotFound.
    const ModuleTable::Type& GetType(const std::string& typeFullName) const;
    // The one method of that name, static or instance; throws TypeNotFound, MethodNotFound or
    // AmbiguousMatch.
    const ModuleTable::Method& GetMethod(const std::string& typeFullName,
                                         const std::string& methodName) const;

    // Binds a static method without arguments, respectively one taking an ObjectArray, as a
    // callable; throws the lookup errors or WrongShape. An exception thrown by the method while the
    // callable runs reaches its caller as HotCodeError Invocation.
    std::function<void()> BindAction(const std::string& typeFullName, const std::string& methodName) const;
    std::function<void(ObjectArray&)> BindObjectArrayAction(const std::string& typeFullName,
                                                            const std::string& methodName) const;

    // Look-up, bind and call in one step, with the errors of the steps above.
    void InvokeStatic(const std::string& typeFullName, const std::string& methodName) const;
    void InvokeStatic(const std::string& typeFullName, const std::string& methodName,
                      ObjectArray& args) const;

  private:
    const ModuleTable::Method& Bindable(const std::string& typeFullName, const std::string& methodName,
                                        MethodShape shape) const;

    const ModuleTable* table_;
    void* handle_;
    std::string sha256_;
};

}  // namespace HotCode
