/*
 * Joins the fields of an answer with '|', changing any '|' in the data or message so that a reader
 * can split the text at the separators.
 */
#include "platform/commerce/AnswerText.h"

namespace Commerce {

std::string AnswerText::Result(const std::string& callId, int code, const Engine::Json& data,
                               const std::string& msg) {
    // The replace handler turns invalid UTF-8 into U+FFFD; the default handler would throw.
    std::string json = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(callId.size() + json.size() + msg.size() + 8);
    out += callId;
    out += '|';
    out += std::to_string(code);
    out += '|';
    // '|' only occurs inside JSON strings, where its escape reads back as the same character.
    for (char c : json) {
        if (c == '|')
            out += "\\u007c";
        else
            out += c;
    }
    out += '|';
    for (char c : msg) out += c == '|' ? '/' : c;
    return out;
}

std::string AnswerText::AdEvent(const std::string& adKey, const char* eventName) {
    return adKey + "|" + eventName;
}

}  // namespace Commerce
