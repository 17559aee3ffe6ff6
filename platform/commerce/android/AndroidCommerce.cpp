/*
 * Connects a Java helper class to the simulator core through JNI. Install binds the helper's two
 * native methods; NativeRequest then unpacks the boxed arguments, finds the handler by name, runs
 * it on the core and boxes its result. Later answers travel the other way: the core calls
 * DeliverToJava on the simulator's thread, which calls the helper's static deliver. One Holder
 * shares the options, the core and the helper between these paths under its mutex, and the core is
 * created by the first call that needs it.
 */
#include "platform/commerce/android/AndroidCommerce.h"

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/java/JavaClass.h"
#include "platform/java/JavaError.h"
#include "platform/java/JavaString.h"
#include "platform/java/ThreadEnv.h"

#ifndef LAUNCHER_PIER_UTILS_CLASS
// A build can define another class name; the guard keeps this one as the default.
#define LAUNCHER_PIER_UTILS_CLASS "com.vantor.commerce.PierUtils"
#endif

namespace Commerce {
namespace {

// The mutex covers every other field. It is not recursive, so no function here may call Core,
// Running or Shutdown while holding it.
struct Holder {
    std::mutex mutex;
    DesktopCommerce::Options options;
    std::unique_ptr<SimulatorCore> core;
    Java::JavaClass helper;
    bool installed = false;
};

Holder& TheHolder() {
    static Holder* h = new Holder();  // answers may still arrive on other threads at exit
    return *h;
}

// One argument of a Java request, as PierUtils boxed it.
using Arg = std::variant<std::monostate, std::string, int, bool, float, double, std::vector<std::string>>;

// Classes and method ids for boxing and unboxing, looked up once. The classes are global
// references: a local one ends with the native call that made it, and the method ids stay valid
// only while their class is loaded.
struct Boxes {
    jclass string, integer, boolean, floating, doubling, stringArray;
    jmethodID intValue, booleanValue, floatValue, doubleValue, booleanOf, doubleOf;
};

Boxes& TheBoxes(JNIEnv* env) {
    // The static is initialised once even when requests race. If a lookup throws, it stays
    // uninitialised and the next request tries again.
    static Boxes b = [env] {
        auto global = [env](const char* name) {
            jclass local = env->FindClass(name);
            Java::JavaError::ThrowIfPending(env);
            auto g = static_cast<jclass>(env->NewGlobalRef(local));
            env->DeleteLocalRef(local);
            return g;
        };
        Boxes x{};
        x.string = global("java/lang/String");
        x.integer = global("java/lang/Integer");
        x.boolean = global("java/lang/Boolean");
        x.floating = global("java/lang/Float");
        x.doubling = global("java/lang/Double");
        x.stringArray = global("[Ljava/lang/String;");
        x.intValue = env->GetMethodID(x.integer, "intValue", "()I");
        x.booleanValue = env->GetMethodID(x.boolean, "booleanValue", "()Z");
        x.floatValue = env->GetMethodID(x.floating, "floatValue", "()F");
        x.doubleValue = env->GetMethodID(x.doubling, "doubleValue", "()D");
        x.booleanOf = env->GetStaticMethodID(x.boolean, "valueOf", "(Z)Ljava/lang/Boolean;");
        x.doubleOf = env->GetStaticMethodID(x.doubling, "valueOf", "(D)Ljava/lang/Double;");
        Java::JavaError::ThrowIfPending(env);
        return x;
    }();
    return b;
}

// Maps a Java object to the matching alternative of Arg without converting: an Integer 3 becomes
// int 3, a Float stays a float, and a kind not listed, such as Long, throws.
Arg Unbox(JNIEnv* env, const Boxes& b, jobject o) {
    // Null keeps its own alternative, since the kind the handler wants is not known yet;
    // Request::at settles it.
    if (!o) return std::monostate{};
    if (env->IsInstanceOf(o, b.string))
        return Java::JavaString::ToNative(env, static_cast<jstring>(o)).value_or("");
    if (env->IsInstanceOf(o, b.integer)) return static_cast<int>(env->CallIntMethod(o, b.intValue));
    if (env->IsInstanceOf(o, b.boolean)) return env->CallBooleanMethod(o, b.booleanValue) == JNI_TRUE;
    if (env->IsInstanceOf(o, b.floating)) return env->CallFloatMethod(o, b.floatValue);
    if (env->IsInstanceOf(o, b.doubling)) return env->CallDoubleMethod(o, b.doubleValue);
    if (env->IsInstanceOf(o, b.stringArray)) {
        auto arr = static_cast<jobjectArray>(o);
        std::vector<std::string> v;
        jsize n = env->GetArrayLength(arr);
        v.reserve(static_cast<size_t>(n));
        for (jsize i = 0; i < n; ++i) {
            // Each element's local reference is released in its own turn, so a long array does not
            // fill the local reference table.
            Java::LocalRef<jstring> s(env, static_cast<jstring>(env->GetObjectArrayElement(arr, i)));
            // A null element becomes an empty text, which keeps the positions of the others.
            v.push_back(Java::JavaString::ToNative(env, s.get()).value_or(""));
        }
        return v;
    }
    throw std::invalid_argument("unsupported argument kind");
}

// Typed access to the arguments by zero-based position. A mismatch throws, and NativeRequest turns
// that into a Java exception, so a handler never runs on with a wrong value.
class Request {
  public:
    explicit Request(std::vector<Arg> args) : args_(std::move(args)) {}
    template <class T>
    T at(size_t i) const {
        // The message counts from 1: at(2) on two arguments reports "missing argument 3".
        if (i >= args_.size()) throw std::invalid_argument("missing argument " + std::to_string(i + 1));
        // The same rule gives 0 for a null number and false for a null flag.
        if (std::holds_alternative<std::monostate>(args_[i])) return T{};  // a null text or list
        // The kind must match exactly: at<double> refuses a boxed Float, and at<float> refuses an
        // Integer.
        if (auto* v = std::get_if<T>(&args_[i])) return *v;
        throw std::invalid_argument("argument " + std::to_string(i + 1) + " has the wrong kind");
    }
    std::string text(size_t i) const { return at<std::string>(i); }
    int number(size_t i) const { return at<int>(i); }
    bool flag(size_t i) const { return at<bool>(i); }
    std::vector<std::string> list(size_t i) const { return at<std::vector<std::string>>(i); }

