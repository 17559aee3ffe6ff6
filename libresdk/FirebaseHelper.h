#pragma once
// The game's access to analytics, remote configuration, push messages and the installations token
// (over the Firebase client layer in platform/firebase, whose backend FirebaseClient chooses). A
// component singleton under "Boot": the SDK manager starts it with Init and hands it the distinct
// id; the game code calls InitFuncs and the rest and hears back through IFirebaseCallbacks.
//
// Main thread only: every task continuation and both messaging handlers run on the main thread.
// The helper holds the game's callbacks (shared) and the backend it subscribed to; continuations
// that arrive after the helper is destroyed do nothing. No token is ever written to a log.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libbase/MonoSingleton.h"
#include "libbase/ObjectMap.h"
#include "libresdk/IFirebaseCallbacks.h"
#include "platform/engine/TypeName.h"
#include "platform/firebase/ConfigValue.h"
#include "platform/firebase/FirebaseApp.h"
#include "platform/firebase/IFirebaseBackend.h"
#include "platform/firebase/Parameter.h"
#include "platform/firebase/Task.h"

namespace Qor::SDK::FirebaseHelper {

class FirebaseHelper : public Qor::Utils::MonoSingleton<FirebaseHelper> {
  public:
    static constexpr const char* TAG = "FirebaseHelper";
    static constexpr const char* UNKNOW_DistinctID = "UNKNOW";
    // The messaging topic every install subscribes to.
    static constexpr const char* Topic = "FirebaseHelper";

    // Dependency check and start-up; onInitEnd(InitOK()) afterwards (may be empty).
    void Init(std::function<void(bool)> onInitEnd);
    using Qor::Utils::MonoSingleton<FirebaseHelper>::Init;
    // Stores the callbacks; with defaults, sets them and fetches at once; with needToken, asks for
    // the installations token (forced refresh). May run before or after Init.
    void InitFuncs(std::shared_ptr<IFirebaseCallbacks> callbacks, std::optional<ObjectMap> defaultConfigs,
                   bool needToken);
    bool InitOK() const { return mInitOK; }
    // nullopt stands for null and gives "UNKNOW".
    void SetDistinctID(std::optional<std::string> distinct_id);

    // Logs one analytics event; false (dropped) before a successful Init. Appends "distinct_id" to
    // the caller's list.
    bool AddAction(const std::string& actionId, std::vector<Firebase::Parameter>& paramList);
    // 64-bit floating-point, 64-bit integer and text values become parameters; null values and
    // values of any other type are left out.
    bool AddAction(const std::string& actionId, const ObjectMap& datas);

    bool RemoteConfigFetchOK() const { return mRemoteConfigFetchOK; }
    Firebase::ConfigValue RemoteConfigGet(const std::string& key) const;
    std::string RemoteConfigGetString(const std::string& key) const;
    // 0, 0 and false when the value cannot be read as that type.
    double RemoteConfigGetDouble(const std::string& key) const;
    std::int64_t RemoteConfigGetLong(const std::string& key) const;
    bool RemoteConfigGetBool(const std::string& key) const;
    std::vector<std::uint8_t> RemoteConfigGetByteArray(const std::string& key) const;

    const std::string& GetToken() const { return mToken; }
    const std::string& GetMessagingToken() const { return mMessagingToken; }

    // Placeholders: always false; the callbacks are never called.
    bool FirestoreInit() { return false; }
    bool FirestoreIsReady() { return false; }
    bool FirestoreSaveUserData(const std::string& colName, const std::string& docName, const ObjectMap& data,
                               std::function<void(bool)> onSaveUserDataEnd);
    bool FirestoreLoadUserData(const std::string& colName, const std::string& docName,
                               std::function<void(bool, ObjectMap)> onLoadEnd);

    // The default remote-configuration values the game gave (null before InitFuncs with defaults).
    const std::optional<ObjectMap>& RemoteConfigs() const { return mRemoteConfigs; }
    const std::shared_ptr<Firebase::FirebaseApp>& App() const { return mApp; }

    void OnDestroy() override;

  private:
    template <class T>
    static bool LogTaskCompletion(const Firebase::Task<T>& task, const std::string& operation);
    static std::shared_ptr<Firebase::IFirebaseBackend> Backend();
    void InitMessaging();
    void RemoteConfigFetchDataAsync();
    void RemoteConfigFetchComplete(const Firebase::Task<void>& fetchTask);
    void RemoteConfigActivateComplete(const Firebase::Task<bool>& activateTask);
    void LogConfigValues();
    void OnMessageReceived(const Firebase::FirebaseMessage& message);
    void OnTokenReceived(const std::string& token);
    void Unsubscribe();

    std::shared_ptr<Firebase::FirebaseApp> mApp;
    bool mInitOK = false;
    bool mRemoteConfigFetchOK = false;
    std::string mDistinctID = UNKNOW_DistinctID;
    std::string mToken;
    std::string mMessagingToken;
    std::optional<std::string> mUserID;  // not used
    std::optional<ObjectMap> mRemoteConfigs;
    std::shared_ptr<IFirebaseCallbacks> mCallbacks;
    std::shared_ptr<Firebase::IFirebaseBackend> mMessagingBackend;  // whose events we handle
};

}  // namespace Qor::SDK::FirebaseHelper

QOR_CLASS_NAME(Qor::SDK::FirebaseHelper::FirebaseHelper, "FirebaseHelper",
               "Qor.SDK.FirebaseHelper.FirebaseHelper")
