#pragma once
// The engine log: info, warning, error, assert and exception messages. Every message raises
// messageReceived (condition, stack trace, kind) and is echoed to the console and the trace.
// The global switch `enabled` silences all of it. Main thread for the event; writes from other
// threads are serialised.
#include <exception>
#include <functional>
#include <string>

#include "platform/engine/Delegate.h"

namespace Engine {

// The engine's own log-message kinds, in its numbering.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

class Log {
  public:
    static void Info(const std::string& text);
    static void Warning(const std::string& text);
    static void Error(const std::string& text);
    static void Assert(const std::string& text);
    static void Exception(const std::exception& e);
    static void Exception(std::exception_ptr e);
    // An exception caught by the engine around a callback; `where` names the callback (and goes to
    // the listeners as the stack-trace text).
    static void Exception(std::exception_ptr e, const std::string& where);
    static void Write(LogType type, const std::string& text, const std::string& stackTrace = {});

    static bool enabled();
    static void setEnabled(bool on);
    // Console echo (stderr) of every message; on by default.
    static void setEcho(bool on);
    // Where the console echo goes instead of stderr: a host with its own terminal output (a status
    // line) decides there what to show. The trace and the listeners still get every message. The
    // sink runs on the logging thread under the log's write lock, so it must not log itself; what
    // it captures must outlive it, and an empty sink (stderr again) is set before that goes away.
    using EchoSink = std::function<void(LogType, const std::string&)>;
    static void setEchoSink(EchoSink sink);

    static Event<const std::string&, const std::string&, LogType>& messageReceived();
    static const char* TypeName(LogType t);
};

// Readable "type: message" text of an exception, used for log lines and stack texts.
std::string DescribeException(std::exception_ptr e);
std::string DescribeException(const std::exception& e);

}  // namespace Engine
