/*
 * Plays the Facebook service locally from a configuration. Init, login, graph requests and shares
 * pass through Later, which queues their work for a later frame; that work reads the
 * initialisation flag, the token and the configured answers when it runs, not when the request was
 * made. A successful login stores a token whose user id ties later graph requests to a configured
 * account. App activations, events, purchases and successful shares end up in AppendEvent, which
 * writes one JSON line each. Init must have completed before events are recorded or a login can
 * succeed.
 */
#include "platform/facebook/DesktopFacebookBackend.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"

namespace fs = std::filesystem;

namespace Facebook {
namespace {

std::string NowText() {
    std::time_t secs = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%SZ", &tm);
    return buf;
}

// The prefix is followed by 32 hex digits, each taken from the low four bits of a fresh
// random_device value.
std::string RandomToken() {
    static const char* digits = "0123456789abcdef";
    std::random_device rd;
    std::string t = "desktop-fb-";
    for (int i = 0; i < 32; ++i) t += digits[rd() & 0xF];
    return t;
}

// Gives the failure twice: as plain text in Error and as a JSON "error" object in RawResult, so a
// caller can read either.
GraphResult ErrorAnswer(const std::string& message, const std::string& type, int code) {
    GraphResult r;
    r.Error = message;
    nlohmann::ordered_json j;
    j["error"] = {{"message", message}, {"type", type}, {"code", code}};
    r.RawResult = j.dump();
    return r;
}

// "a,b.width(1).height(2),c{d,e}" -> the top-level fields.
std::vector<std::string> SplitFields(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    for (char c : s) {
        if (c == '(' || c == '{') ++depth;
        if (c == ')' || c == '}') --depth;
        // Only a comma outside all brackets separates fields; the one in "c{d,e}" is met at depth
        // 1 and stays in the field. Empty parts, as in "a,,b", are dropped.
        if (c == ',' && depth == 0) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// The number in "name(123)" of a field's modifiers, or the fallback.
int Modifier(const std::string& field, const std::string& name, int fallback) {
    // The leading dot and the bracket make the whole modifier name match. In "picture.width(120)"
    // the match is at 7, so the number starts at 7 + 5 + 2 = 14 and stoi stops at the closing
    // bracket.
    auto at = field.find("." + name + "(");
    if (at == std::string::npos) return fallback;
    try {
        return std::stoi(field.substr(at + name.size() + 2));
    } catch (...) {
        return fallback;
    }
}

std::string ContentType(const fs::path& p) {
    std::string ext = p.extension().string();
    // The cast to unsigned char matters: tolower is undefined for negative char values, which
    // bytes beyond ASCII can be.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".gif") return "image/gif";
    return "application/octet-stream";
}

}  // namespace

// A configuration that failed to load does not stop construction; the backend runs with the values
// it was given and logs the reason.
DesktopFacebookBackend::DesktopFacebookBackend(DesktopFacebookConfig config) : config_(std::move(config)) {
    if (!config_.loadError.empty())
        Engine::Log::Warning("facebook desktop backend: configuration not used: " + config_.loadError);
}

DesktopFacebookBackend::~DesktopFacebookBackend() = default;

// The callbacks passed here capture this, so they are wrapped in the lifetime guard, which drops
// them once the backend is gone. A configured delay of 3 posts with 2; 1, 0 and negative values
// all post with 0.
void DesktopFacebookBackend::Later(std::function<void()> fn) {
    // The queue runs at the start of the next frame: one frame later is a delay of 0.
    Engine::MainThread::PostAfterFrames(std::max(0, config_.answerDelayFrames - 1),
                                        lifetime_.guard().Wrap(std::move(fn)));
}

void DesktopFacebookBackend::Init(std::function<void()> onInitComplete) {
    Later([this, onInitComplete = std::move(onInitComplete)] {
        // Set before the callback, so that the callback can already record events or activate the
        // app.
        initialized_ = true;
        if (onInitComplete) onInitComplete();
    });
}

void DesktopFacebookBackend::ActivateApp() {
    if (!initialized_) {
        Engine::Log::Warning("facebook desktop backend: app activation before initialisation dropped");
        return;
    }
    AppendEvent({{"kind", "activate"}});
}

// The token holds just the user id, so the account is looked up anew on each call. The result is
// null when logged out or when no account has that id, and otherwise points into config_.
const DesktopFacebookConfig::Account* DesktopFacebookBackend::LoggedInAccount() const {
    if (!token_) return nullptr;
    for (auto& a : config_.accounts)
        if (a.id == token_->UserId) return &a;
    return nullptr;
}

void DesktopFacebookBackend::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                                      std::function<void(const LoginResult&)> callback) {
    Later([this, permissions, callback = std::move(callback)] {
        LoginResult r;
        const auto& login = config_.login;
        const DesktopFacebookConfig::Account* account = nullptr;
        // An empty configured id picks the first account; an id that matches none leaves account
        // null, which is reported further down.
        for (auto& a : config_.accounts)
            if (login.account.empty() || a.id == login.account) {
                account = &a;
                break;
            }
        // The order decides which error wins: missing initialisation comes before the configured
        // answer, and a missing account matters only if that answer is "accept".
        if (!initialized_) {
            r.Error = "the SDK is not initialised";
        } else if (login.answer == "cancel") {
            r.Cancelled = true;
            r.Error = login.error;
            r.RawResult = R"({"cancelled":true})";
        } else if (login.answer != "accept") {
            r.Error = login.error.empty() ? "login failed" : login.error;
        } else if (!account) {
            r.Error = "no desktop account to log in with";
        } else {
            AccessToken t;
            t.TokenString = RandomToken();
            t.UserId = account->id;
            // Permissions are granted as asked, except "email" for an account without an address.
            // Asking for "email" alone then yields a login with no permissions.
            for (auto& p : permissions)
                if (p != "email" || !account->email.empty()) t.Permissions.push_back(p);
            // 24 * 60 hours is 60 days.
            t.ExpirationTime = std::chrono::system_clock::now() + std::chrono::hours(24 * 60);
            // Stored before the callback runs, so IsLoggedIn is already true inside it. The
            // cancelled and failed branches leave an earlier token in place.
            token_ = t;
            r.Token = t;
            nlohmann::ordered_json raw;  // never the token itself
            raw["user_id"] = t.UserId;
            std::string granted;
            for (auto& p : t.Permissions) granted += (granted.empty() ? "" : ",") + p;
            raw["granted_permissions"] = granted;
            r.RawResult = raw.dump();
        }
        if (callback) callback(r);
    });
}

// Takes effect at once, without Later; graph requests still waiting in the queue will find no
// account.
void DesktopFacebookBackend::LogOut() {
    token_.reset();
}

GraphResult DesktopFacebookBackend::AnswerGraph(const std::string& query, HttpMethod method) const {
    std::string q = query;
    while (!q.empty() && q.front() == '/') q.erase(0, 1);
    // Configured answers come before the checks for initialisation, login and method, so they also
    // apply when logged out. The whole query is compared, parameters included: key "/me?fields=id"
    // matches "me?fields=id" but not "me".
    for (auto& [key, answer] : config_.graph) {
        std::string k = key;
        while (!k.empty() && k.front() == '/') k.erase(0, 1);
        if (k != q) continue;
        GraphResult r;
        r.RawResult = answer.raw;
        r.Error = answer.error;
        return r;
    }
    // "me?fields=id,name" splits into path "me" and params "fields=id,name"; without a "?" the
    // whole text is the path.
    std::string path = q.substr(0, q.find('?'));
    std::string params = q.find('?') == std::string::npos ? std::string() : q.substr(q.find('?') + 1);
    if (!initialized_) return ErrorAnswer("the SDK is not initialised", "SDKError", 1);
    const auto* account = LoggedInAccount();
    if (!account)
        return ErrorAnswer("An active access token must be used to query information about the current user.",
                           "OAuthException", 2500);
    if (method != HttpMethod::GET)
        return ErrorAnswer("Unsupported request method.", "GraphMethodException", 100);

    if (path == "me") {
        std::string fields = "id,name";
        std::istringstream ps(params);
        // Parameters other than "fields" are ignored, and the last "fields" wins; 7 is the length
        // of "fields=".
        for (std::string kv; std::getline(ps, kv, '&');)
            if (kv.rfind("fields=", 0) == 0) fields = kv.substr(7);
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        // token_ can be dereferenced here because LoggedInAccount returned an account, which
        // requires a token.
        bool email = std::find(token_->Permissions.begin(), token_->Permissions.end(), "email") !=
                     token_->Permissions.end();
        for (auto& f : SplitFields(fields)) {
            // Cuts off modifiers and subfields: "picture.width(120)" is looked up as "picture".
            std::string name = f.substr(0, f.find_first_of(".({"));
            if (name == "id")
                j["id"] = account->id;
            else if (name == "name")
                j["name"] = account->name;
            else if (name == "email") {
                // Without the permission or an address the key is left out, and the request still
                // succeeds.
                if (email && !account->email.empty()) j["email"] = account->email;
            } else if (name == "picture") {
                // The sizes asked for are echoed with a default of 50; no image is read or scaled
                // here.
                nlohmann::ordered_json data;
                data["height"] = Modifier(f, "height", 50);
                data["is_silhouette"] = account->pictureUrl.empty();
                data["url"] = account->pictureUrl;
                data["width"] = Modifier(f, "width", 50);
                j["picture"]["data"] = data;
            } else {
                // One unknown field fails the whole request, and the fields gathered so far are
                // discarded.
                return ErrorAnswer(
                    "(#100) Tried accessing nonexisting field (" + name + ") on node type (User)",
                    "OAuthException", 100);
            }
        }
        GraphResult r;
        r.RawResult = j.dump();
        return r;
    }
    if (path == "me/picture") {
        fs::path file = config_.Resolve(account->pictureFile);
        std::ifstream in(file, std::ios::binary);
        // A file that cannot be opened yields no bytes, so missing and empty files end in the same
        // 404 answer.
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        if (account->pictureFile.empty() || bytes.empty())
            return ErrorAnswer("the profile picture is not available", "GraphMethodException", 404);
        GraphResult r;
        r.Texture = std::make_shared<const Picture>(Picture{std::move(bytes), ContentType(file)});
        return r;
    }
    return ErrorAnswer("Unknown path components: /" + path, "OAuthException", 2500);
}

void DesktopFacebookBackend::API(const std::string& query, HttpMethod method,
                                 std::function<void(const GraphResult&)> callback) {
    // query is captured by value because the caller's string may be gone by the time the answer is
    // due.
    Later([this, query, method, callback = std::move(callback)] {
        GraphResult r = AnswerGraph(query, method);
        if (callback) callback(r);
    });
}

void DesktopFacebookBackend::AppendEvent(nlohmann::ordered_json line) {
    // An empty file name turns event recording off.
    if (config_.eventsFile.empty()) return;
    nlohmann::ordered_json full;
    // ordered_json keeps insertion order, so the time comes first on each line.
    full["time"] = NowText();
    for (auto& [k, v] : line.items()) full[k] = v;
    fs::path path = config_.Resolve(config_.eventsFile);
    std::error_code ec;
    // The error_code overload does not throw; if the folder could not be made, the stream fails
    // and is reported below.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::app | std::ios::binary);
    // Indent -1 keeps the object on one line, as the JSON-lines format needs. The replace handler
    // turns invalid UTF-8 into U+FFFD, where the default would throw.
    out << full.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    // Flushed before the check so that a failed write shows in the stream state. The warning
    // appears once per backend, not for each event.
    out.flush();
    if (!out && !eventsWarned_) {
        eventsWarned_ = true;
        Engine::Log::Warning("facebook desktop backend: cannot append events to " + path.string());
    }
}

void DesktopFacebookBackend::LogAppEvent(const std::string& logEvent, std::optional<float> valueToSum,
                                         const nlohmann::ordered_json& parameters) {
    if (!initialized_) {
        Engine::Log::Warning("facebook desktop backend: app event before initialisation dropped");
        return;
    }
    nlohmann::ordered_json line{{"kind", "event"}, {"name", logEvent}};
    // A missing value is written as null, so the key is present on every event line.
    line["valueToSum"] = valueToSum ? nlohmann::ordered_json(*valueToSum) : nlohmann::ordered_json(nullptr);
    line["params"] = parameters.is_object() ? parameters : nlohmann::ordered_json::object();
    AppendEvent(std::move(line));
}

void DesktopFacebookBackend::LogPurchase(double logPurchase, const std::string& currency,
                                         const nlohmann::ordered_json& parameters) {
    if (!initialized_) {
        Engine::Log::Warning("facebook desktop backend: purchase event before initialisation dropped");
        return;
    }
    nlohmann::ordered_json line{{"kind", "purchase"}, {"amount", logPurchase}, {"currency", currency}};
    // Parameters that are not a JSON object, null included, are recorded as an empty object.
    line["params"] = parameters.is_object() ? parameters : nlohmann::ordered_json::object();
    AppendEvent(std::move(line));
}

void DesktopFacebookBackend::ShareLink(const std::string& contentURL, const std::string& contentTitle,
                                       const std::string& /*contentDescription*/,
                                       const std::string& /*photoURL*/,
                                       std::function<void(const ShareResult&)> callback) {
    Later([this, contentURL, contentTitle, callback = std::move(callback)] {
        ShareResult r;
        const auto& share = config_.share;
        if (!initialized_) {
            r.Error = "the SDK is not initialised";
        } else if (share.answer == "cancel") {
            r.Cancelled = true;
            r.Error = share.error;
            r.RawResult = R"({"cancelled":true})";
        } else if (share.answer != "post") {
            r.Error = share.error.empty() ? "share failed" : share.error;
        } else {
            // Only successful shares advance the counter, so the first id of each backend is
            // "desktop-post-1".
            r.PostId = "desktop-post-" + std::to_string(++posts_);
            r.RawResult = nlohmann::ordered_json{{"postId", r.PostId}}.dump();
            AppendEvent(
                {{"kind", "share"}, {"url", contentURL}, {"title", contentTitle}, {"postId", r.PostId}});
        }
        if (callback) callback(r);
    });
}

}  // namespace Facebook
