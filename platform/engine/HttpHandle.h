#pragma once
// The one set-up of an HTTP transfer (libcurl easy handle) for every layer that speaks HTTP: the
// framework's requests, the service backends and the asset downloader. It speaks http and https only
// (redirects included), checks the TLS peer and host name, bounds the connection and the whole
// transfer in time, stalls out a transfer that stops sending, and caps the size of an answer.
//
// libcurl's process-wide state is set up once, when the engine library is loaded (before main, so
// before any thread runs), and is never torn down: a second layer that still has transfers running
// can never see it vanish. Nobody else calls curl_global_init or curl_global_cleanup.
//
// This header does not include curl.h: a handle is passed as `void*`, which is what libcurl's CURL
// is (`typedef void CURL`), so `CURL*` converts to it without a cast and callers that never touch
// libcurl themselves do not depend on its headers. Layers that set further options (write callbacks,
// ranges, headers) include curl.h in their sources and link libcurl privately.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace Engine {

class HttpHandle {
  public:
    struct Options {
        long connectTimeoutSeconds = 15;
        // Bound on the whole transfer; 0 leaves it unbounded (long downloads rely on the stall bound).
        long timeoutSeconds = 60;
        // A transfer slower than 1 byte/s for this long fails; 0 turns the check off.
        long stallSeconds = 0;
        // The largest answer body accepted (announced length and, with CaptureBody, bytes received).
        std::size_t maxBodyBytes = 64u << 20;
        long maxRedirects = 5;
        std::string userAgent = "qor-launcher/1";
    };

    // The process-wide libcurl set-up; true when it succeeded. Done when libcurl is mapped (see
    // CurlLibrary); calling it again is harmless and cheap.
    static bool GlobalInit();

    // Applies the common options to an easy handle the caller owns (a pooled handle after
    // curl_easy_reset, for example): URL, protocols, TLS checks, time-outs, redirects, size cap,
    // no signals. Any thread, one handle per thread at a time.
    static void Configure(void* easy, const std::string& url, const Options& options);

    // An owned easy handle, configured for url with options. Any thread; the handle itself is used
    // by one thread at a time.
    HttpHandle(const std::string& url, const Options& options);
    ~HttpHandle();
    HttpHandle(const HttpHandle&) = delete;
    HttpHandle& operator=(const HttpHandle&) = delete;

    // The easy handle (a CURL*), or nullptr when libcurl could not make one.
    void* get() const { return easy_; }
    explicit operator bool() const { return easy_ != nullptr; }

    // Collects the answer body into *out (which must outlive the transfer). Without it the body is
    // dropped. Either way the transfer stops when the body would grow past the size cap;
    // bodyTooLarge() then reports why it stopped.
    void CaptureBody(std::string* out);
    bool bodyTooLarge() const { return tooLarge_; }
    // The error text libcurl wrote for the last failed transfer ("" when none).
    const char* errorText() const { return errorBuffer_; }

    // How a transfer ended: an answer arrived whole (whatever its HTTP status), or why none did.
    struct Result {
        enum class Failure {
            None,       // an answer arrived; status() tells which
            NoHandle,   // libcurl could not make the handle
            TooLarge,   // the answer passed the size cap
            Transport,  // no (complete) answer: refused, reset, timed out, bad address...
        };
        Failure failure = Failure::None;
        std::string message;  // empty when ok: the size cap, libcurl's error text or its code's text
        bool ok() const { return failure == Failure::None; }
        explicit operator bool() const { return ok(); }
    };
    // Runs the transfer (blocking the calling thread).
    Result Perform();
    // The HTTP status of the last answer (0 when none arrived).
    long status() const;
    // How long the last answer on `easy` asked the client to stay away (its Retry-After, in seconds
    // or as a date), clipped to a day; none when it did not ask. Whether to obey is the caller's.
    static std::optional<std::chrono::seconds> RetryAfter(void* easy);

  private:
    static std::size_t OnBody(char* data, std::size_t size, std::size_t n, void* self);
    void* easy_ = nullptr;
    std::string* body_ = nullptr;
    std::size_t received_ = 0;
    std::size_t maxBodyBytes_;
    bool tooLarge_ = false;
    char errorBuffer_[256] = {};  // libcurl's CURL_ERROR_SIZE
};

}  // namespace Engine
