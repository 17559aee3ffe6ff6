#pragma once
// One push message as the messaging service delivers it: sender, id, an optional notification
// (with optional Android parameters), an optional link and data entries. A plain value.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace Firebase {

struct AndroidNotificationParams {
    std::string ChannelId;
};

struct FirebaseNotification {
    std::string Title;
    std::string Body;
    std::optional<AndroidNotificationParams> Android;
};

struct FirebaseMessage {
    std::string From;
    std::string MessageId;
    std::optional<FirebaseNotification> Notification;
    std::string Link;  // empty when the message has none
    std::map<std::string, std::string> Data;

    // Reads {"from", "messageId", "notification": {"title", "body", "android": {"channelId"}},
    // "link", "data": {key: text}}; absent members stay empty, a data value that is no text is
    // taken as its JSON text. Throws std::invalid_argument for anything but an object.
    static FirebaseMessage FromJson(const nlohmann::json& j);
};

}  // namespace Firebase
