#pragma once
// The Facebook functions of the game services (implemented by the commerce SDK helper on top of
// FacebookSDK::FacebookSDKHelper). Every operation is called on the main thread; callbacks run there
// later, once each. A bool result says whether the request was accepted.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "FacebookSDK/FacebookUserInfo.h"
#include "libbase/ObjectMap.h"

namespace Qor::SDK {

class IFacebookFunc {
  public:
    // ok, and the user (null when the login failed).
    using LoginFinished = std::function<void(bool, std::shared_ptr<FacebookSDK::FacebookUserInfo>)>;
    using Finished = std::function<void(bool)>;

    virtual ~IFacebookFunc() = default;
    // Initialises Facebook if not yet done.
    virtual void Init() = 0;
    virtual bool InitOK() = 0;
    // Logs in (or reuses a login); false when no callback is given.
    virtual bool Login(LoginFinished onLoginFinished) = 0;
    // Logs out and calls back with true.
    virtual bool Logout(Finished onLogoutFinished) = 0;
    // Shares a link; false for a null title or description or an address that is not absolute.
    virtual bool Share(const std::optional<std::string>& title, const std::optional<std::string>& desc,
                       const std::optional<std::string>& imgUrl, const std::optional<std::string>& targetUrl,
                       Finished onFinished) = 0;
    // An app event with a value to sum. The helper may add entries (the distinct id) to the
    // caller's map.
    virtual bool AddAction(const std::string& actionId, ObjectMap& datas, float valueToSum) = 0;
    // A purchase of the amount in the currency; datas may be null (a new map is used) and may get
    // entries added.
    virtual bool AddLogPurchase(double logPurchase, const std::string& currency, ObjectMap* datas) = 0;
};

}  // namespace Qor::SDK
