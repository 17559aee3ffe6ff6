#pragma once
// The backend that lets the launcher run for real on a desktop (configuration: DesktopFirebaseConfig,
// docs/services.md). Remote configuration comes over HTTP(S) from the configured address, or from a
// file; analytics events are appended to a JSON-lines file; the messaging and installations tokens
// are random texts generated on first use and kept in memory for the process (never written to a
// file or a log); push messages are taken from a spool folder.
//
// Created with Create. A worker thread does the HTTP transfers and the spool scans; their results
// reach the main thread through Engine::MainThread, so the main thread never waits for the network,
// and are dropped when the backend is gone by then (its Lifetime guards them). Operations and events: main
// thread only. Destroying the backend stops the worker and cancels fetches still under way.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/Lifetime.h"
#include "platform/firebase/BackgroundWorker.h"
#include "platform/firebase/DesktopFirebaseConfig.h"
#include "platform/firebase/IFirebaseBackend.h"
#include "platform/firebase/TaskCompletionSource.h"

namespace Firebase {

class DesktopFirebaseBackend : public IFirebaseBackend {
  public:
    static std::shared_ptr<DesktopFirebaseBackend> Create(DesktopFirebaseConfig config);
    ~DesktopFirebaseBackend() override;

    Task<DependencyStatus> CheckAndFixDependenciesAsync() override;
    std::shared_ptr<FirebaseApp> DefaultInstance() override;
    void SetAnalyticsCollectionEnabled(bool enabled) override;
    void LogEvent(const std::string& name, const std::vector<Parameter>& parameters) override;
    Task<void> SetDefaultsAsync(const std::map<std::string, DefaultValue>& defaults) override;
    Task<void> FetchAsync(std::chrono::seconds cacheExpiration) override;
    Task<bool> ActivateAsync() override;
    ConfigValue GetValue(const std::string& key) const override;
    ConfigInfo Info() const override;
    Engine::Event<const FirebaseMessage&>& MessageReceived() override { return messageReceived_; }
    Engine::Event<const std::string&>& TokenReceived() override { return tokenReceived_; }
    Task<void> SubscribeAsync(const std::string& topic) override;
    Task<void> RequestPermissionAsync() override;
    Task<std::string> GetTokenAsync() override;
    Task<std::string> GetInstallationsTokenAsync(bool forceRefresh) override;

    // Main thread: has the worker look into the spool folder now (it also does so every
    // spoolPollSeconds).
    void ScanSpoolNow();
    const DesktopFirebaseConfig& Config() const { return config_; }
    const std::set<std::string>& SubscribedTopics() const { return topics_; }

    // Remote-configuration answers larger than this are refused.
    static constexpr std::size_t kMaxConfigBytes = 4 * 1024 * 1024;

    struct FetchOutcome;  // what the worker brings back from one fetch

  private:
    explicit DesktopFirebaseBackend(DesktopFirebaseConfig config);
    void Start();
    void FinishFetch(const FetchOutcome& outcome, TaskCompletionSource<void> source);
    void ScanSpool();  // worker thread; reads only config_, guard_ and stopping_

    DesktopFirebaseConfig config_;
    std::shared_ptr<FirebaseApp> app_;
    bool collectionEnabled_ = true;
    bool analyticsWarned_ = false;
    std::map<std::string, DefaultValue> defaults_;
    std::map<std::string, std::string> fetched_, active_;
    bool fetchedWaiting_ = false;  // fetched values not yet activated
    bool hasFetched_ = false;
    ConfigInfo info_;
    std::vector<TaskCompletionSource<void>> fetchesUnderWay_;
    std::set<std::string> topics_;
    std::string messagingToken_;
    std::string installationsToken_;
    std::chrono::steady_clock::time_point installationsTokenExpiry_{};
    Engine::Event<const FirebaseMessage&> messageReceived_;
    Engine::Event<const std::string&> tokenReceived_;
    Engine::Lifetime lifetime_;
    Engine::LifetimeGuard guard_ = lifetime_.guard();  // read by the worker; never changes
    std::atomic<bool> stopping_{false};
    std::unique_ptr<BackgroundWorker> worker_;  // last: stopped before the rest goes
};

}  // namespace Firebase