  private:
    std::vector<Arg> args_;
};

// What a request answers synchronously.
using Result = std::variant<std::monostate, bool, double, std::string>;
using Handler = Result (*)(SimulatorCore&, const Request&);

// Maps each request name to a handler. The lambdas capture nothing, so they convert to plain
// function pointers, and "return {}" yields the empty alternative that Java receives as null. A
// handler's indexes follow the argument order of the Java call; changing one side alone gives a
// "wrong kind" error, or swapped values where the kinds agree.
const std::unordered_map<std::string, Handler>& Handlers() {
    using R = const Request&;
    using C = SimulatorCore&;
    static const std::unordered_map<std::string, Handler> h = {
        {"initPierSDK",
         [](C c, R r) -> Result {
             c.InitSdk(r.text(0));
             return {};
         }},
        {"getAppAttribution",
         [](C c, R r) -> Result {
             c.GetAppAttribution(r.flag(0), r.text(1));
             return {};
         }},
        {"isTestServer", [](C c, R) -> Result { return c.IsTestServer(); }},
        {"getCustomHost", [](C c, R) -> Result { return c.GetCustomHost(); }},
        {"getPierSDKConfig", [](C c, R) -> Result { return c.GetSdkConfig(); }},
        {"preLoadAd",
         [](C c, R r) -> Result {
             c.PreLoadAd(r.list(0), r.list(1), r.list(2));
             return {};
         }},
        {"adIsReady", [](C c, R r) -> Result { return c.AdIsReady(r.number(0), r.text(1)); }},
        {"playAd",
         [](C c, R r) -> Result {
             c.PlayAd(r.number(0), r.text(1), r.text(2), r.text(3));
             return {};
         }},
        {"configBannerView",
         [](C c, R r) -> Result {
             c.ConfigBannerView(r.at<float>(0));
             return {};
         }},
        {"setBannerVisibility",
         [](C c, R r) -> Result {
             c.SetBannerVisibility(r.flag(0));
             return {};
         }},
        {"removeBanner",
         [](C c, R) -> Result {
             c.RemoveBanner();
             return {};
         }},
        {"configNativeView",
         [](C c, R r) -> Result {
             c.ConfigNativeView(r.text(0), r.at<float>(1), r.number(2), r.flag(3));
             return {};
         }},
        {"removeNative",
         [](C c, R r) -> Result {
             c.RemoveNative(r.text(0));
             return {};
         }},
        {"reportAFEvent",
         [](C c, R r) -> Result {
             c.Report("afEvent", r.text(0), r.text(1));
             return {};
         }},
        {"reportAdjustEvent",
         [](C c, R r) -> Result {
             c.Report("adjustEvent", r.text(0), r.text(1));
             return {};
         }},
        {"reportAdjustRevenueEvent",
         [](C c, R r) -> Result {
             // Report takes one name and one text, so price, currency and values are packed into a
             // single JSON text. values goes in as a string, not as nested JSON.
             Engine::Json all = {{"price", r.at<double>(1)}, {"currency", r.text(2)}, {"values", r.text(3)}};
             c.Report("adjustRevenueEvent", r.text(0), all.dump());
             return {};
         }},
        {"getReportDeviceId", [](C c, R) -> Result { return c.GetReportDeviceId(); }},
        {"getDistinctId", [](C c, R) -> Result { return c.GetDistinctId(); }},
        {"reportEvent",
         [](C c, R r) -> Result {
             c.Report("event", r.text(0), r.text(1));
             return {};
         }},
        {"reportPublicProperty",
         [](C c, R r) -> Result {
             // This report and the next three carry properties without an event name, so the name
             // is empty.
             c.Report("publicProperty", "", r.text(0));
             return {};
         }},
        {"reportDynamicPublicProperty",
         [](C c, R r) -> Result {
             c.Report("dynamicPublicProperty", "", r.text(0));
             return {};
         }},
        {"reportUserProfile",
         [](C c, R r) -> Result {
             c.Report("userProfile", "", r.text(0));
             return {};
         }},
        {"reportUserProfileOnce",
         [](C c, R r) -> Result {
             c.Report("userProfileOnce", "", r.text(0));
             return {};
         }},
        {"initBilling",
         [](C c, R) -> Result {
             c.InitBilling();
             return {};
         }},
        {"queryBillingProductList",
         [](C c, R r) -> Result {
             // callId is the third argument; the second is not read.
             c.QueryBillingProductList(r.list(0), r.text(2));
             return {};
         }},
        {"launchBilling",
         [](C c, R r) -> Result { return c.LaunchBilling(r.text(0), r.number(1), r.text(2)); }},
        {"queryPurchases",
         [](C c, R r) -> Result {
             c.QueryPurchases(r.number(0), r.text(1));
             return {};
         }},
        {"cpVerifyPurchaseToken",
         [](C c, R r) -> Result {
             // callId is the fourth argument; the third is not read.
             c.VerifyPurchase(r.text(0), r.text(1), r.text(3));
             return {};
         }},
        {"queryHistoryProductId",
         [](C c, R r) -> Result {
             c.QueryHistoryPurchased(r.number(0), r.text(1));
             return {};
         }},
        {"queryUnConfirmDeliveryOrder",
         [](C c, R r) -> Result {
             c.QueryUnConfirmDeliveryOrder(r.text(0));
             return {};
         }},
        {"confirmDeliveryOrder",
         [](C c, R r) -> Result {
             c.ConfirmDeliveryOrder(r.text(0));
             return {};
         }},
        {"showApplovinMediationDebugger",
         [](C c, R) -> Result {
             c.ShowMediationDebugger();
             return {};
         }},
        {"getRestoreData",
         [](C c, R r) -> Result {
             c.GetGameData(r.text(0), r.text(1));
             return {};
         }},
        {"saveRestoreData",
         [](C c, R r) -> Result {
             c.SaveGameData(r.text(0), r.text(1), r.text(2));
             return {};
         }},
        {"addImpressionDataListener",
         [](C c, R r) -> Result {
             c.AddImpressionDataListener(r.text(0));
             return {};
         }},
        {"getLoadMaxAdEcpm", [](C c, R r) -> Result { return c.GetLoadMaxAdEcpm(r.number(0), r.text(1)); }},
        {"restartApp",
         [](C c, R) -> Result {
             c.RestartApp();
             return {};
         }},
        {"getABResult",
         [](C c, R r) -> Result {
             c.GetExperimentData(r.text(0), r.number(1), r.text(2), r.text(3), r.text(4));
             return {};
         }},
        {"onApplicationPause",
         [](C c, R r) -> Result {
             c.OnApplicationPause(r.flag(0));
             return {};
         }},
    };
    return h;
}

// A C++ failure must not unwind through the machine's frames: it becomes a Java exception that the
// Java caller (and through it the bridge's JavaCall) sees.
void ThrowToJava(JNIEnv* env, const char* what) {
    // An exception already pending is kept, as it is closer to the cause, and JNI does not allow
    // FindClass or ThrowNew while one is pending.
    if (env->ExceptionCheck()) return;
    jclass cls = env->FindClass("java/lang/IllegalStateException");
    // If the class is not found, FindClass has left its own exception pending, so Java still sees
    // a failure.
    if (cls) env->ThrowNew(cls, what);
}

// Entry point for every request from Java, on the calling thread. The name is looked up before the
// arguments are unpacked, so an unknown request fails without touching them or creating a core.
// Whatever goes wrong reaches the caller as a Java exception.
jobject JNICALL NativeRequest(JNIEnv* env, jclass, jstring method, jobjectArray args) {
    try {
        std::string name = Java::JavaString::ToNative(env, method).value_or("");
        auto it = Handlers().find(name);
        if (it == Handlers().end()) throw std::invalid_argument("the simulator has no request " + name);
        const Boxes& b = TheBoxes(env);
        std::vector<Arg> values;
        // A null array counts as no arguments; a handler that reads one then fails with "missing
        // argument 1".
        jsize n = args ? env->GetArrayLength(args) : 0;
        values.reserve(static_cast<size_t>(n));
        for (jsize i = 0; i < n; ++i) {
            Java::LocalRef<jobject> o(env, env->GetObjectArrayElement(args, i));
            values.push_back(Unbox(env, b, o.get()));
        }
        // A Java exception raised while unpacking must stop the request here, before the core acts
        // on incomplete arguments.
        Java::JavaError::ThrowIfPending(env);
        Result r = it->second(AndroidCommerce::Core(), Request(std::move(values)));
        // Each kind of result is boxed for the Object return type; a handler without a result
        // falls through to null.
        if (auto* v = std::get_if<bool>(&r))
            return env->CallStaticObjectMethod(b.boolean, b.booleanOf, *v ? JNI_TRUE : JNI_FALSE);
        if (auto* v = std::get_if<double>(&r)) return env->CallStaticObjectMethod(b.doubling, b.doubleOf, *v);
        // release gives up the wrapper's ownership. Otherwise the reference would be deleted on
        // the way out, before Java receives it.
        if (auto* v = std::get_if<std::string>(&r)) return Java::JavaString::ToJava(env, *v).release();
        return nullptr;
    } catch (const std::exception& e) {
        ThrowToJava(env, e.what());
    } catch (...) {
        ThrowToJava(env, "unknown native failure");
    }
    // Reached only after a failure; Java sees the pending exception and not this null.
    return nullptr;
}

// Passes a message from Java on to the engine's runtime. Null texts become empty ones, and a
// failure is thrown back to the Java caller.
void JNICALL NativeSendMessage(JNIEnv* env, jclass, jstring object, jstring method, jstring text) {
    try {
        Engine::Runtime::Get().PostMessage(Java::JavaString::ToNative(env, object).value_or(""),
                                           Java::JavaString::ToNative(env, method).value_or(""),
                                           Java::JavaString::ToNative(env, text).value_or(""));
    } catch (const std::exception& e) {
        ThrowToJava(env, e.what());
    }
}

// The core's sink, on the simulator's thread (attached to the machine on first use).
void DeliverToJava(std::string text) {
    // No Java caller waits on this thread, so a failure can only be logged.
    try {
        Java::JavaClass helper;
        {
            // The helper is copied under the lock and called outside it. Java code may answer with
            // a new request, and Core would then wait for this same mutex.
            std::lock_guard lock(TheHolder().mutex);
            helper = TheHolder().helper;
        }
        helper.CallStatic("deliver", std::string(DesktopCommerce::kAnswerObject),
                          std::string(DesktopCommerce::kAnswerMethod), text);
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("commerce simulator (Android): answer not delivered: ") + e.what());
    }
}

}  // namespace

