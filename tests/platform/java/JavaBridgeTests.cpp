/*
 * Runs the C++ side of the Java bridge against a real Java machine, mostly through static calls on
 * one Java probe class. Class path and options are set during static initialisation, because the
 * machine starts on first use and accepts neither afterwards. The tests then follow values, nulls,
 * exceptions, local references and thread attachment across the border in both directions. For
 * calls from Java into C++, the native functions leave what they saw in globals, which the test
 * reads once the Java call has returned.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/java/JavaClass.h"
#include "platform/java/JavaError.h"
#include "platform/java/JavaObject.h"
#include "platform/java/JavaString.h"
#include "platform/java/JavaVm.h"
#include "platform/java/ThreadEnv.h"

using Java::JavaClass;
using Java::JavaError;

namespace {

// Runs before main, so no test can start the machine ahead of it. The constant exists to trigger
// that and to let a test assert that it happened.
const bool kClassPathSet = [] {
    Java::JavaVm::AddClassPath(LAUNCHER_TEST_JARS);
    // Lets the machine check our JNI use (pending exceptions, wrong types) as the tests run.
    Java::JavaVm::AddOption("-Xcheck:jni");
    return true;
}();

JavaClass Probe() {
    // Looked up on the first call, not at static initialisation, where it could run ahead of the
    // class path. C++ initialises a local static once even when several threads arrive together,
    // and tries again on the next call if Find throws.
    static JavaClass c = JavaClass::Find("com.vantor.jnitest.Probe");
    return c;
}

// Raised last in NativeNotify and read first by the test. A reader that sees 1 therefore also sees
// the plain variables below, which are written on another thread without a lock.
std::atomic<int> g_notified{0};
std::string g_notifiedText;
std::thread::id g_notifiedThread;
// Starts as true, so the expected false can only come from the callback.
bool g_notifiedAttachedHere = true;

void JNICALL NativeNotify(JNIEnv* env, jclass, jstring text) {
    // A null text is recorded as "<null>", which keeps it apart from an empty one.
    g_notifiedText = Java::JavaString::ToNative(env, text).value_or("<null>");
    g_notifiedThread = std::this_thread::get_id();
    g_notifiedAttachedHere = Java::ThreadEnv::AttachedHere();
    g_notified++;
}

void JNICALL NativeFail(JNIEnv* env, jclass) {
    // ThrowNew only marks the exception as pending. Java sees it thrown when this function
    // returns, so no further JNI work should follow here.
    env->ThrowNew(env->FindClass("java/lang/IllegalArgumentException"), "from native");
}

}  // namespace

TEST(JavaBridge, CallsStaticMethodsOfEveryArgumentKind) {
    ASSERT_TRUE(kClassPathSet);
    EXPECT_EQ(Probe().CallStatic<int32_t>("add", 2, 40), 42);
    // 1 << 40 does not fit 32 bits, so a value narrowed on the way in or out would come back
    // wrong.
    EXPECT_EQ(Probe().CallStatic<int64_t>("widen", int64_t{1} << 40), int64_t{1} << 41);
    EXPECT_FALSE(Probe().CallStatic<bool>("not", true));
    EXPECT_FLOAT_EQ(Probe().CallStatic<float>("half", 3.0f), 1.5f);
    EXPECT_DOUBLE_EQ(Probe().CallStatic<double>("twice", 1.25), 2.5);
    EXPECT_EQ(Probe().CallStatic<std::string>("join", std::vector<std::string>{"a", "b", "c"}), "a+b+c");
    EXPECT_EQ(Probe().CallStatic<std::string>("join", std::vector<std::string>{}), "");
    // An absent vector reaches Java as null, not as an empty array. The line above has the empty
    // array, which joins to "".
    EXPECT_EQ(Probe().CallStatic<std::string>("join", std::optional<std::vector<std::string>>{}), "null");
    EXPECT_EQ(Probe().CallStatic<int32_t>("length", std::optional<std::string>{}), -1);

    // Mixes all the argument kinds in one call, so a value put in the wrong place shows in the
    // text that lastCall gives back.
    Probe().CallStatic("record", std::string("x"), 32, false, 0.5f, 1920.0,
                       std::vector<std::string>{"u1", "u2"});
    EXPECT_EQ(Probe().CallStatic<std::optional<std::string>>("lastCall"), "x|32|false|0.5|1920.0|u1,u2");
}

TEST(JavaBridge, SignaturesFollowTheCppTypes) {
    // The first template type is the return type and ends up last. The others follow in order:
    // int32_t is I, bool Z, float F, double D, and a vector of strings is an array, marked by the
    // leading bracket.
    EXPECT_EQ(
        (Java::JniSignature<void, std::string, int32_t, bool, float, double, std::vector<std::string>>()),
        "(Ljava/lang/String;IZFD[Ljava/lang/String;)V");
    EXPECT_EQ((Java::JniSignature<std::optional<std::string>>()), "()Ljava/lang/String;");
    EXPECT_EQ((Java::JniSignature<bool, int32_t, std::string>()), "(ILjava/lang/String;)Z");
}

TEST(JavaBridge, TextsKeepEveryCharacter) {
    // The last text needs its length of 10 spelled out (3 + 1 + 6), as the literal would otherwise
    // end at the zero. The zero and the emoji are the characters that JNI's own modified UTF-8
    // writes differently from standard UTF-8.
    for (std::string text : {std::string(""), std::string("plain"), std::string("订单信息"),
                             std::string("emoji \xF0\x9F\x98\x80 end"), std::string("nul\0inside", 10)}) {
        EXPECT_EQ(Probe().CallStatic<std::string>("echo", text), text);
    }
    // One emoji is two UTF-16 units on the Java side.
    EXPECT_EQ(Probe().CallStatic<int32_t>("length", std::string("\xF0\x9F\x98\x80")), 2);
    // Broken UTF-8 does not break the call.
    EXPECT_EQ(Probe().CallStatic<std::string>("echo", std::string("a\xC3")), "a\xEF\xBF\xBD");
    // A character cut short is one replacement, as everywhere else (Engine::Utf8).
    EXPECT_EQ(Probe().CallStatic<std::string>("echo", std::string("a\xF0\x9F\x98"
                                                                  "b")),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(JavaBridge, NullTextsAreToldApartFromEmptyOnes) {
    EXPECT_EQ(Probe().CallStatic<std::optional<std::string>>("nullText"), std::nullopt);
    // Asking for a plain string says that null is not expected, so null is an error here. Callers
    // that allow null ask for the optional, as above.
    EXPECT_THROW(Probe().CallStatic<std::string>("nullText"), JavaError);
    EXPECT_EQ(Probe().CallStatic<std::optional<std::string>>("echo", std::string()), "");
}

TEST(JavaBridge, FailuresBecomeErrorsAndLeaveNoPendingException) {
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* javaClass;
        const char* inMessage;
    };
    // The C++ argument types make up the signature, so add with a string looks for a method that
    // does not exist and fails just like a missing name.
    const std::vector<Case> cases = {
        {"missing method", [] { Probe().CallStatic("missing"); }, "java.lang.NoSuchMethodError", "missing"},
        {"wrong signature", [] { Probe().CallStatic<int32_t>("add", std::string("1"), 2); },
         "java.lang.NoSuchMethodError", "add"},
        {"Java exception", [] { Probe().CallStatic("fail", std::string("bad state")); },
         "java.lang.IllegalStateException", "bad state"},
        {"missing class", [] { JavaClass::Find("com.vantor.jnitest.Nowhere"); },
         "java.lang.NoClassDefFoundError", "Nowhere"},
        {"missing field", [] { Probe().GetStaticObjectField("absent"); }, "java.lang.NoSuchFieldException",
         "absent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const JavaError& e) {
            EXPECT_EQ(e.javaClass(), c.javaClass);
            EXPECT_NE(std::string(e.what()).find(c.inMessage), std::string::npos) << e.what();
        }
        // Most JNI calls are not allowed while an exception is pending, so the bridge has to clear
        // it before it throws its own error.
        EXPECT_FALSE(Java::ThreadEnv::Current()->ExceptionCheck());
        // The thread goes on calling Java.
        EXPECT_EQ(Probe().CallStatic<int32_t>("add", 1, 1), 2);
    }
}

TEST(JavaBridge, ReadsClassLevelFieldsAndCallsInstanceMethods) {
    Java::JavaObject probe(Probe().GetStaticObjectField("instance"));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe.Call<std::string>("greet", std::string("you")), "probe greets you");
    // The return type is part of the signature too: greet returning a boolean does not exist.
    EXPECT_THROW(probe.Call<bool>("greet", std::string("you")), JavaError);

    // This field exists but holds null, which gives an empty object and no error. Only a call on
    // it throws, while a missing field throws when it is read.
    Java::JavaObject none(Probe().GetStaticObjectField("nothing"));
    EXPECT_FALSE(none);
    EXPECT_THROW(none.Call<std::string>("greet", std::string("x")), JavaError);
}

TEST(JavaBridge, ManyCallsOnOneNativeFrameFreeTheirReferences) {
    // Without the per-call frame, each call would leave its strings and arrays behind until the thread
    // returns to Java, which a native thread never does.
    JNIEnv* env = Java::ThreadEnv::Current();
    // ASSERT ends the loop at the first wrong answer instead of reporting thousands of them.
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(Probe().CallStatic<std::string>("join", std::vector<std::string>{"a", std::to_string(i)}),
                  "a+" + std::to_string(i));
    // A frame of 64 still fits: the table did not fill up.
    ASSERT_EQ(env->PushLocalFrame(64), 0);
    env->PopLocalFrame(nullptr);
}

TEST(JavaBridge, NativeThreadsAreAttachedOnUseAndDetachedAtTheirEnd) {
    // This call attaches the main thread itself, so later counts differ only by threads that
    // stayed attached.
    const int before = Probe().CallStatic<int32_t>("countThreads", std::string("native"));
    std::vector<std::thread> threads;
    std::atomic<int> sum{0};
    std::atomic<bool> allAttached{true};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) sum += Probe().CallStatic<int32_t>("add", t, i);
            // Asked on the worker itself, since attachment belongs to the calling thread.
            if (!Java::ThreadEnv::AttachedHere()) allAttached = false;
        });
    // join returns once a thread has fully ended, so what it does at its end, detaching included,
    // is over before the count below.
    for (auto& th : threads) th.join();
    EXPECT_TRUE(allAttached);
    // Each thread adds i from 0 to 199, which is 19900, and its own number t 200 times: 6 * 19900
    // + 200 * 15 = 122400.
    EXPECT_EQ(sum.load(), 6 * (199 * 200 / 2) + 200 * (0 + 1 + 2 + 3 + 4 + 5));
    EXPECT_EQ(Probe().CallStatic<int32_t>("countThreads", std::string("native")), before);

    std::thread early([] {
        Probe().CallStatic<int32_t>("add", 1, 2);
        Java::ThreadEnv::DetachCurrent();
        EXPECT_FALSE(Java::ThreadEnv::AttachedHere());
        EXPECT_EQ(Probe().CallStatic<int32_t>("add", 2, 2), 4);  // attaches again
    });
    early.join();
    EXPECT_EQ(Probe().CallStatic<int32_t>("countThreads", std::string("native")), before);
}

TEST(JavaBridge, NativesRunOnJavaThreadsAndTheirErrorsReachJava) {
    // Has to come before the Java methods that use these natives. The casts are there because JNI
    // declares the name and signature fields as plain char pointers.
    Probe().RegisterNatives(
        {{const_cast<char*>("nativeNotify"), const_cast<char*>("(Ljava/lang/String;)V"),
          reinterpret_cast<void*>(&NativeNotify)},
         {const_cast<char*>("nativeFail"), const_cast<char*>("()V"), reinterpret_cast<void*>(&NativeFail)}});
    Probe().CallStatic("notifyFromThread", std::string("答案 ready"));
    // Read straight after the call, so notifyFromThread has to return only when its thread has
    // made the callback.
    EXPECT_EQ(g_notified.load(), 1);
    EXPECT_EQ(g_notifiedText, "答案 ready");
    EXPECT_NE(g_notifiedThread, std::this_thread::get_id());
    EXPECT_FALSE(g_notifiedAttachedHere) << "a Java thread is the machine's own and is never detached by us";
    // NativeFail's exception is caught on the Java side, and its message comes back as an ordinary
    // result.
    EXPECT_EQ(Probe().CallStatic<std::string>("callNativeThatFails"), "from native");

    // The name is right but nativeNotify takes a string, so "()V" matches no native method and
    // registering fails.
    EXPECT_THROW(Probe().RegisterNatives({{const_cast<char*>("nativeNotify"), const_cast<char*>("()V"),
                                           reinterpret_cast<void*>(&NativeFail)}}),
                 JavaError);
}

TEST(JavaBridge, TheRunningMachineKeepsItsClassPath) {
    // Starts the machine if it is not running yet. The refusals below depend on that.
    Java::ThreadEnv::Current();
    EXPECT_TRUE(Java::JavaVm::Started());
    EXPECT_NE(Java::JavaVm::ClassPath().find("java_probe_classes.jar"), std::string::npos);
    EXPECT_THROW(Java::JavaVm::AddClassPath("/elsewhere.jar"), JavaError);
    EXPECT_THROW(Java::JavaVm::AddOption("-Xmx1g"), JavaError);
}

// Each test runs in a process of its own (ctest), so this one can start its machine wrongly.
TEST(JavaBridgeStart, AMachineThatCannotStartIsAnErrorEveryTime) {
    Java::JavaVm::AddOption("-Xno-such-option");
    EXPECT_THROW(Java::ThreadEnv::Current(), JavaError);
    // Asks a second time by another way in: after the failed start this has to throw again, not
    // hand out a machine that never came up.
    EXPECT_THROW(Java::JavaVm::Get(), JavaError);
    EXPECT_FALSE(Java::JavaVm::Started());
}
