/*
 * Runs one blocking GET on an engine HTTP handle and adds two libcurl callbacks to it. Both
 * receive the same Ctx: the header callback writes the retry delay into the answer, and the
 * progress callback polls the caller's abort flag. The transfer ends inside Get, so pointers to
 * its locals are enough.
 */
#include "platform/firebase/HttpGetRequest.h"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <utility>

#include "platform/engine/HttpHandle.h"

namespace Firebase {
namespace {

struct Ctx {
    HttpGetRequest::Answer* answer;
    const std::atomic<bool>* abort;
};

// libcurl calls this once per header line, and the data is not null-terminated, hence the copy
// with an explicit length. Returning anything but the full length would fail the transfer.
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
                // The whole trimmed value must be a number: " 120\r\n" gives b = 1, e = 3 and 120
                // seconds, while the date form of the header fails to parse and leaves the field
                // empty.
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
    // A non-zero result makes libcurl abort the transfer; a null flag means it cannot be aborted.
    return (c->abort && c->abort->load(std::memory_order_relaxed)) ? 1 : 0;
}

}  // namespace

HttpGetRequest::Answer HttpGetRequest::Get(const std::string& url, int timeoutSeconds, std::size_t maxBytes,
                                           const std::atomic<bool>* abort) {
    Answer a;
    Engine::HttpHandle::Options options;
    options.timeoutSeconds = timeoutSeconds > 0 ? timeoutSeconds : 10;
    options.maxBodyBytes = maxBytes;
    Engine::HttpHandle h(url, options);
    if (!h) {
        a.error = "cannot start an HTTP request";
        return a;
    }
    Ctx ctx{&a, abort};
    CURL* c = h.get();
    h.CaptureBody(&a.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &ctx);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ctx);
    // Without this libcurl never calls OnProgress, and the abort flag would go unread.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    if (auto result = h.Perform(); !result) {
        // Drops a partly received body, so a failed transfer never looks like a short answer.
        a.body.clear();
        a.error = std::move(result.message);
        return a;
    }
    a.status = h.status();
    a.transferred = true;
    return a;
}

}  // namespace Firebase
