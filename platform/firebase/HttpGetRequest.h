#pragma once
// A blocking HTTP(S) GET through libcurl for backend worker threads (never the main thread): only
// http and https addresses (redirects included), a total time-out, a cap on the answer's size, and
// an abort flag checked while the transfer runs; set up by the engine's one HTTP set-up
// (Engine::HttpHandle). Stateless; any thread.
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

namespace Firebase {

class HttpGetRequest {
  public:
    struct Answer {
        bool transferred = false;  // an HTTP answer arrived (any status)
        long status = 0;
        std::string body;
        std::optional<long> retryAfterSeconds;  // a Retry-After header in seconds
        std::string error;                      // why nothing arrived
    };
    static Answer Get(const std::string& url, int timeoutSeconds, std::size_t maxBytes,
                      const std::atomic<bool>* abort);
};

}  // namespace Firebase
