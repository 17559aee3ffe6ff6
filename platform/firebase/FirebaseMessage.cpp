/*
 * Turns a parsed JSON object into a message, tolerating absent or oddly typed members instead of
 * rejecting them.
 */
#include "platform/firebase/FirebaseMessage.h"

#include <stdexcept>

namespace Firebase {
namespace {

// Absent and null both give empty text; a number such as 42 gives "42".
std::string Text(const nlohmann::json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

FirebaseMessage FirebaseMessage::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw std::invalid_argument("a message must be a JSON object");
    FirebaseMessage m;
    m.From = Text(j, "from");
    m.MessageId = Text(j, "messageId");
    m.Link = Text(j, "link");
    // An empty object still sets the optional, with empty title and body; null or text leaves it
    // unset.
    if (auto n = j.find("notification"); n != j.end() && n->is_object()) {
        FirebaseNotification note;
        note.Title = Text(*n, "title");
        note.Body = Text(*n, "body");
        if (auto a = n->find("android"); a != n->end() && a->is_object())
            note.Android = AndroidNotificationParams{Text(*a, "channelId")};
        m.Notification = std::move(note);
    }
    // Unlike in Text, a null value here keeps its key and becomes the text "null".
    if (auto d = j.find("data"); d != j.end() && d->is_object())
        for (auto& [k, v] : d->items()) m.Data[k] = v.is_string() ? v.get<std::string>() : v.dump();
    return m;
}

}  // namespace Firebase
