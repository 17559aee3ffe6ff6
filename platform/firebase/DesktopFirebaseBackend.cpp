/*
 * Stands in for the Firebase services on a desktop: remote configuration comes from a URL or a
 * file, analytics events go to a file as JSON lines, and messages are read from JSON files in a
 * spool folder. Fetches and folder scans run on one worker thread, which hands results to the main
 * thread, where the configuration state changes. Fetched values pass through three steps:
 * FetchAsync obtains them, FinishFetch stores them as waiting, and ActivateAsync makes them
 * visible to GetValue. The other asynchronous calls return tasks that are already complete.
 */
#include "platform/firebase/DesktopFirebaseBackend.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/firebase/FirebaseException.h"
#include "platform/firebase/HttpGetRequest.h"
#include "platform/firebase/MessagingError.h"

namespace fs = std::filesystem;

namespace Firebase {

// Carries a fetch's result from the worker to the main thread. It starts as Failed, so a path that
// only sets error is already a complete failure answer.
struct DesktopFirebaseBackend::FetchOutcome {
    enum Kind { Ok, Throttled, Failed } kind = Failed;
    std::map<std::string, std::string> values;
    long throttleSeconds = 0;
    std::string error;
};

namespace {

// Remote-configuration error codes of FirebaseException.
constexpr int kFetchFailed = 1;
constexpr int kFetchThrottled = 2;

// Appends 128 hex digits to the prefix: 16 draws of 32 bits, 8 digits each. The low half of each
// byte comes first, so a draw of 0x1234ABCD gives "dcba4321".
std::string RandomToken(const char* prefix) {
    static const char* digits = "0123456789abcdef";
    std::random_device rd;
    std::string t = prefix;
    for (int i = 0; i < 16; ++i) {
        unsigned v = rd();
        for (int k = 0; k < 4; ++k) {
            t += digits[(v >> (k * 8)) & 0xF];
            t += digits[(v >> (k * 8 + 4)) & 0xF];
        }
    }
    return t;
}

// {"key": value, ...}: text as it is, other JSON values as their JSON text.
DesktopFirebaseBackend::FetchOutcome ParseValues(const std::string& text, const std::string& where) {
    DesktopFirebaseBackend::FetchOutcome o;
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        o.error = where + " is not valid JSON";
        return o;
    }
    if (!j.is_object()) {
        o.error = where + " is not a JSON object";
        return o;
    }
    for (auto& [k, v] : j.items()) {
        // A null leaves the key out, so GetValue falls back to the default. For example
        // {"a":5,"b":null} yields only a, with the text "5".
        if (v.is_null()) continue;
        o.values[k] = v.is_string() ? v.get<std::string>() : v.dump();
    }
    o.kind = DesktopFirebaseBackend::FetchOutcome::Ok;
    return o;
}

template <class T>
Task<T> Failed(int code, const std::string& text) {
    // The error travels in a finished task, so callers handle an early refusal the same way as a
    // failed request.
    return TaskCompletionSource<T>::FromException(std::make_exception_ptr(FirebaseException(code, text)));
}

}  // namespace

std::shared_ptr<DesktopFirebaseBackend> DesktopFirebaseBackend::Create(DesktopFirebaseConfig config) {
    std::shared_ptr<DesktopFirebaseBackend> b(new DesktopFirebaseBackend(std::move(config)));
    // The worker starts only after the constructor has finished, since its idle function uses the
    // members of this object.
    b->Start();
    return b;
}

DesktopFirebaseBackend::DesktopFirebaseBackend(DesktopFirebaseConfig config) : config_(std::move(config)) {
    app_ = std::make_shared<FirebaseApp>(FirebaseApp{"[DEFAULT]", config_.projectId});
    if (!config_.loadError.empty())
        Engine::Log::Warning("firebase desktop backend: configuration not used: " + config_.loadError);
}

