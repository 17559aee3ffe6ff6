#pragma once
// A backend that a test scripts. Every asynchronous call takes the next reply of its script (or the
// default reply when the script is empty) and ends its task that many frames later through
// Engine::MainThread: completed with the reply's value, faulted with its errors, or cancelled. The
// backend records what it was asked (events, topics, defaults, fetches, token requests) and lets the
// test raise the messaging events. Remote configuration keeps fetched, active and default values
// like the service; a fetch reply says what the fetch brings and which fetch status follows.
//
// Owned by the test (through a shared_ptr handed to FirebaseClient); replies still scheduled when it
// is destroyed are dropped. Main thread only.
#include <chrono>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Lifetime.h"
#include "platform/firebase/FirebaseException.h"
#include "platform/firebase/IFirebaseBackend.h"
#include "platform/firebase/TaskCompletionSource.h"

namespace Firebase {

class TestFirebaseBackend : public IFirebaseBackend {
  public:
    template <class T>
    struct Reply {
        using Value = typename Task<T>::Value;
        TaskStatus outcome = TaskStatus::Completed;
        Value value{};
        std::vector<std::exception_ptr> errors;  // of a faulted reply
        int delayFrames = 0;                     // frames after the next one before the task ends

        static Reply Ok(Value v = Value{}, int delay = 0) {
            return {TaskStatus::Completed, std::move(v), {}, delay};
        }
        static Reply Fail(std::vector<std::exception_ptr> errors, int delay = 0) {
            return {TaskStatus::Faulted, Value{}, std::move(errors), delay};
        }
        static Reply Fail(int errorCode, const std::string& text, int delay = 0) {
            return Fail({std::make_exception_ptr(FirebaseException(errorCode, text))}, delay);
        }
        static Reply Cancel(int delay = 0) { return {TaskStatus::Canceled, Value{}, {}, delay}; }
    };
    struct FetchReply {
        Reply<void> task;
        // The fetch status that follows. Values, when given, become the fetched values.
        ConfigInfo info;
        std::optional<std::map<std::string, std::string>> values;
        static FetchReply Success(std::map<std::string, std::string> values, int delay = 0);
        static FetchReply Throttled(std::chrono::system_clock::time_point until, int delay = 0);
        static FetchReply Error(const std::string& text, int delay = 0);
    };
    struct LoggedEvent {
        std::string name;
        std::vector<Parameter> parameters;
    };

    TestFirebaseBackend();
    ~TestFirebaseBackend() override;

    // Scripts (default replies in brackets).
    std::deque<Reply<DependencyStatus>> dependencyReplies;     // [Available]
    std::deque<Reply<void>> setDefaultsReplies;                // [completed]
    std::deque<FetchReply> fetchReplies;                       // [success, values unchanged]
    std::deque<Reply<bool>> activateReplies;                   // [fetched values made current]
    std::deque<Reply<void>> subscribeReplies;                  // [completed]
    std::deque<Reply<void>> permissionReplies;                 // [completed]
    std::deque<Reply<std::string>> messagingTokenReplies;      // [defaultMessagingToken]
    std::deque<Reply<std::string>> installationsTokenReplies;  // [defaultInstallationsToken]
    std::string defaultMessagingToken = "test-messaging-token";
    std::string defaultInstallationsToken = "test-installations-token";

    // What was asked.
    int dependencyChecks = 0;
    bool collectionEnabled = true;
    std::vector<LoggedEvent> events;  // while collection was on
    std::vector<std::map<std::string, DefaultValue>> defaultsSet;
    std::vector<std::chrono::seconds> fetches;
    int activations = 0;
    std::vector<std::string> topics;
    int permissionRequests = 0;
    int messagingTokenRequests = 0;
    std::vector<bool> installationsTokenRequests;  // the forceRefresh of each

    // Remote configuration state.
    std::map<std::string, DefaultValue> defaults;
    std::map<std::string, std::string> fetchedValues, activeValues;
    bool fetchedWaiting = false;
    ConfigInfo info;

    // Raise the messaging events now, as the service does on the main thread.
    void InjectMessage(const FirebaseMessage& m) { messageReceived_.Invoke(m); }
    void InjectToken(const std::string& token) { tokenReceived_.Invoke(token); }

    Task<DependencyStatus> CheckAndFixDependenciesAsync() override;
    std::shared_ptr<FirebaseApp> DefaultInstance() override { return app_; }
    void SetAnalyticsCollectionEnabled(bool enabled) override { collectionEnabled = enabled; }
    void LogEvent(const std::string& name, const std::vector<Parameter>& parameters) override;
    Task<void> SetDefaultsAsync(const std::map<std::string, DefaultValue>& defaults) override;
    Task<void> FetchAsync(std::chrono::seconds cacheExpiration) override;
    Task<bool> ActivateAsync() override;
    ConfigValue GetValue(const std::string& key) const override;
    ConfigInfo Info() const override { return info; }
    Engine::Event<const FirebaseMessage&>& MessageReceived() override { return messageReceived_; }
    Engine::Event<const std::string&>& TokenReceived() override { return tokenReceived_; }
    Task<void> SubscribeAsync(const std::string& topic) override;
    Task<void> RequestPermissionAsync() override;
    Task<std::string> GetTokenAsync() override;
    Task<std::string> GetInstallationsTokenAsync(bool forceRefresh) override;

  private:
    template <class T>
    Task<T> Answer(std::deque<Reply<T>>& script, Reply<T> fallback,
                   std::function<void(const Reply<T>&)> before = {});

    std::shared_ptr<FirebaseApp> app_ = std::make_shared<FirebaseApp>(FirebaseApp{"[DEFAULT]", "test"});
    Engine::Lifetime lifetime_;
    Engine::Event<const FirebaseMessage&> messageReceived_;
    Engine::Event<const std::string&> tokenReceived_;
};

}  // namespace Firebase
