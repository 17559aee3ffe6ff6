#pragma once
// The Facebook functions of the game services (implemented by the commerce SDK helper on top of
// FacebookSDK::FacebookSDKHelper). Every operation is called on the main thread; callbacks run there
// later, once each. A bool result says whether the request was accepted.
#include <functional>
#include <memory>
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
    virtual bool Share(const std::string& title, const std::string& desc, const std::string& imgUrl,
                       const std::string& targetUrl, Finished onFinished) = 0;
    // An app event with a value to sum.
    virtual bool AddAction(const std::string& actionId, const ObjectMap& datas, float valueToSum) = 0;
    // A purchase of the amount in the currency.
    virtual bool AddLogPurchase(double logPurchase, const std::string& currency, const ObjectMap& datas) = 0;
};

}  // namespace Qor::SDK
