/*
 * Starts the Firebase client layer and passes its results on to the game. Init checks the
 * dependencies, then sets mInitOK and subscribes to push messages; InitFuncs stores the game's
 * callbacks and may start a remote configuration fetch and a token request. Each asynchronous step
 * ends in a main-thread continuation, and those that change the helper hold an Engine::Ref and
 * test it first, because the component may be destroyed while a task runs. A fetch runs through
 * RemoteConfigFetchComplete and, on success, on to RemoteConfigActivateComplete. Events go out
 * through AddAction, which drops them until mInitOK is true.
 */
#include "libresdk/FirebaseHelper.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <map>

#include "libbase/DebugUtils.h"
#include "libbase/ObjectValue.h"
#include "platform/engine/Log.h"
#include "platform/firebase/FirebaseClient.h"
#include "platform/firebase/FirebaseException.h"
#include "platform/firebase/MessagingError.h"

using Qor::Utils::DebugUtils;

namespace Qor::SDK::FirebaseHelper {
namespace {

// A std::string rather than a literal, so that kTag + "text" joins the two; adding two literals
// would not compile.
const std::string kTag = "[FirebaseHelper]";

// std::any matches the exact type, and a 64-bit integer is long on some platforms and long long on
// others, so both are accepted. Where long has 4 bytes it is refused.
bool IsInt64(const std::any& v) {
    return v.type() == typeid(long long) || (sizeof(long) == 8 && v.type() == typeid(long));
}
// Call it after IsInt64 has returned true: for any other type the cast to long throws
// std::bad_any_cast.
std::int64_t AsInt64(const std::any& v) {
    return v.type() == typeid(long long) ? std::any_cast<long long>(v)
                                         : static_cast<std::int64_t>(std::any_cast<long>(v));
}

// The game's defaults in the client layer's terms; values without such a form are left out.
std::map<std::string, Firebase::DefaultValue> ToDefaults(const ObjectMap& m) {
    // Small integers widen to 64 bits and float widens to double, so an int 5 is stored as the
    // 64-bit integer 5, and an unsigned 4294967295 stays positive.
    std::map<std::string, Firebase::DefaultValue> out;
    for (auto& [key, v] : m) {
        // An empty value is skipped silently, while a value of an unsupported type gets a warning.
        // A null const char* fails its own test below and so ends in that warning too.
        if (!v.has_value()) continue;
        const auto& t = v.type();
        if (t == typeid(bool))
            out[key] = std::any_cast<bool>(v);
        else if (t == typeid(int))
            out[key] = std::int64_t{std::any_cast<int>(v)};
        else if (t == typeid(short))
            out[key] = std::int64_t{std::any_cast<short>(v)};
        else if (t == typeid(unsigned))
            out[key] = std::int64_t{std::any_cast<unsigned>(v)};
        else if (IsInt64(v))
            out[key] = AsInt64(v);
        else if (t == typeid(float))
            out[key] = double{std::any_cast<float>(v)};
        else if (t == typeid(double))
            out[key] = std::any_cast<double>(v);
        else if (t == typeid(std::string))
            out[key] = std::any_cast<std::string>(v);
        else if (t == typeid(const char*) && std::any_cast<const char*>(v))
            out[key] = std::string(std::any_cast<const char*>(v));
        else if (t == typeid(std::vector<std::uint8_t>))
            out[key] = std::any_cast<std::vector<std::uint8_t>>(v);
        else
            DebugUtils::LogWarning(
                kTag + "remote config default {0} has a type that cannot be a default; left out", key);
    }
    return out;
}

}  // namespace

std::shared_ptr<Firebase::IFirebaseBackend> FirebaseHelper::Backend() {
    return Firebase::FirebaseClient::Backend();
}

void FirebaseHelper::Init(std::function<void(bool)> onInitEnd) {
    DebugUtils::Log(kTag + "FirebaseHelper.Init Enter");
    // The continuation holds this reference instead of a bare this, which could dangle by the time
    // the check ends. If the helper is gone by then, onInitEnd is not called.
    Engine::Ref<FirebaseHelper> self(this);
    Backend()->CheckAndFixDependenciesAsync().ContinueWithOnMainThread(
        [self, onInitEnd](const Firebase::Task<Firebase::DependencyStatus>& t) {
            FirebaseHelper* h = self.get();
            if (!h) return;
            // A check that did not even answer counts as a status of its own.
            auto status =
                t.IsCompletedSuccessfully() ? t.Result() : Firebase::DependencyStatus::UnavailableOther;
            if (status != Firebase::DependencyStatus::Available) {
                DebugUtils::LogError(kTag + "Could not resolve all Firebase dependencies: {0}", status);
                h->mInitOK = false;
            } else {
                auto backend = Backend();
                // Messaging is set up before mInitOK turns true, and the caller hears last, so
                // inside onInitEnd the helper already accepts events. The messaging requests
                // started here may still be running at that point.
                h->mApp = backend->DefaultInstance();
                backend->SetAnalyticsCollectionEnabled(true);
                h->InitMessaging();
                h->mInitOK = true;
                DebugUtils::Log(kTag + "FirebaseHelper.Init OK");
            }
            if (onInitEnd) onInitEnd(h->mInitOK);
        });
}

void FirebaseHelper::InitMessaging() {
    // Drops the handlers of an earlier Init first; without this a second Init would leave the
    // helper registered twice and each message would be handled twice.
    Unsubscribe();
    // Keeps the backend that was subscribed to, so that Unsubscribe removes the handlers from that
    // same object even if Backend() later returns another.
    mMessagingBackend = Backend();
    mMessagingBackend->MessageReceived().Add(Engine::Delegate<void(const Firebase::FirebaseMessage&)>::Bind(
        this, &FirebaseHelper::OnMessageReceived));
    mMessagingBackend->TokenReceived().Add(
        Engine::Delegate<void(const std::string&)>::Bind(this, &FirebaseHelper::OnTokenReceived));
    // The outcome of the topic subscription is only logged; a failure here does not change
    // mInitOK.
    mMessagingBackend->SubscribeAsync(Topic).ContinueWithOnMainThread(
        [](const Firebase::Task<void>& t) { LogTaskCompletion(t, "SubscribeAsync"); });
    DebugUtils::Log(kTag + "Firebase Messaging Initialized");
    mMessagingBackend->RequestPermissionAsync().ContinueWithOnMainThread(
        [](const Firebase::Task<void>& t) { LogTaskCompletion(t, "RequestPermissionAsync"); });
    Engine::Ref<FirebaseHelper> self(this);
    // A failed or canceled request empties mMessagingToken, so an old token does not survive. The
    // two log calls do not use the helper and therefore run even when it has been destroyed.
    mMessagingBackend->GetTokenAsync().ContinueWithOnMainThread([self](const Firebase::Task<std::string>& t) {
        if (FirebaseHelper* h = self.get())
            h->mMessagingToken = t.IsCompletedSuccessfully() ? t.Result() : std::string();
        DebugUtils::Log(kTag + "Messaging token request ended");
        LogTaskCompletion(t, "GetTokenAsync");
    });
}

template <class T>
bool FirebaseHelper::LogTaskCompletion(const Firebase::Task<T>& task, const std::string& operation) {
    // Cancellation and failure are tested before IsCompleted, so that a task which ended in either
    // way is never logged as completed. A task still running matches none of the three and gives
    // false without a log line.
    if (task.IsCanceled()) {
        DebugUtils::Log(kTag + operation + " canceled.");
        return false;
    }
    if (task.IsFaulted()) {
        DebugUtils::Log(kTag + operation + " encounted an error.");
        // Flatten brings nested aggregates to one level, so the loop meets the single errors
        // rather than groups of them.
        const Firebase::AggregateError failure = task.Exception().Flatten();
        for (auto& e : failure.InnerExceptions()) {
            // An exception_ptr cannot be inspected directly; rethrowing it lets the catch clauses
            // find its type. The FirebaseException clause stands first so that its error code is
            // logged, and the last clause keeps an unknown type from leaving the loop.
            try {
                std::rethrow_exception(e);
            } catch (const Firebase::FirebaseException& fe) {
                DebugUtils::Log(kTag + "Error.{0}: {1}",
                                static_cast<Firebase::MessagingError>(fe.ErrorCode()),
                                std::string(fe.what()));
            } catch (const std::exception& x) {
                DebugUtils::Log(std::string(x.what()));
            } catch (...) {
                DebugUtils::Log(std::string("unknown error"));
            }
        }
        return false;
    }
    if (task.IsCompleted()) {
        DebugUtils::Log(kTag + operation + " completed");
        return true;
    }
    return false;
}

// Incoming messages are only logged, not passed to mCallbacks. Notification and its Android part
// may each be absent and are tested before use.
void FirebaseHelper::OnMessageReceived(const Firebase::FirebaseMessage& m) {
    DebugUtils::Log(kTag + "Received a new message\nFrom: {0}\nMessage ID: {1}\n", m.From, m.MessageId);
    if (m.Notification) {
        DebugUtils::Log(kTag + "title: {0}\n body:{1}", m.Notification->Title, m.Notification->Body);
        if (m.Notification->Android)
            DebugUtils::Log(kTag + "android channel_id: " + m.Notification->Android->ChannelId);
    }
    if (!m.From.empty()) DebugUtils::Log(kTag + "from: " + m.From);
    if (!m.Link.empty()) DebugUtils::Log(kTag + "link: " + m.Link);
    if (!m.Data.empty()) {
        DebugUtils::Log(kTag + "data:");
        for (auto& [k, v] : m.Data) DebugUtils::Log(kTag + "  " + k + ": " + v);
    }
}

// Logs the arrival without the value. mMessagingToken is not changed here; it is set by the
// GetTokenAsync continuation in InitMessaging.
void FirebaseHelper::OnTokenReceived(const std::string& /*token*/) {
    DebugUtils::Log(kTag + "Received Registration Token");
}

void FirebaseHelper::InitFuncs(std::shared_ptr<IFirebaseCallbacks> callbacks,
                               std::optional<ObjectMap> defaultConfigs, bool needToken) {
    // Stored before any request starts, so the continuations find the new callbacks. They read
    // mCallbacks when they run, so a later InitFuncs also redirects the answers to requests
    // already under way.
    mCallbacks = std::move(callbacks);
    if (defaultConfigs) {
        // Without defaults the earlier map stays and no fetch starts. The next line must read
        // mRemoteConfigs, since defaultConfigs has been moved from.
        mRemoteConfigs = std::move(defaultConfigs);
        Backend()->SetDefaultsAsync(ToDefaults(*mRemoteConfigs));  // nothing waits for it
        RemoteConfigFetchDataAsync();
    }
    if (needToken) {
        Engine::Ref<FirebaseHelper> self(this);
        Backend()->GetInstallationsTokenAsync(true).ContinueWithOnMainThread(
            [self](const Firebase::Task<std::string>& t) {
                FirebaseHelper* h = self.get();
                if (!h) return;
                if (t.IsCompletedSuccessfully()) {
                    // Set before the callback, so that GetToken() called inside it returns the
                    // same text. The failure branch clears mToken first for the same reason.
                    h->mToken = t.Result();
                    Engine::Log::Info(kTag + "Installations token received");
                    if (h->mCallbacks) h->mCallbacks->OnFirebaseTokenFinished(true, h->mToken);
                } else {
                    h->mToken.clear();
                    // The exception is read only when the task was not canceled, as a canceled
                    // task is described by a fixed word instead.
                    std::string why = t.IsCanceled() ? std::string("canceled")
                                                     : std::string(t.Exception().Flatten().what());
                    Engine::Log::Warning(kTag + "Installations token failed " + why);
                    if (h->mCallbacks) h->mCallbacks->OnFirebaseTokenFinished(false, "");
                }
            });
    }
}

void FirebaseHelper::SetDistinctID(std::optional<std::string> distinct_id) {
    // Only nullopt selects the placeholder; an empty string is stored as it is and sent with the
    // events.
    mDistinctID = distinct_id ? std::move(*distinct_id) : std::string(UNKNOW_DistinctID);
}

bool FirebaseHelper::AddAction(const std::string& actionId, std::vector<Firebase::Parameter>& paramList) {
    if (!mInitOK) return false;
    // This changes the caller's list, so a list used for two events would carry distinct_id twice
    // in the second; build a new one for each event. When initialization has not succeeded, the
    // list is left untouched.
    paramList.emplace_back("distinct_id", mDistinctID);
    // The parameter text is built only at Debug level or above, which spares the work for each
    // event otherwise. Each entry is followed by a comma, the last one included.
    if (DebugUtils::LogLevel >= DebugUtils::DebugLogLevel::Debug) {
        std::string data;
        for (auto& p : paramList) data += p.ToString() + ",";
        DebugUtils::Log("Firebase.AddAction: action = {0}, data = {1}", actionId, data);
    }
    Backend()->LogEvent(actionId, paramList);
    return true;
}

bool FirebaseHelper::AddAction(const std::string& actionId, const ObjectMap& datas) {
    std::vector<Firebase::Parameter> params;
    for (auto& [key, v] : datas) {
        if (!v.has_value()) continue;
        // Narrower than ToDefaults: int, float and bool are dropped without a warning. A value
        // given as 5 is an int and is lost, while 5LL or 5.0 is sent.
        if (v.type() == typeid(double))
            params.emplace_back(key, std::any_cast<double>(v));
        else if (IsInt64(v))
            params.emplace_back(key, AsInt64(v));
        else if (v.type() == typeid(std::string))
            params.emplace_back(key, std::any_cast<std::string>(v));
        else if (v.type() == typeid(const char*) && std::any_cast<const char*>(v))
            params.emplace_back(key, std::string(std::any_cast<const char*>(v)));
    }
    return AddAction(actionId, params);
}

void FirebaseHelper::RemoteConfigFetchDataAsync() {
    DebugUtils::Log(kTag + "FirebaseHelper.RemoteConfigFetchDataAsync");
    Engine::Ref<FirebaseHelper> self(this);
    // A cache age of zero asks for fresh values rather than accepting ones fetched earlier.
    Backend()
        ->FetchAsync(std::chrono::seconds(0))
        .ContinueWithOnMainThread([self](const Firebase::Task<void>& t) {
            if (FirebaseHelper* h = self.get()) h->RemoteConfigFetchComplete(t);
        });
}

void FirebaseHelper::RemoteConfigFetchComplete(const Firebase::Task<void>& fetchTask) {
    // The state of the task is only logged. What the game is told depends on the fetch status read
    // from the backend below.
    if (fetchTask.IsCanceled())
        DebugUtils::Log(kTag + "Fetch canceled.");
    else if (fetchTask.IsFaulted())
        DebugUtils::Log(kTag + "Fetch encountered an error.");
    else if (fetchTask.IsCompleted())
        DebugUtils::Log(kTag + "Fetch completed successfully!");

    auto backend = Backend();
    Firebase::ConfigInfo info = backend->Info();
    DebugUtils::Log(kTag + "FirebaseHelper.RemoteConfigFetchComplete:status" +
                    Engine::EnumValueName(info.Status) + "," +
                    (mRemoteConfigs ? ObjectValue::MapText(*mRemoteConfigs) : std::string("null")));
    // Stays false for Pending and Failure; only the Success case sets it.
    bool success = false;
    switch (info.Status) {
        case Firebase::LastFetchStatus::Pending:
            DebugUtils::Log(kTag + "Latest Fetch call still pending.");
            break;
        case Firebase::LastFetchStatus::Failure:
            if (info.FailureReason == Firebase::FetchFailureReason::Throttled)
                DebugUtils::Log(kTag + "FirebaseHelperFetch throttled until " +
                                Firebase::ConfigInfo::TimeText(info.ThrottledEndTime));
            else if (info.FailureReason == Firebase::FetchFailureReason::Error)
                DebugUtils::Log(kTag + "FirebaseHelperFetch failed for unknown reason");
            break;
        case Firebase::LastFetchStatus::Success: {
            Engine::Ref<FirebaseHelper> self(this);
            // Fetched values take effect once activated, and nothing waits for that here.
            // OnRemoteFetchFinish(true) therefore means that the fetch succeeded, not that
            // activation has ended; its end is only logged.
            backend->ActivateAsync().ContinueWithOnMainThread([self](const Firebase::Task<bool>& t) {
                if (FirebaseHelper* h = self.get()) h->RemoteConfigActivateComplete(t);
            });
            success = true;
            break;
        }
    }
    // Set whatever the status was, so RemoteConfigFetchOK() tells that a fetch has ended, and
    // before the callback, so that the game already sees it there.
    mRemoteConfigFetchOK = true;
    if (mCallbacks) mCallbacks->OnRemoteFetchFinish(success);
    DebugUtils::Log(kTag + "RemoteConfigFetchComplet end remote config count:{0}.",
                    mRemoteConfigs ? static_cast<int>(mRemoteConfigs->size()) : 0);
    LogConfigValues();
}

void FirebaseHelper::RemoteConfigActivateComplete(const Firebase::Task<bool>& /*activateTask*/) {
    // Info is read again because the copy taken in RemoteConfigFetchComplete belongs to that
    // earlier call. The result of the activation task is not looked at.
    Firebase::ConfigInfo info = Backend()->Info();
    DebugUtils::Log(kTag + "FirebaseHelperRemote data loaded and ready (last fetch time {0}, count:{1}).",
                    Firebase::ConfigInfo::TimeText(info.FetchTime),
                    mRemoteConfigs ? static_cast<int>(mRemoteConfigs->size()) : 0);
    LogConfigValues();
}

void FirebaseHelper::LogConfigValues() {
    // The keys come from the game's defaults, so a key that exists only on the service is not
    // listed. The level test comes first to avoid reading every value for nothing.
    if (!mRemoteConfigs || DebugUtils::LogLevel < DebugUtils::DebugLogLevel::Info) return;
    for (auto& [key, def] : *mRemoteConfigs)
        DebugUtils::Log(kTag + "xxx:key:{0},default:{1}, value:{2} ", key, ObjectValue::Text(def),
                        RemoteConfigGetString(key));
}

Firebase::ConfigValue FirebaseHelper::RemoteConfigGet(const std::string& key) const {
    return Backend()->GetValue(key);
}
std::string FirebaseHelper::RemoteConfigGetString(const std::string& key) const {
    return RemoteConfigGet(key).StringValue();
}
double FirebaseHelper::RemoteConfigGetDouble(const std::string& key) const {
    // A value that cannot be read gives 0.0, just like a real zero. A caller that must tell them
    // apart can use RemoteConfigGet and test the optional; the integer and bool getters work
    // alike.
    return RemoteConfigGet(key).DoubleValue().value_or(0.0);
}
std::int64_t FirebaseHelper::RemoteConfigGetLong(const std::string& key) const {
    return RemoteConfigGet(key).LongValue().value_or(0);
}
bool FirebaseHelper::RemoteConfigGetBool(const std::string& key) const {
    return RemoteConfigGet(key).BooleanValue().value_or(false);
}
std::vector<std::uint8_t> FirebaseHelper::RemoteConfigGetByteArray(const std::string& key) const {
    return RemoteConfigGet(key).ByteArrayValue();
}

bool FirebaseHelper::FirestoreSaveUserData(const std::string&, const std::string&, const ObjectMap&,
                                           std::function<void(bool)>) {
    return false;
}
bool FirebaseHelper::FirestoreLoadUserData(const std::string&, const std::string&,
                                           std::function<void(bool, ObjectMap)>) {
    return false;
}

void FirebaseHelper::Unsubscribe() {
    // An empty pointer means that nothing is subscribed, which makes a repeated call, or one
    // before a successful Init, do nothing.
    if (!mMessagingBackend) return;
    // Removal binds the same object and method again instead of keeping the delegate, so both must
    // match what InitMessaging added.
    mMessagingBackend->MessageReceived().Remove(
        Engine::Delegate<void(const Firebase::FirebaseMessage&)>::Bind(this,
                                                                       &FirebaseHelper::OnMessageReceived));
    mMessagingBackend->TokenReceived().Remove(
        Engine::Delegate<void(const std::string&)>::Bind(this, &FirebaseHelper::OnTokenReceived));
    mMessagingBackend.reset();
}

void FirebaseHelper::OnDestroy() {
    // The backend's events hold delegates bound to this object, so they must be removed before it
    // goes away. The base then does its own clean-up.
    Unsubscribe();
    MonoSingleton::OnDestroy();
}

}  // namespace Qor::SDK::FirebaseHelper
