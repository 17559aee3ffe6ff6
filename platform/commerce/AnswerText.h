#pragma once
// The answer texts of the native contract: "callId|code|data|message" for results and
// "adKey|eventName" for ad events. No field may hold '|': in the data it is written as the JSON
// escape \u007c (the same text once parsed), in the message it becomes '/'. Stateless; any thread.
#include <string>

#include "platform/engine/Record.h"

namespace Commerce {

class AnswerText {
  public:
    static constexpr int kSuccess = 1;
    static constexpr int kFailure = 0;
    static std::string Result(const std::string& callId, int code, const Engine::Json& data,
                              const std::string& msg);
    static std::string AdEvent(const std::string& adKey, const char* eventName);
};

}  // namespace Commerce
