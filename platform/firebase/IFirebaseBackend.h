#pragma once
// The operations of the analytics, remote-configuration, messaging and installations service that
// the game services use. Implementations: DesktopFirebaseBackend (runs the launcher for real on a
// desktop) and TestFirebaseBackend (scripted by tests); FirebaseClient holds the one in use.
//
// Every operation is called on the main thread. Asynchronous results are Tasks; the messaging events
// are raised on the main thread. A backend must outlive the handlers subscribed to its events (they
// unsubscribe before it goes); tasks it hands out stay valid after it is gone.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Delegate.h"
#include "platform/firebase/ConfigInfo.h"
#include "platform/firebase/ConfigValue.h"
#include "platform/firebase/DependencyStatus.h"
#include "platform/firebase/FirebaseApp.h"
#include "platform/firebase/FirebaseMessage.h"
#include "platform/firebase/Parameter.h"
#include "platform/firebase/Task.h"

namespace Firebase {

class IFirebaseBackend {
  public:
    virtual ~IFirebaseBackend() = default;

    // App: checks (and where it can, fixes) what the service needs on this device.
    virtual Task<DependencyStatus> CheckAndFixDependenciesAsync() = 0;
    // The default app; meaningful after an Available dependency check.
    virtual std::shared_ptr<FirebaseApp> DefaultInstance() = 0;

    // Analytics: events are dropped while collection is off.
    virtual void SetAnalyticsCollectionEnabled(bool enabled) = 0;
    virtual void LogEvent(const std::string& name, const std::vector<Parameter>& parameters) = 0;

    // Remote configuration. Defaults replace the previous defaults. A fetch with a cache expiration
    // answers from the values fetched last when they are younger than that (zero: always from the
    // source). Activation makes the fetched values current; it answers whether anything changed.
    virtual Task<void> SetDefaultsAsync(const std::map<std::string, DefaultValue>& defaults) = 0;
    virtual Task<void> FetchAsync(std::chrono::seconds cacheExpiration) = 0;
    virtual Task<bool> ActivateAsync() = 0;
    // The current value: activated, else default, else an empty static value.
    virtual ConfigValue GetValue(const std::string& key) const = 0;
    virtual ConfigInfo Info() const = 0;

    // Messaging.
    virtual Engine::Event<const FirebaseMessage&>& MessageReceived() = 0;
    // Raised with a new registration token (handlers must not write it to a log).
    virtual Engine::Event<const std::string&>& TokenReceived() = 0;
    virtual Task<void> SubscribeAsync(const std::string& topic) = 0;
    virtual Task<void> RequestPermissionAsync() = 0;
    // The registration token of this install.
    virtual Task<std::string> GetTokenAsync() = 0;

    // Installations: the auth token of this install, renewed when forced or expired.
    virtual Task<std::string> GetInstallationsTokenAsync(bool forceRefresh) = 0;
};

}  // namespace Firebase
