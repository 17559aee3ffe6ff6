/*
 * Forwards each call to the backend that the client layer supplies and turns the answers to login
 * and profile requests into a FacebookResult. Login goes on to GetFacebookUserInfo once the
 * backend reports a logged-in user, and the raw answer of that query passes through ParseUserInfo.
 * A login or profile request made before initialisation is answered through the callback before
 * the call returns; otherwise the answer comes from the backend's callback, whose lambda holds its
 * own copy of the caller's callback.
 */
#include "FacebookSDK/FacebookSDKHelper.h"

#include <exception>

#include "platform/engine/Log.h"
#include "platform/facebook/FacebookClient.h"

namespace FacebookSDK {
namespace {

// Asked for on each use and not stored here; a caller that keeps the shared pointer in a local
// keeps the backend alive until it returns.
std::shared_ptr<Facebook::IFacebookBackend> Backend() {
    return Facebook::FacebookClient::Backend();
}

// Invoking an empty std::function throws std::bad_function_call, so the callback is tested first.
void Call(const FacebookSDKHelper::ResultCallback& cb, const FacebookResult& r) {
    if (cb) cb(r);
}

// A member as text: text as it is, null or absent as nullopt, anything else as its JSON text.
std::optional<std::string> Member(const nlohmann::json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return std::nullopt;
    // A string is taken with get because dump() would keep its JSON quotes; a number such as 42
    // becomes the text 42.
    return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

const std::string FacebookSDKHelper::NotInitializedText =
    "Facebook SDK is not initialized, please call FacebookSDKHelper.Init at application start-up first";
const std::string FacebookSDKHelper::NotLoggedInText =
    "SDK has not login, please ensure has login facebook, call login method first";

void FacebookSDKHelper::Init(bool activateApp) {
    auto b = Backend();
    if (!b->IsInitialized()) {
        // The flag is captured by value because the callback may run after this method has
        // returned.
        b->Init([activateApp] {
            if (activateApp) ActivateApp();
        });
    } else if (activateApp) {
        ActivateApp();
    }
}

bool FacebookSDKHelper::IsInitialized() {
    return Backend()->IsInitialized();
}
bool FacebookSDKHelper::IsLoggedIn() {
    return Backend()->IsLoggedIn();
}
void FacebookSDKHelper::ActivateApp() {
    Backend()->ActivateApp();
}

void FacebookSDKHelper::Login(ResultCallback facebookResult) {
    auto b = Backend();
    if (!b->IsInitialized()) {
        FacebookResult r;
        r.errorMsg = NotInitializedText;
        Call(facebookResult, r);
        return;
    }
    b->LogInWithReadPermissions({"public_profile", "email"},
                                [facebookResult](const Facebook::LoginResult& answer) {
                                    // The backend's login state decides here, not the error text:
                                    // an answer without an error while nobody is logged in gives
                                    // an empty errorMsg, a null info and loginStatus false.
                                    if (!Backend()->IsLoggedIn()) {
                                        FacebookResult r;
                                        r.errorMsg = answer.Error;
                                        Call(facebookResult, r);
                                        return;
                                    }
                                    // Covers only what is thrown before GetFacebookUserInfo
                                    // returns. The user is already logged in at this point, so the
                                    // result carries loginStatus true beside the exception's text.
                                    try {
                                        GetFacebookUserInfo(facebookResult);
                                    } catch (const std::exception& e) {
                                        FacebookResult r;
                                        r.errorMsg = e.what();
                                        r.loginStatus = true;
                                        Call(facebookResult, r);
                                    }
                                });
}

void FacebookSDKHelper::GetFacebookUserInfo(ResultCallback action) {
    auto b = Backend();
    FacebookResult r;
    // Initialisation is tested before login, so a call made before Init gets NotInitializedText
    // rather than NotLoggedInText.
    if (!b->IsInitialized()) {
        r.errorMsg = NotInitializedText;
        Call(action, r);
        return;
    }
    if (!b->IsLoggedIn()) {
        r.errorMsg = NotLoggedInText;
        Call(action, r);
        return;
    }
    b->API(UserInfoQuery, Facebook::HttpMethod::GET, [action](const Facebook::GraphResult& answer) {
        Engine::Log::Info(answer.RawResult);
        // Separate from the outer r, which serves only the two early returns.
        FacebookResult r;
        // ParseUserInfo does not return null, so info is set even when the query failed; a
        // receiver has to look at errorMsg to tell.
        r.info = ParseUserInfo(answer.RawResult);
        r.loginStatus = true;
        // The user is logged in either way; an error of the profile query says why the record is empty.
        r.errorMsg = answer.Error;
        Call(action, r);
    });
}

std::shared_ptr<FacebookUserInfo> FacebookSDKHelper::ParseUserInfo(const std::string& rawResult) {
    auto info = std::make_shared<FacebookUserInfo>();
    // The last argument turns parse exceptions off: malformed text gives a discarded value
    // instead. Text such as [1] parses but is no object, so it ends in the same empty record.
    auto j = nlohmann::json::parse(rawResult, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return info;
    // For example, {"id":7,"name":null} gives user_id "7", user_name nullopt and user_email "".
    info->user_name = Member(j, "name");
    info->user_id = Member(j, "id");
    info->user_email = Member(j, "email").value_or("");
    auto pic = j.find("picture");
    // The address sits two levels down, as in {"picture":{"data":{"url":"x"}}}. If a level is
    // absent or not an object, user_picture_url keeps its empty default.
    if (pic != j.end() && pic->is_object()) {
        auto data = pic->find("data");
        if (data != pic->end() && data->is_object())
            info->user_picture_url = Member(*data, "url").value_or("");
    }
    return info;
}

void FacebookSDKHelper::Logout() {
    Backend()->LogOut();
}

void FacebookSDKHelper::LogEvent(const std::string& eventName, std::optional<float> valueToSum,
                                 const nlohmann::ordered_json& parameters) {
    // An absent valueToSum is passed on as nullopt rather than as zero, which keeps the two cases
    // distinct.
    Backend()->LogAppEvent(eventName, valueToSum, parameters);
}

void FacebookSDKHelper::LogPurchase(double logPurchase, const std::string& currency,
                                    const nlohmann::ordered_json& parameters) {
    Backend()->LogPurchase(logPurchase, currency, parameters);
}

void FacebookSDKHelper::Share(const std::string& contentUri, const std::string& shareTitle,
                              const std::string& shareDescription, const std::string& shareImageUri,
                              std::function<void(bool)> shareResult) {
    Backend()->ShareLink(contentUri, shareTitle, shareDescription, shareImageUri,
                         [shareResult](const Facebook::ShareResult& answer) {
                             // The raw text is required too, so an answer with no error, no
                             // cancellation and nothing else in it reports false.
                             bool ok = answer.Error.empty() && !answer.Cancelled && !answer.RawResult.empty();
                             if (shareResult) shareResult(ok);
                         });
}

void FacebookSDKHelper::GetProfilePhoto(
    std::function<void(std::shared_ptr<const Facebook::Picture>)> action) {
    Backend()->API("/me/picture", Facebook::HttpMethod::GET, [action](const Facebook::GraphResult& answer) {
        if (!action) return;
        // An error outweighs an image: when the answer carries both, action receives null.
        action(answer.Error.empty() && answer.Texture ? answer.Texture : nullptr);
    });
}

}  // namespace FacebookSDK
