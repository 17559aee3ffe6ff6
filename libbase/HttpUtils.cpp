#include "libbase/HttpUtils.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/engine/Log.h"

namespace Qor::NetWork {
namespace {

struct Transfer {
    std::string body;
    std::string statusLine;  // the last status line seen ("HTTP/1.1 404 Not Found")
};

size_t OnBody(char* data, size_t size, size_t n, void* user) {
    static_cast<Transfer*>(user)->body.append(data, size * n);
    return size * n;
}

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    std::string line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        static_cast<Transfer*>(user)->statusLine = line;
    }
    return size * n;
}

void Request(const char* method, const char* contentType, const std::string& url, const std::string& body,
             int timeout, const HttpUtils::Callback& callback) {
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
    auto addHeader = [&](const std::string& h) {
        curl_slist* l = curl_slist_append(headers.get(), h.c_str());
        if (l) {
            headers.release();
            headers.reset(l);
        }
    };
    Transfer t;
    char errbuf[CURL_ERROR_SIZE] = {0};
    bool failed = true;
    std::string error;

    if (!curl) {
        error = "cannot create a request";
    } else {
        CURL* c = curl.get();
        addHeader(std::string("Content-Type: ") + contentType);
        addHeader("Expect:");  // no 100-continue round trip for larger bodies
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 32L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT,
                         static_cast<long>(timeout > 0 ? timeout : HttpUtils::kDefaultTimeoutSeconds));
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
        if (std::string(method) == "POST") {
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        } else {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
            if (!body.empty()) {
                curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
                curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
                curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "GET");
            }
        }
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

        CURLcode rc = curl_easy_perform(c);
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (rc != CURLE_OK) {
            error = errbuf[0] ? std::string(curl_easy_strerror(rc)) + ": " + errbuf : curl_easy_strerror(rc);
        } else if (status >= 400) {
            error = t.statusLine.empty() ? "HTTP/1.1 " + std::to_string(status) : t.statusLine;
        } else {
            failed = false;
        }
    }
    if (failed) Engine::Log::Error(error + "\n" + t.body);
    if (callback) callback(!failed, t.body);
}

}  // namespace

void HttpUtils::DoPostRequest(const std::string& url, const std::string& jsonString, int timeout,
                              const Callback& callback) {
    Request("POST", "application/text;charset=utf-8", url, jsonString, timeout, callback);
}

void HttpUtils::DoGetRequest(const std::string& url, const std::string& jsonString, int timeout,
                             const Callback& callback) {
    Request("GET", "application/json;charset=utf-8", url, jsonString, timeout, callback);
}

}  // namespace Qor::NetWork
