/*
 * Answers login, graph and share requests from queues that a test fills, and records each request
 * for the test to inspect. A request is recorded first, then its answer is picked, and Later
 * queues the callback, so a script added after the request has no effect on it. State such as the
 * token changes when the answer is delivered, not when it is asked for.
 */
#include "platform/facebook/TestFacebookBackend.h"

#include <stdexcept>

#include "platform/engine/MainThread.h"

namespace Facebook {

LoginResult TestFacebookBackend::LoggedIn(const std::string& tokenText, const std::string& userId) {
    LoginResult r;
    AccessToken t;
    t.TokenString = tokenText;
    t.UserId = userId;
    t.Permissions = {"public_profile", "email"};
    r.Token = t;
    r.RawResult = R"({"user_id":")" + userId + R"("})";
    return r;
}

LoginResult TestFacebookBackend::Cancelled(const std::string& error) {
    LoginResult r;
    r.Cancelled = true;
    r.Error = error;
    r.RawResult = R"({"cancelled":true})";
    return r;
}

GraphResult TestFacebookBackend::Graph(const std::string& raw, const std::string& error) {
    GraphResult r;
    r.RawResult = raw;
    r.Error = error;
    return r;
}

// The delay is read here, so changing answerDelayFrames affects only later requests. The lifetime
// guard turns fn into a no-op once the backend is gone, which makes capturing this in the callers'
// lambdas possible.
void TestFacebookBackend::Later(std::function<void()> fn) {
    Engine::MainThread::PostAfterFrames(answerDelayFrames, lifetime_.guard().Wrap(std::move(fn)));
}

void TestFacebookBackend::Init(std::function<void()> onInitComplete) {
    ++initCalls;
    // The call is still counted, but onInitComplete is discarded.
    if (!initCompletes) return;
    Later([this, onInitComplete = std::move(onInitComplete)] {
        initialized = true;
        if (onInitComplete) onInitComplete();
    });
}

void TestFacebookBackend::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                                   std::function<void(const LoginResult&)> callback) {
    loginRequests.push_back(permissions);
    LoginResult r = LoggedIn(defaultToken);
    if (!loginAnswers.empty()) {
        r = std::move(loginAnswers.front());
        loginAnswers.pop_front();
    }
    Later([this, r = std::move(r), callback = std::move(callback)] {
        // Stored before the callback runs, so the callback already sees IsLoggedIn() as true.
        if (r.Token) token = r.Token;
        if (callback) callback(r);
    });
}

void TestFacebookBackend::API(const std::string& query, HttpMethod method,
                              std::function<void(const GraphResult&)> callback) {
    apiRequests.emplace_back(query, method);
    // Thrown inside the call itself, after recording the request and without using up a scripted
    // answer.
    if (apiThrows) throw std::runtime_error(*apiThrows);
    GraphResult r = Graph(R"({"error":{"message":"no answer scripted"}})", "no answer scripted for " + query);
    // The whole query text must match and the method is ignored: an answer scripted for
    // "me?fields=id" does not serve "me".
    if (auto it = graphAnswers.find(query); it != graphAnswers.end() && !it->second.empty()) {
        r = std::move(it->second.front());
        it->second.pop_front();
    }
    Later([r = std::move(r), callback = std::move(callback)] {
        if (callback) callback(r);
    });
}

void TestFacebookBackend::ShareLink(const std::string& contentURL, const std::string& contentTitle,
                                    const std::string& contentDescription, const std::string& photoURL,
                                    std::function<void(const ShareResult&)> callback) {
    shares.push_back({contentURL, contentTitle, contentDescription, photoURL});
    ShareResult r;
    r.PostId = "test-post";
    r.RawResult = R"({"postId":"test-post"})";
    if (!shareAnswers.empty()) {
        r = std::move(shareAnswers.front());
        shareAnswers.pop_front();
    }
    Later([r = std::move(r), callback = std::move(callback)] {
        if (callback) callback(r);
    });
}

}  // namespace Facebook
