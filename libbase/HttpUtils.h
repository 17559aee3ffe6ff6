#pragma once
// Synchronous HTTP requests with an optional text body (libcurl). Each call owns its transfer from
// start to end, blocks the calling thread until the request has finished, and then calls the
// callback once with the outcome and the response body. An HTTP error status (400 and above) or a
// network error (refused, unreachable, time-out, TLS) is a failure: the engine's log gets the error
// text, a line feed and the body as an error, and the callback gets false. TLS peers and host names
// are verified; only http and https are spoken, redirects are followed (at most 32, http/https
// only); an answer body larger than kMaxBodyBytes is a failure. The transfer is set up by the
// engine's one HTTP set-up (Engine::HttpHandle). Callable from any thread, though the game calls it
// on the main thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace Qor::NetWork {

class HttpUtils {
  public:
    using Callback = std::function<void(bool success, const std::string& body)>;

    // The bound on a request given a timeout of 0 (or less), which would otherwise wait for ever.
    static constexpr int kDefaultTimeoutSeconds = 60;
    static constexpr long kMaxRedirects = 32;
    // The largest answer body taken in; a larger answer is a failure rather than a memory hazard.
    static constexpr std::size_t kMaxBodyBytes = 32u << 20;

    // POST with "Content-Type: application/text;charset=utf-8"; an empty jsonString sends no body.
    static void DoPostRequest(const std::string& url, const std::string& jsonString, int timeout,
                              const Callback& callback = {});
    // GET with "Content-Type: application/json;charset=utf-8"; a non-empty jsonString is sent as
    // the body of the GET.
    static void DoGetRequest(const std::string& url, const std::string& jsonString, int timeout,
                             const Callback& callback = {});

    // One request's outcome, for a caller that decides on the status itself (whether to ask again).
    struct Answer {
        bool success = false;  // what the callback is told
        long status = 0;       // HTTP status of the answer; 0 when none arrived
        std::string body;
        // What the answer's Retry-After asked for, when it asked (any status: obeying is the caller's).
        std::optional<std::chrono::seconds> retryAfter;
    };
    // The GET of DoGetRequest, failure logged the same way, bounded by `timeout` (at least 1 ms)
    // instead of whole seconds, with the answer returned rather than called back.
    static Answer Get(const std::string& url, const std::string& jsonString,
                      std::chrono::milliseconds timeout);
};

}  // namespace Qor::NetWork
