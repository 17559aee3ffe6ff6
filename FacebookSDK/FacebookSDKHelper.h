#pragma once
// A thin static wrapper over the social login and sharing client layer (platform/facebook, whose
// backend FacebookClient chooses): initialisation and app activation, login with read permissions
// and the user's profile through one graph query, logout, app events and purchases, link sharing
// and the profile picture. It keeps no state of its own; initialisation and login state are the
// client layer's.
//
// Main thread only; callbacks run on the main thread. Every callback may be empty, in which case
// nothing is called. The access token never reaches a log line.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "FacebookSDK/FacebookResult.h"
#include "platform/facebook/Picture.h"

namespace FacebookSDK {

class FacebookSDKHelper {
  public:
    using ResultCallback = std::function<void(const FacebookResult&)>;

    // The error texts of a request made too early.
    static const std::string NotInitializedText;
    static const std::string NotLoggedInText;
    // The profile query: id, name, e-mail address and a 231 by 240 picture.
    static constexpr const char* UserInfoQuery = "me?fields=id,name,email,picture.width(231).height(240)";

    // Initialises the SDK unless it is; activates the app when activateApp is true (after the
    // initialisation completes, or at once when it already has).
    static void Init(bool activateApp);
    static bool IsInitialized();
    static bool IsLoggedIn();
    static void ActivateApp();
    // Logs in with "public_profile" and "email", then asks for the profile.
    static void Login(ResultCallback facebookResult);
    // The profile of the logged-in user.
    static void GetFacebookUserInfo(ResultCallback action);
    static void Logout();
    // parameters: a JSON object (or null).
    static void LogEvent(const std::string& eventName, std::optional<float> valueToSum,
                         const nlohmann::ordered_json& parameters = nullptr);
    static void LogPurchase(double logPurchase, const std::string& currency,
                            const nlohmann::ordered_json& parameters = nullptr);
    // shareResult(true) only for an answer without error, not cancelled and with a raw text.
    static void Share(const std::string& contentUri, const std::string& shareTitle,
                      const std::string& shareDescription, const std::string& shareImageUri,
                      std::function<void(bool)> shareResult);
    // The picture of "/me/picture", or null when the answer has an error or no image.
    static void GetProfilePhoto(std::function<void(std::shared_ptr<const Facebook::Picture>)> action);

    // The user record of a graph answer (an empty record when the text is no JSON object).
    static std::shared_ptr<FacebookUserInfo> ParseUserInfo(const std::string& rawResult);
};

}  // namespace FacebookSDK
