#include "platform/engine/HttpHandle.h"

#include <curl/curl.h>

#include <algorithm>
#include <type_traits>

namespace Engine {
namespace {

static_assert(std::is_same_v<CURL, void>, "a CURL* is handed around as void*");
static_assert(CURL_ERROR_SIZE == 256, "HttpHandle's error buffer is sized for libcurl's");

}  // namespace

bool HttpHandle::GlobalInit() {
    // libcurl's own set-up is part of mapping it (CurlLibrary), which every curl call waits for, so
    // no call on any thread can race it; this call only adds a reference.
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

void HttpHandle::Configure(void* easy, const std::string& url, const Options& o) {
    CURL* e = easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, o.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, o.maxRedirects > 0 ? o.maxRedirects : 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Worker threads must never get SIGALRM from the resolver's time-out.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, o.connectTimeoutSeconds > 0 ? o.connectTimeoutSeconds : 0L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT, o.timeoutSeconds > 0 ? o.timeoutSeconds : 0L);
    if (o.stallSeconds > 0) {
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, o.stallSeconds);
    }
    if (o.maxBodyBytes > 0)
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxBodyBytes));
    if (!o.userAgent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, o.userAgent.c_str());
}

HttpHandle::HttpHandle(const std::string& url, const Options& options) : maxBodyBytes_(options.maxBodyBytes) {
    GlobalInit();
    CURL* e = curl_easy_init();
    if (!e) return;
    easy_ = e;
    Configure(e, url, options);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_);
    // Until CaptureBody says where, the body is counted against the cap and dropped (libcurl's own
    // default would print it to standard output).
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpHandle::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
}

HttpHandle::~HttpHandle() {
    if (easy_) curl_easy_cleanup(static_cast<CURL*>(easy_));
}

std::size_t HttpHandle::OnBody(char* data, std::size_t size, std::size_t n, void* user) {
    auto* self = static_cast<HttpHandle*>(user);
    std::size_t len = size * n;
    if (self->maxBodyBytes_ > 0 && self->received_ + len > self->maxBodyBytes_) {
        self->tooLarge_ = true;
        return 0;  // stops the transfer with a write error
    }
    self->received_ += len;
    if (self->body_) self->body_->append(data, len);
    return len;
}

void HttpHandle::CaptureBody(std::string* out) {
    if (!easy_) return;
    body_ = out;
}

HttpHandle::Result HttpHandle::Perform() {
    using Failure = Result::Failure;
    if (!easy_) return {Failure::NoHandle, "cannot start an HTTP request"};
    errorBuffer_[0] = 0;
    tooLarge_ = false;
    received_ = 0;
    CURLcode rc = curl_easy_perform(static_cast<CURL*>(easy_));
    if (rc == CURLE_OK) return {};
    if (tooLarge_ || rc == CURLE_FILESIZE_EXCEEDED)
        return {Failure::TooLarge, "the answer is larger than " + std::to_string(maxBodyBytes_) + " bytes"};
    std::string why = curl_easy_strerror(rc);
    if (errorBuffer_[0]) why += std::string(": ") + errorBuffer_;
    return {Failure::Transport, why};
}

long HttpHandle::status() const {
    long code = 0;
    if (easy_) curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

std::optional<std::chrono::seconds> HttpHandle::RetryAfter(void* easy) {
    curl_off_t seconds = 0;
    if (!easy || curl_easy_getinfo(static_cast<CURL*>(easy), CURLINFO_RETRY_AFTER, &seconds) != CURLE_OK ||
        seconds <= 0)
        return std::nullopt;
    // Far beyond any caller's cap: clipped here so that a conversion to finer units cannot overflow.
    return std::chrono::seconds(std::min<curl_off_t>(seconds, 24 * 3600));
}

}  // namespace Engine
