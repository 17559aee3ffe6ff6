#pragma once
// The access token of a login. TokenString is a secret: it is never written to a log, the trace or a
// raw answer text. A plain value.
#include <chrono>
#include <string>
#include <vector>

namespace Facebook {

struct AccessToken {
    std::string TokenString;
    std::string UserId;
    std::vector<std::string> Permissions;
    std::chrono::system_clock::time_point ExpirationTime{};
};

}  // namespace Facebook
