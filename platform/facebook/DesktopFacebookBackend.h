#pragma once
// The backend that lets the launcher run on a desktop without the service: accounts and answers
// come from a DesktopFacebookConfig (docs/services.md). Initialisation, login, graph requests and
// shares answer answerDelayFrames frames later (at least the next frame) through Engine::MainThread.
// Graph requests of "me" are built from the logged-in account and the fields asked for; "me/picture" answers
// the account's picture file. App activations, events and purchases are appended to a JSON-lines file. The
// access token is a random text kept in memory for the process, never written anywhere.
//
// Owned by FacebookClient (or a test); answers still queued when it is destroyed are dropped.
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Lifetime.h"
#include "platform/facebook/DesktopFacebookConfig.h"
#include "platform/facebook/IFacebookBackend.h"

namespace Facebook {

class DesktopFacebookBackend : public IFacebookBackend {
  public:
    explicit DesktopFacebookBackend(DesktopFacebookConfig config);
    ~DesktopFacebookBackend() override;

    void Init(std::function<void()> onInitComplete) override;
    bool IsInitialized() const override { return initialized_; }
    void ActivateApp() override;
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void(const LoginResult&)> callback) override;
    bool IsLoggedIn() const override { return token_.has_value(); }
    std::optional<AccessToken> CurrentAccessToken() const override { return token_; }
    void LogOut() override;
    void API(const std::string& query, HttpMethod method,
             std::function<void(const GraphResult&)> callback) override;
    void LogAppEvent(const std::string& logEvent, std::optional<float> valueToSum,
                     const nlohmann::ordered_json& parameters) override;
    void LogPurchase(double logPurchase, const std::string& currency,
                     const nlohmann::ordered_json& parameters) override;
    void ShareLink(const std::string& contentURL, const std::string& contentTitle,
                   const std::string& contentDescription, const std::string& photoURL,
                   std::function<void(const ShareResult&)> callback) override;

    const DesktopFacebookConfig& Config() const { return config_; }
    // The answer a graph request gets now (what API hands over later).
    GraphResult AnswerGraph(const std::string& query, HttpMethod method) const;

  private:
    void Later(std::function<void()> fn);
    void AppendEvent(nlohmann::ordered_json line);
    const DesktopFacebookConfig::Account* LoggedInAccount() const;

    DesktopFacebookConfig config_;
    bool initialized_ = false;
    std::optional<AccessToken> token_;
    int posts_ = 0;
    bool eventsWarned_ = false;
    Engine::Lifetime lifetime_;
};

}  // namespace Facebook
