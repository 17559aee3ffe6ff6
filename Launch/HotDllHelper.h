#pragma once
// Calls into the hot-update game code module by type name and method name. The launch sequence
// sets it up once with the module that the code-module runtime loaded; the runtime owns the module
// and keeps it for the process, so the reference held here never dangles. Every failure of a call
// (look-up, binding, or an exception of the called method) is logged as one error line and never
// reaches the caller. Main thread only.
#include <string>

#include "platform/hotcode/CodeModule.h"

class HotDllHelper {
  public:
    static void SetUp(const HotCode::CodeModule* hotAssembly, bool isOk);

    static bool IsHotOk();
    static void IsHotOk(bool value);

    // Calls the public static method `methodName` of the type whose full name is `typeName`; it must
    // take no arguments and return nothing. Does nothing before SetUp.
    static void CallDllFunc(const std::string& typeName, const std::string& methodName);
    // Same for a static method taking one array of objects, which it may change.
    static void CallDllFunc(const std::string& typeName, const std::string& methodName,
                            HotCode::ObjectArray& param);

  private:
    static bool _isHotOk;
    static const HotCode::CodeModule* _mHotDllAssembly;
};
