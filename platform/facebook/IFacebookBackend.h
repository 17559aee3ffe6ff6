#pragma once
// The operations of the social login and sharing service that the game services use.
// Implementations: DesktopFacebookBackend (answers from a configuration file) and
// TestFacebookBackend (scripted by tests); FacebookClient holds the one in use.
//
// Main thread only. Every callback runs on the main thread in a later frame than its request, once;
// an empty callback is allowed. Parameters of app events and purchases are a JSON object (or null).
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/facebook/AccessToken.h"
#include "platform/facebook/GraphResult.h"
#include "platform/facebook/HttpMethod.h"
#include "platform/facebook/LoginResult.h"
#include "platform/facebook/ShareResult.h"

namespace Facebook {

class IFacebookBackend {
  public:
    virtual ~IFacebookBackend() = default;

    virtual void Init(std::function<void()> onInitComplete) = 0;
    virtual bool IsInitialized() const = 0;
    virtual void ActivateApp() = 0;

    virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                          std::function<void(const LoginResult&)> callback) = 0;
    virtual bool IsLoggedIn() const = 0;
    virtual std::optional<AccessToken> CurrentAccessToken() const = 0;
    virtual void LogOut() = 0;

    // A graph request by path (with its query, e.g. "me?fields=id,name") and method.
    virtual void API(const std::string& query, HttpMethod method,
                     std::function<void(const GraphResult&)> callback) = 0;

    virtual void LogAppEvent(const std::string& logEvent, std::optional<float> valueToSum,
                             const nlohmann::ordered_json& parameters) = 0;
    virtual void LogPurchase(double logPurchase, const std::string& currency,
                             const nlohmann::ordered_json& parameters) = 0;

    virtual void ShareLink(const std::string& contentURL, const std::string& contentTitle,
                           const std::string& contentDescription, const std::string& photoURL,
                           std::function<void(const ShareResult&)> callback) = 0;
};

}  // namespace Facebook