void DesktopFirebaseBackend::Start() {
    if (!config_.spoolFolder.empty()) {
        std::error_code ec;
        // An error is ignored here: a folder that cannot be opened simply gives a scan without
        // files.
        fs::create_directories(config_.Resolve(config_.spoolFolder), ec);
    }
    // Polls at most every 50 ms: a setting of 0.01 becomes 50 ms, and 2.5 becomes 2500 ms.
    auto interval =
        std::chrono::milliseconds(static_cast<long long>(std::max(0.05, config_.spoolPollSeconds) * 1000));
    worker_ = std::make_unique<BackgroundWorker>([this] { ScanSpool(); }, interval);
}

DesktopFirebaseBackend::~DesktopFirebaseBackend() {
    // The order matters. The flag lets a running scan end after its current file, reset then waits
    // for the worker while the members it uses still exist, and only then are the fetches that can
    // no longer finish cancelled.
    stopping_ = true;
    worker_.reset();
    for (auto& f : fetchesUnderWay_) f.TrySetCanceled();
}

Task<DependencyStatus> DesktopFirebaseBackend::CheckAndFixDependenciesAsync() {
    // A configuration that failed to load overrides the configured status.
    return TaskCompletionSource<DependencyStatus>::FromResult(
        config_.loadError.empty() ? config_.dependencyStatus : DependencyStatus::UnavailableInvalid);
}

std::shared_ptr<FirebaseApp> DesktopFirebaseBackend::DefaultInstance() {
    return app_;
}

void DesktopFirebaseBackend::SetAnalyticsCollectionEnabled(bool enabled) {
    collectionEnabled_ = enabled;
}

void DesktopFirebaseBackend::LogEvent(const std::string& name, const std::vector<Parameter>& parameters) {
    if (!collectionEnabled_ || config_.analyticsFile.empty()) return;
    nlohmann::ordered_json line;
    line["time"] = ConfigInfo::TimeText(std::chrono::system_clock::now());
    line["name"] = name;
    line["params"] = nlohmann::ordered_json::object();
    for (auto& p : parameters) line["params"][p.Name()] = p.JsonValue();
    fs::path path = config_.Resolve(config_.analyticsFile);
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::app | std::ios::binary);
    // Text that is not valid UTF-8 gets replacement characters; with the default handler dump
    // would throw and the event would be lost.
    out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    // Flushing brings a write error into the stream state before the test below, which warns once
    // and then stays quiet.
    out.flush();
    if (!out && !analyticsWarned_) {
        analyticsWarned_ = true;
        Engine::Log::Warning("firebase desktop backend: cannot append analytics events to " + path.string());
    }
}

Task<void> DesktopFirebaseBackend::SetDefaultsAsync(const std::map<std::string, DefaultValue>& defaults) {
    // Replaces the whole set, so keys from an earlier call that are missing here lose their
    // default.
    defaults_ = defaults;
    return TaskCompletionSource<void>::FromResult();
}