const std::string& AndroidCommerce::HelperClassName() {
    // A static, so the returned reference stays valid for the whole run.
    static const std::string name = LAUNCHER_PIER_UTILS_CLASS;
    return name;
}

void AndroidCommerce::Install() {
    Holder& h = TheHolder();
    std::lock_guard lock(h.mutex);
    // Repeated calls do nothing. installed is set only after registration has succeeded, so an
    // Install that threw can be tried again.
    if (h.installed) return;
    Java::JavaClass helper = Java::JavaClass::Find(HelperClassName());
    // Names and signatures must match the helper's native declarations, and each signature its C++
    // function: "[Ljava/lang/Object;" is the jobjectArray of NativeRequest. The casts are there
    // because JNINativeMethod holds non-const pointers.
    helper.RegisterNatives({
        {const_cast<char*>("nativeRequest"),
         const_cast<char*>("(Ljava/lang/String;[Ljava/lang/Object;)Ljava/lang/Object;"),
         reinterpret_cast<void*>(&NativeRequest)},
        {const_cast<char*>("nativeSendMessage"),
         const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"),
         reinterpret_cast<void*>(&NativeSendMessage)},
    });
    h.helper = helper;
    h.installed = true;
}

// Options are read only when a core is created, so a running one is stopped first and the next
// Core call builds from the new ones.
void AndroidCommerce::Configure(DesktopCommerce::Options options) {
    // Must come before the lock, because Shutdown takes the same mutex.
    Shutdown();
    std::lock_guard lock(TheHolder().mutex);
    TheHolder().options = std::move(options);
}

