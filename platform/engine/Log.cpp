/*
 * Sends each message through Write, which passes it in turn to the console echo, the trace and, on
 * the main thread, the messageReceived listeners. The named helpers only choose the kind and, for
 * exceptions, turn the object into text. The switches are atomics read without a lock, while one
 * mutex guards the sink and keeps console lines from mixing.
 */
#include "platform/engine/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <typeinfo>

#include "platform/engine/MainThread.h"
#include "platform/engine/Trace.h"
#include "platform/engine/TypeName.h"

namespace Engine {
namespace {
std::atomic<bool> gEnabled{true};
std::atomic<bool> gEcho{true};
std::mutex gWriteMutex;
Log::EchoSink gEchoSink;  // guarded by gWriteMutex
Event<const std::string&, const std::string&, LogType>& Ev() {
    static auto* e = new Event<const std::string&, const std::string&, LogType>();
    return *e;
}
}  // namespace

const char* Log::TypeName(LogType t) {
    switch (t) {
        case LogType::Error:
            return "Error";
        case LogType::Assert:
            return "Assert";
        case LogType::Warning:
            return "Warning";
        case LogType::Log:
            return "Log";
        case LogType::Exception:
            return "Exception";
    }
    return "Log";
}

void Log::Write(LogType type, const std::string& text, const std::string& stackTrace) {
    if (!gEnabled) return;
    {
        // The lock ends with this block, before the listeners run: the mutex is not recursive, so
        // a listener that logs would otherwise block on its own thread.
        std::lock_guard lock(gWriteMutex);
        if (gEcho && gEchoSink) {
            gEchoSink(type, text);
        } else if (gEcho) {
            std::fprintf(stderr, "[%s] %s\n", TypeName(type), text.c_str());
            std::fflush(stderr);
        }
    }
    Trace::Write("log", {{"level", TypeName(type)}, {"text", text}});
    // Listeners are main-thread code; a message from another thread is only printed and traced.
    if (!MainThread::IsMainThread()) return;
    // A listener that throws is reported on the console only: logging it would call it again.
    Ev().InvokeGuarded(
        [](std::exception_ptr e) {
            std::lock_guard lock(gWriteMutex);
            std::fprintf(stderr, "[Exception] in a log listener: %s\n", DescribeException(e).c_str());
        },
        text, stackTrace, type);
}

void Log::Info(const std::string& text) {
    Write(LogType::Log, text);
}
void Log::Warning(const std::string& text) {
    Write(LogType::Warning, text);
}
void Log::Error(const std::string& text) {
    Write(LogType::Error, text);
}
void Log::Assert(const std::string& text) {
    Write(LogType::Assert, text);
}
void Log::Exception(const std::exception& e) {
    Write(LogType::Exception, DescribeException(e));
}
void Log::Exception(std::exception_ptr e) {
    Write(LogType::Exception, DescribeException(e));
}
void Log::Exception(std::exception_ptr e, const std::string& where) {
    // The place goes in as the stack trace, which Write hands to the listeners but leaves out of
    // the echo and the trace.
    Write(LogType::Exception, DescribeException(e), where);
}

bool Log::enabled() {
    return gEnabled;
}
void Log::setEnabled(bool on) {
    gEnabled = on;
}
void Log::setEcho(bool on) {
    gEcho = on;
}
void Log::setEchoSink(EchoSink sink) {
    // Taking the write lock waits for a sink call under way on another thread, so the old sink is
    // no longer running once this returns.
    std::lock_guard lock(gWriteMutex);
    gEchoSink = std::move(sink);
}

Event<const std::string&, const std::string&, LogType>& Log::messageReceived() {
    return Ev();
}

std::string DescribeException(const std::exception& e) {
    // typeid on a reference to a polymorphic class gives the dynamic type, so the name is that of
    // the object actually thrown.
    return TypeNames::NameOf(typeid(e)) + ": " + e.what();
}

std::string DescribeException(std::exception_ptr e) {
    // Rethrowing a null pointer is undefined, so that case is answered first.
    if (!e) return "unknown exception";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return DescribeException(x);
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace Engine