Task<void> DesktopFirebaseBackend::FetchAsync(std::chrono::seconds cacheExpiration) {
    auto now = std::chrono::system_clock::now();
    // With an expiration of 3600 s, a fetch that succeeded 10 minutes ago is answered without a
    // request. Zero skips this shortcut. The test comes before the throttle test, so fresh values
    // count as a success even while throttled.
    if (hasFetched_ && cacheExpiration.count() > 0 && now - info_.FetchTime < cacheExpiration) {
        info_.Status = LastFetchStatus::Success;
        info_.FailureReason = FetchFailureReason::Invalid;
        return TaskCompletionSource<void>::FromResult();
    }
    if (now < info_.ThrottledEndTime) {
        info_.Status = LastFetchStatus::Failure;
        info_.FailureReason = FetchFailureReason::Throttled;
        return Failed<void>(kFetchThrottled,
                            "fetching is throttled until " + ConfigInfo::TimeText(info_.ThrottledEndTime));
    }
    std::string url = config_.remoteConfigUrl;
    std::string file = config_.Resolve(config_.remoteConfigFile);
    if (url.empty() && file.empty()) {
        info_.Status = LastFetchStatus::Failure;
        info_.FailureReason = FetchFailureReason::Error;
        return Failed<void>(kFetchFailed, "no remote configuration source is configured");
    }
    TaskCompletionSource<void> source;
    // Drops finished fetches so that the list does not grow with each call; those kept are the
    // ones the destructor may have to cancel.
    fetchesUnderWay_.erase(std::remove_if(fetchesUnderWay_.begin(), fetchesUnderWay_.end(),
                                          [](auto& f) { return f.GetTask().IsCompleted(); }),
                           fetchesUnderWay_.end());
    fetchesUnderWay_.push_back(source);
    info_.Status = LastFetchStatus::Pending;
    Engine::LifetimeGuard guard = guard_;
    int timeout = config_.fetchTimeoutSeconds;
    long throttle = config_.throttleSeconds;
    BackgroundWorker* worker = worker_.get();
    // Runs on the worker thread with its own copies of the settings. The raw worker pointer is
    // captured because worker_.reset() clears worker_ before the worker's destructor has joined
    // the thread, while the job may still poll the stop flag.
    worker_->Post([this, guard, source, url, file, timeout, throttle, worker]() mutable {
        FetchOutcome o;
        // The URL wins when both sources are set; the file is not tried after a failed request.
        if (!url.empty()) {
            auto a = HttpGetRequest::Get(url, timeout, kMaxConfigBytes, worker->StopFlag());
            if (!a.transferred) {
                o.error = "remote configuration request failed: " + a.error;
            } else if (a.status == 429) {
                o.kind = FetchOutcome::Throttled;
                // The server's own waiting time takes precedence over the configured one.
                o.throttleSeconds = a.retryAfterSeconds.value_or(throttle);
            } else if (a.status != 200) {
                o.error = "remote configuration request answered HTTP " + std::to_string(a.status);
            } else {
                o = ParseValues(a.body, "the remote configuration answer");
            }
        } else {
            std::ifstream in(file, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            if (!in)
                o.error = "cannot read the remote configuration file " + file;
            else if (text.str().size() > kMaxConfigBytes)
                o.error = "the remote configuration file is too large";
            else
                o = ParseValues(text.str(), "the remote configuration file");
        }
        // The backend is being destroyed, and its destructor cancels this fetch after the join.
        if (worker->Stopping()) return;
        // `this` is touched only on the main thread, after the guard says the backend lives.
        Engine::MainThread::Post([this, guard, source, o = std::move(o)]() mutable {
            if (guard.alive())
                FinishFetch(o, source);
            else
                source.TrySetCanceled();
        });
    });
    return source.GetTask();
}

void DesktopFirebaseBackend::FinishFetch(const FetchOutcome& o, TaskCompletionSource<void> source) {
    auto now = std::chrono::system_clock::now();
    switch (o.kind) {
        case FetchOutcome::Ok:
            // The values wait here and GetValue does not see them until ActivateAsync. The state
            // is updated before the source completes, so whoever is told of the result finds
            // Info() up to date.
            fetched_ = o.values;
            fetchedWaiting_ = true;
            hasFetched_ = true;
            info_.Status = LastFetchStatus::Success;
            info_.FailureReason = FetchFailureReason::Invalid;
            info_.FetchTime = now;
            source.TrySetResult();
            break;
        case FetchOutcome::Throttled:
            info_.Status = LastFetchStatus::Failure;
            info_.FailureReason = FetchFailureReason::Throttled;
            // A 60 s wait answered at 12:00:00 blocks fetches until 12:01:00. Values and FetchTime
            // from an earlier success stay as they were.
            info_.ThrottledEndTime = now + std::chrono::seconds(o.throttleSeconds);
            source.TrySetException(std::make_exception_ptr(FirebaseException(
                kFetchThrottled,
                "fetching is throttled until " + ConfigInfo::TimeText(info_.ThrottledEndTime))));
            break;
        case FetchOutcome::Failed:
            info_.Status = LastFetchStatus::Failure;
            info_.FailureReason = FetchFailureReason::Error;
            source.TrySetException(std::make_exception_ptr(FirebaseException(kFetchFailed, o.error)));
            break;
    }
}

Task<bool> DesktopFirebaseBackend::ActivateAsync() {
    // True once per batch of successful fetches: a second call without a new fetch answers false.
    bool changed = fetchedWaiting_;
    if (changed) {
        // The whole map is replaced, so a key missing from the new values falls back to its
        // default.
        active_ = fetched_;
        fetchedWaiting_ = false;
    }
    return TaskCompletionSource<bool>::FromResult(changed);
}

ConfigValue DesktopFirebaseBackend::GetValue(const std::string& key) const {
    // An activated value wins over a default, and an unknown key gives empty text marked
    // StaticValue.
    if (auto it = active_.find(key); it != active_.end())
        return ConfigValue(it->second, ValueSource::RemoteValue);
    if (auto it = defaults_.find(key); it != defaults_.end()) return ConfigValue::FromDefault(it->second);
    return ConfigValue(std::string(), ValueSource::StaticValue);
}

ConfigInfo DesktopFirebaseBackend::Info() const {
    return info_;
}

Task<void> DesktopFirebaseBackend::SubscribeAsync(const std::string& topic) {
    // [a-zA-Z0-9-_.~%]{1,900}
    bool valid =
        !topic.empty() && topic.size() <= 900 && std::all_of(topic.begin(), topic.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '%';
        });
    // "news-1" passes, while "/topics/news" is refused because of its slashes.
    if (!valid)
        return Failed<void>(static_cast<int>(MessagingError::InvalidTopicName),
                            "invalid topic name \"" + topic + "\"");
    topics_.insert(topic);
    return TaskCompletionSource<void>::FromResult();
}

