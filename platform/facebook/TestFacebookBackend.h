#pragma once
// A backend that a test scripts. Each request takes the next scripted answer (or the default one)
// and hands it over through Engine::MainThread, answerDelayFrames frames after the next one; the
// backend records what it was asked. A login answer with a token logs the user in; one without leaves the
// login state alone. Owned by the test (through a shared_ptr handed to FacebookClient); answers still queued
// when it is destroyed are dropped. Main thread only.
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Lifetime.h"
#include "platform/facebook/IFacebookBackend.h"

namespace Facebook {

class TestFacebookBackend : public IFacebookBackend {
  public:
    struct AppEvent {
        std::string name;
        std::optional<float> valueToSum;
        nlohmann::ordered_json parameters;
    };
    struct Purchase {
        double amount = 0;
        std::string currency;
        nlohmann::ordered_json parameters;
    };
    struct ShareRequest {
        std::string contentURL, contentTitle, contentDescription, photoURL;
    };

    // Answers are handed over this many frames after the next one.
    int answerDelayFrames = 0;
    // Init completes (false: it never does).
    bool initCompletes = true;

    // Scripts. Login default: logged in as "test-user" with defaultToken. Graph default: an error
    // answer naming the query. Share default: posted.
    std::deque<LoginResult> loginAnswers;
    std::map<std::string, std::deque<GraphResult>> graphAnswers;
    std::deque<ShareResult> shareAnswers;
    std::string defaultToken = "test-access-token";
    // When set, API throws std::runtime_error with this text instead of answering.
    std::optional<std::string> apiThrows;

    // State and what was asked.
    bool initialized = false;
    std::optional<AccessToken> token;
    int initCalls = 0, activations = 0, logouts = 0;
    std::vector<std::vector<std::string>> loginRequests;
    std::vector<std::pair<std::string, HttpMethod>> apiRequests;
    std::vector<AppEvent> events;
    std::vector<Purchase> purchases;
    std::vector<ShareRequest> shares;

    // Answers that make the test's common cases short.
    static LoginResult LoggedIn(const std::string& tokenText, const std::string& userId = "test-user");
    static LoginResult Cancelled(const std::string& error = {});
    static GraphResult Graph(const std::string& raw, const std::string& error = {});

    void Init(std::function<void()> onInitComplete) override;
    bool IsInitialized() const override { return initialized; }
    void ActivateApp() override { ++activations; }
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void(const LoginResult&)> callback) override;
    bool IsLoggedIn() const override { return token.has_value(); }
    std::optional<AccessToken> CurrentAccessToken() const override { return token; }
    void LogOut() override {
        ++logouts;
        token.reset();
    }
    void API(const std::string& query, HttpMethod method,
             std::function<void(const GraphResult&)> callback) override;
    void LogAppEvent(const std::string& logEvent, std::optional<float> valueToSum,
                     const nlohmann::ordered_json& parameters) override {
        events.push_back({logEvent, valueToSum, parameters});
    }
    void LogPurchase(double logPurchase, const std::string& currency,
                     const nlohmann::ordered_json& parameters) override {
        purchases.push_back({logPurchase, currency, parameters});
    }
    void ShareLink(const std::string& contentURL, const std::string& contentTitle,
                   const std::string& contentDescription, const std::string& photoURL,
                   std::function<void(const ShareResult&)> callback) override;

  private:
    void Later(std::function<void()> fn);
    Engine::Lifetime lifetime_;
};

}  // namespace Facebook
