/*
 * Keeps one module pointer and one flag for the whole process and runs static methods of that
 * module by name. SetUp has to come first, because both CallDllFunc overloads return silently
 * while the pointer is null. The flag is only stored and returned: the calls do not consult it.
 */
#include "Launch/HotDllHelper.h"

#include "libbase/DebugUtils.h"
#include "platform/hotcode/HotCodeError.h"

using Qor::Utils::DebugUtils;

bool HotDllHelper::_isHotOk = false;
const HotCode::CodeModule* HotDllHelper::_mHotDllAssembly = nullptr;

namespace {

// The full text of the error being handled: type, message and stack.
std::string CurrentErrorText() {
    // Rethrows the current exception to sort it by type, so this may be called only while one is
    // being handled, as in the catch blocks below; elsewhere the bare throw would end in
    // std::terminate.
    try {
        throw;
    } catch (const HotCode::HotCodeError& e) {
        return e.FullText();
    } catch (...) {
        return HotCode::HotCodeError::FromCurrentException("HotDllHelper.CallDllFunc").FullText();
    }
}

}  // namespace

void HotDllHelper::SetUp(const HotCode::CodeModule* hotAssembly, bool isOk) {
    _mHotDllAssembly = hotAssembly;
    _isHotOk = isOk;
}

bool HotDllHelper::IsHotOk() {
    return _isHotOk;
}
void HotDllHelper::IsHotOk(bool value) {
    _isHotOk = value;
}

void HotDllHelper::CallDllFunc(const std::string& typeName, const std::string& methodName) {
    if (!_mHotDllAssembly) return;
    try {
        _mHotDllAssembly->BindAction(typeName, methodName)();
    } catch (...) {
        DebugUtils::LogError("HotDllHelper.CallDllFunc err: typeName={0}, methodName={1}, err={2}", typeName,
                             methodName, CurrentErrorText());
    }
}

void HotDllHelper::CallDllFunc(const std::string& typeName, const std::string& methodName,
                               HotCode::ObjectArray& param) {
    if (!_mHotDllAssembly) return;
    try {
        _mHotDllAssembly->BindObjectArrayAction(typeName, methodName)(param);
    } catch (...) {
        DebugUtils::LogError("HotDllHelper.CallDllFunc1 err: typeName={0}, methodName={1}, err={2}", typeName,
                             methodName, CurrentErrorText());
    }
}
