/*
 * Records each asynchronous request at once, then lets Answer pick a reply and end the returned
 * task in a later frame. Remote configuration moves through shared state in steps: a fetch reply
 * fills fetchedValues and sets fetchedWaiting, a completed activation copies them to activeValues,
 * and GetValue reads those before the defaults. The fetch and activation changes run in Answer's
 * before hook, so they appear when the reply falls due, not when the call is made.
 */
#include "platform/firebase/TestFirebaseBackend.h"

#include "platform/engine/MainThread.h"

namespace Firebase {

// FetchTime is taken here, when the reply is built for the script, not when the fetch ends.
TestFirebaseBackend::FetchReply TestFirebaseBackend::FetchReply::Success(
    std::map<std::string, std::string> values, int delay) {
    FetchReply r;
    r.task = Reply<void>::Ok({}, delay);
    r.info.Status = LastFetchStatus::Success;
    r.info.FetchTime = std::chrono::system_clock::now();
    r.values = std::move(values);
    return r;
}

// Leaves values unset, so a throttled fetch keeps the earlier fetchedValues and fetchedWaiting as
// they were.
TestFirebaseBackend::FetchReply TestFirebaseBackend::FetchReply::Throttled(
    std::chrono::system_clock::time_point until, int delay) {
    FetchReply r;
    r.task = Reply<void>::Fail(2, "fetching is throttled", delay);
    r.info.Status = LastFetchStatus::Failure;
    r.info.FailureReason = FetchFailureReason::Throttled;
    r.info.ThrottledEndTime = until;
    return r;
}

TestFirebaseBackend::FetchReply TestFirebaseBackend::FetchReply::Error(const std::string& text, int delay) {
    FetchReply r;
    r.task = Reply<void>::Fail(1, text, delay);
    r.info.Status = LastFetchStatus::Failure;
    r.info.FailureReason = FetchFailureReason::Error;
    return r;
}

TestFirebaseBackend::TestFirebaseBackend() = default;
TestFirebaseBackend::~TestFirebaseBackend() = default;

// The reply is chosen at the call, so replies go out in call order even when their delays make the
// tasks end in another order. A scripted reply is used up; the fallback serves only when the
// script is empty.
template <class T>
Task<T> TestFirebaseBackend::Answer(std::deque<Reply<T>>& script, Reply<T> fallback,
                                    std::function<void(const Reply<T>&)> before) {
    Reply<T> r = std::move(fallback);
    if (!script.empty()) {
        r = std::move(script.front());
        script.pop_front();
    }
    TaskCompletionSource<T> source;
    auto guard = lifetime_.guard();
    // Read before the lambda's capture moves r away.
    int delay = r.delayFrames;
    Engine::MainThread::PostAfterFrames(
        delay, [guard, source, r = std::move(r), before = std::move(before)]() mutable {
            // Once the backend is gone the reply is dropped: before, which may hold the backend's
            // this pointer, must not run, and the task is left unended.
            if (!guard.alive()) return;
            // Runs ahead of the task's end, so code that sees the task ended also sees the backend
            // state that belongs to it.
            if (before) before(r);
            switch (r.outcome) {
                case TaskStatus::Completed:
                    source.TrySetResult(std::move(r.value));
                    break;
                case TaskStatus::Faulted:
                    source.TrySetExceptions(r.errors);
                    break;
                default:
                    source.TrySetCanceled();
                    break;
            }
        });
    return source.GetTask();
}

Task<DependencyStatus> TestFirebaseBackend::CheckAndFixDependenciesAsync() {
    ++dependencyChecks;
    return Answer(dependencyReplies, Reply<DependencyStatus>::Ok(DependencyStatus::Available));
}

void TestFirebaseBackend::LogEvent(const std::string& name, const std::vector<Parameter>& parameters) {
    if (collectionEnabled) events.push_back({name, parameters});
}

// The defaults are replaced as a whole and at once, even when the scripted reply later faults or
// cancels.
Task<void> TestFirebaseBackend::SetDefaultsAsync(const std::map<std::string, DefaultValue>& d) {
    defaultsSet.push_back(d);
    defaults = d;
    return Answer(setDefaultsReplies, Reply<void>::Ok());
}

Task<void> TestFirebaseBackend::FetchAsync(std::chrono::seconds cacheExpiration) {
    fetches.push_back(cacheExpiration);
    FetchReply r;
    if (!fetchReplies.empty()) {
        r = std::move(fetchReplies.front());
        fetchReplies.pop_front();
    } else {
        r.info = info;
        r.info.Status = LastFetchStatus::Success;
        r.info.FailureReason = FetchFailureReason::Invalid;
        r.info.FetchTime = std::chrono::system_clock::now();
    }
    // Pending lasts until the reply falls due; the hook below then puts the reply's info in place,
    // whatever the task's outcome.
    info.Status = LastFetchStatus::Pending;
    // Answer takes its reply from this queue before it returns, so a local one is enough. It
    // always holds one entry, hence the fallback passed below is not used.
    std::deque<Reply<void>> one{r.task};
    auto after = r.info;
    auto values = r.values;
    return Answer<void>(one, Reply<void>::Ok(), [this, after, values](const Reply<void>&) {
        info = after;
        if (values) {
            fetchedValues = *values;
            fetchedWaiting = true;
        }
    });
}

// The fallback's answer is fixed at the call, while the hook tests fetchedWaiting again when the
// reply falls due. A scripted completed reply activates waiting values even if its own value is
// false.
Task<bool> TestFirebaseBackend::ActivateAsync() {
    ++activations;
    // A completed activation makes the waiting fetched values current; the default reply answers
    // whether there were any.
    return Answer<bool>(activateReplies, Reply<bool>::Ok(fetchedWaiting), [this](const Reply<bool>& r) {
        if (r.outcome != TaskStatus::Completed || !fetchedWaiting) return;
        // Replaces the whole map: a key the last fetch lacked falls back to its default.
        activeValues = fetchedValues;
        fetchedWaiting = false;
    });
}

// With a default of "1" and a fetched "2" for a key, this gives "1" until an activation completes,
// then "2". A key known to neither map gives an empty string marked StaticValue.
ConfigValue TestFirebaseBackend::GetValue(const std::string& key) const {
    if (auto it = activeValues.find(key); it != activeValues.end())
        return ConfigValue(it->second, ValueSource::RemoteValue);
    if (auto it = defaults.find(key); it != defaults.end()) return ConfigValue::FromDefault(it->second);
    return ConfigValue(std::string(), ValueSource::StaticValue);
}

Task<void> TestFirebaseBackend::SubscribeAsync(const std::string& topic) {
    topics.push_back(topic);
    return Answer(subscribeReplies, Reply<void>::Ok());
}

Task<void> TestFirebaseBackend::RequestPermissionAsync() {
    ++permissionRequests;
    return Answer(permissionReplies, Reply<void>::Ok());
}

Task<std::string> TestFirebaseBackend::GetTokenAsync() {
    ++messagingTokenRequests;
    return Answer(messagingTokenReplies, Reply<std::string>::Ok(defaultMessagingToken));
}

Task<std::string> TestFirebaseBackend::GetInstallationsTokenAsync(bool forceRefresh) {
    installationsTokenRequests.push_back(forceRefresh);
    return Answer(installationsTokenReplies, Reply<std::string>::Ok(defaultInstallationsToken));
}

}  // namespace Firebase
