#include "platform/firebase/HttpGetRequest.h"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <memory>

namespace Firebase {
namespace {

struct Ctx {
    HttpGetRequest::Answer* answer;
    std::size_t maxBytes;
    const std::atomic<bool>* abort;
    bool tooLarge = false;
};

size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* c = static_cast<Ctx*>(user);
    size_t len = size * n;
    if (c->answer->body.size() + len > c->maxBytes) {
        c->tooLarge = true;
        return 0;
    }
    c->answer->body.append(data, len);
    return len;
}

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* c = static_cast<Ctx*>(user);
    size_t len = size * n;
    std::string line(data, len);
    if (line.rfind("HTTP/", 0) == 0) c->answer->retryAfterSeconds.reset();  // a new answer (redirects)
    static const std::string name = "retry-after:";
    if (line.size() > name.size()) {
        bool match = true;
        for (size_t i = 0; i < name.size() && match; ++i)
            match = std::tolower(static_cast<unsigned char>(line[i])) == name[i];
        if (match) {
            std::string v = line.substr(name.size());
            size_t b = v.find_first_not_of(" \t");
            size_t e = v.find_last_not_of(" \t\r\n");
            if (b != std::string::npos && e != std::string::npos && e >= b) {
                long secs = 0;
                auto [end, ec] = std::from_chars(v.data() + b, v.data() + e + 1, secs);
                if (ec == std::errc() && end == v.data() + e + 1 && secs >= 0)
                    c->answer->retryAfterSeconds = secs;
            }
        }
    }
    return len;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* c = static_cast<Ctx*>(user);
    return (c->abort && c->abort->load(std::memory_order_relaxed)) ? 1 : 0;
}

}  // namespace

HttpGetRequest::Answer HttpGetRequest::Get(const std::string& url, int timeoutSeconds, std::size_t maxBytes,
                                           const std::atomic<bool>* abort) {
    Answer a;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), &curl_easy_cleanup);
    if (!h) {
        a.error = "cannot start an HTTP request";
        return a;
    }
    Ctx ctx{&a, maxBytes, abort};
    char err[CURL_ERROR_SIZE] = {0};
    CURL* c = h.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds > 0 ? timeoutSeconds : 10));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ctx);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &ctx);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ctx);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, err);
    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        a.body.clear();
        if (ctx.tooLarge)
            a.error = "the answer is larger than " + std::to_string(maxBytes) + " bytes";
        else
            a.error = err[0] ? err : curl_easy_strerror(rc);
        return a;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
    a.transferred = true;
    return a;
}

}  // namespace Firebase