// Creates the core on first use, under the lock, so racing requests share one. The reference is
// valid until Shutdown or Configure; callers must not keep it beyond that.
SimulatorCore& AndroidCommerce::Core() {
    Holder& h = TheHolder();
    std::lock_guard lock(h.mutex);
    if (!h.core) {
        h.core = std::make_unique<SimulatorCore>(DesktopCommerce::ReadConfig(h.options),
                                                 DesktopCommerce::DataFolder(h.options), &DeliverToJava,
                                                 h.options.manualTime);
    }
    return *h.core;
}

// Only looks, where Core would create one.
bool AndroidCommerce::Running() {
    std::lock_guard lock(TheHolder().mutex);
    return TheHolder().core != nullptr;
}

void AndroidCommerce::WaitIdle() {
    // The Running check avoids starting a simulator just to wait for it. The thread must go idle
    // before the flush below, since work still running can hand the helper more answers.
    if (Running()) Core().thread().WaitIdle();
    Java::JavaClass helper;
    {
        std::lock_guard lock(TheHolder().mutex);
        helper = TheHolder().helper;
    }
    // The helper is empty until Install has run, and then there is nothing to flush.
    if (helper) helper.CallStatic("flushAnswers");
}

// Does nothing without a core. Options and helper stay, so a later request starts a new core with
// the same settings.
void AndroidCommerce::Shutdown() {
    std::unique_ptr<SimulatorCore> core;
    {
        std::lock_guard lock(TheHolder().mutex);
        // Once moved out, Running reports false and a request arriving now gets a new core, even
        // while the old one is still stopping.
        core = std::move(TheHolder().core);
    }
    core.reset();  // outside the lock: its thread may be delivering an answer
}

}  // namespace Commerce
