/*
 * Runs one blocking libcurl transfer per call and reduces it to an Answer. DoPostRequest goes
 * straight to Request, while DoGetRequest goes through Get, so both GET forms share one set-up.
 * Request builds the handle and headers, lets libcurl fill a local Transfer through callbacks
 * during Perform, then judges the outcome from the transport result first and the HTTP status
 * second. No state outlives a call.
 */
#include "libbase/HttpUtils.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "platform/engine/HttpHandle.h"
#include "platform/engine/Log.h"

namespace Qor::NetWork {
namespace {

struct Transfer {
    std::string body;
    std::string statusLine;  // the last status line seen ("HTTP/1.1 404 Not Found")
};

// libcurl passes one header line at a time, not null-terminated, so the length comes from size *
// n. Each response of a redirect chain brings its own status line, and the later one overwrites
// the earlier.
size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    std::string line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        static_cast<Transfer*>(user)->statusLine = line;
    }
    // Any other count would make libcurl abort the transfer.
    return size * n;
}

std::chrono::milliseconds Bound(int timeoutSeconds) {
    return std::chrono::seconds(timeoutSeconds > 0 ? timeoutSeconds : HttpUtils::kDefaultTimeoutSeconds);
}

HttpUtils::Answer Request(const char* method, const char* contentType, const std::string& url,
                          const std::string& body, std::chrono::milliseconds timeout) {
    // libcurl reads a time-out of 0 ms as no limit, so 0 and negative values become 1 ms.
    timeout = std::max(timeout, std::chrono::milliseconds(1));
    Engine::HttpHandle::Options options;
    // Whole seconds for the handle's set-up; the exact bound is set in milliseconds below.
    options.timeoutSeconds = static_cast<long>(std::chrono::ceil<std::chrono::seconds>(timeout).count());
    options.maxRedirects = HttpUtils::kMaxRedirects;
    options.maxBodyBytes = HttpUtils::kMaxBodyBytes;
    Engine::HttpHandle handle(url, options);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
    auto addHeader = [&](const std::string& h) {
        curl_slist* l = curl_slist_append(headers.get(), h.c_str());
        if (l) {
            // Appending to a non-empty list returns the same head, so reset without release would
            // free the list just extended. A failed append returns null and leaves the old list in
            // place.
            headers.release();
            headers.reset(l);
        }
    };
    Transfer t;
    bool failed = true;
    std::string error;
    HttpUtils::Answer answer;

    if (!handle) {
        error = "cannot create a request";
    } else {
        CURL* c = handle.get();
        addHeader(std::string("Content-Type: ") + contentType);
        addHeader("Expect:");  // no 100-continue round trip for larger bodies
        handle.CaptureBody(&t.body);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
        if (std::string(method) == "POST") {
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            // libcurl keeps this pointer without copying, so body must live until Perform returns.
            // The explicit size lets the body contain zero bytes.
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        } else {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
            if (!body.empty()) {
                curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
                curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
                // Setting POSTFIELDS turned the handle into a POST; this puts the verb GET back
                // while the body is still sent.
                curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "GET");
            }
        }
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));

        auto result = handle.Perform();
        long status = handle.status();
        // Filled in before success is judged, so a failed answer such as a 503 still carries its
        // status and retry delay.
        answer.status = status;
        answer.retryAfter = Engine::HttpHandle::RetryAfter(c);
        if (!result) {
            error = std::move(result.message);
        } else if (status >= 400) {
            error = t.statusLine.empty() ? "HTTP/1.1 " + std::to_string(status) : t.statusLine;
        } else {
            failed = false;
        }
    }
    // Must come before the body is moved into the answer, or the log would lose it.
    if (failed) Engine::Log::Error(error + "\n" + t.body);
    answer.success = !failed;
    answer.body = std::move(t.body);
    return answer;
}

void CallBack(const HttpUtils::Answer& answer, const HttpUtils::Callback& callback) {
    if (callback) callback(answer.success, answer.body);
}

}  // namespace

void HttpUtils::DoPostRequest(const std::string& url, const std::string& jsonString, int timeout,
                              const Callback& callback) {
    CallBack(Request("POST", "application/text;charset=utf-8", url, jsonString, Bound(timeout)), callback);
}

void HttpUtils::DoGetRequest(const std::string& url, const std::string& jsonString, int timeout,
                             const Callback& callback) {
    CallBack(Get(url, jsonString, Bound(timeout)), callback);
}

HttpUtils::Answer HttpUtils::Get(const std::string& url, const std::string& jsonString,
                                 std::chrono::milliseconds timeout) {
    return Request("GET", "application/json;charset=utf-8", url, jsonString, timeout);
}

}  // namespace Qor::NetWork