Task<void> DesktopFirebaseBackend::RequestPermissionAsync() {
    if (!config_.notificationPermission)
        return Failed<void>(static_cast<int>(MessagingError::NoPermission),
                            "the notification permission was denied");
    return TaskCompletionSource<void>::FromResult();
}

Task<std::string> DesktopFirebaseBackend::GetTokenAsync() {
    // The token is made on the first call and stays the same for the life of this backend, so it
    // is announced only once.
    if (messagingToken_.empty()) {
        messagingToken_ = RandomToken("desktop-fcm-");
        // A new registration is announced too, in a later frame, as the service does.
        Engine::MainThread::PostGuarded(guard_, [this] { tokenReceived_.Invoke(messagingToken_); });
    }
    return TaskCompletionSource<std::string>::FromResult(messagingToken_);
}

Task<std::string> DesktopFirebaseBackend::GetInstallationsTokenAsync(bool forceRefresh) {
    // The steady clock keeps the expiry independent of changes to the system time.
    auto now = std::chrono::steady_clock::now();
    if (forceRefresh || installationsToken_.empty() || now >= installationsTokenExpiry_) {
        installationsToken_ = RandomToken("desktop-fis-");
        // A lifetime of zero or less counts as one second.
        installationsTokenExpiry_ =
            now + std::chrono::seconds(std::max(1, config_.installationsTokenLifetimeSeconds));
    }
    return TaskCompletionSource<std::string>::FromResult(installationsToken_);
}

void DesktopFirebaseBackend::ScanSpoolNow() {
    // Queued on the worker like the idle scan, so two scans never overlap.
    worker_->Post([this] { ScanSpool(); });
}

void DesktopFirebaseBackend::ScanSpool() {
    if (config_.spoolFolder.empty()) return;
    fs::path folder = config_.Resolve(config_.spoolFolder);
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".json") files.push_back(it->path());
    // Directory order is unspecified; sorting delivers messages by file name. The comparison is
    // textual, so "10.json" comes before "9.json".
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
        // Files not yet reached stay in the folder.
        if (stopping_) return;
        std::ifstream in(f, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        in.close();
        std::error_code rm;
        // Removed before parsing, so a malformed file is reported once and not again at each scan.
        fs::remove(f, rm);
        std::string name = f.filename().string();
        try {
            FirebaseMessage m = FirebaseMessage::FromJson(nlohmann::json::parse(text.str()));
            // The guard drops the message if the backend is gone by the time the main thread gets
            // to it.
            Engine::MainThread::PostGuarded(guard_, [this, m = std::move(m)] { messageReceived_.Invoke(m); });
        } catch (const std::exception& e) {
            Engine::MainThread::Post([name] {
                Engine::Log::Warning("firebase desktop backend: spool file " + name +
                                     " is not a message; dropped");
            });
        }
    }
}

}  // namespace Firebase
