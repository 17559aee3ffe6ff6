/*
 * Sends real HTTP requests over loopback and checks results, callbacks and error logging. Most
 * tests talk to a server that the fixture runs on its own thread, whose handlers record what
 * arrived; one test uses a raw socket server to see a GET body. The requests block until they are
 * done, so each test can check its results right after the call. Data shared with the server
 * threads is guarded by the fixture's mutex, and the slow handler has to be released before the
 * server can be shut down.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "libbase/HttpUtils.h"
#include "platform/engine/Log.h"

using Qor::NetWork::HttpUtils;

namespace {

// One request as a handler saw it; a header that was not sent is recorded as an empty string.
struct Seen {
    std::string method, body, contentType, contentLength;
};

// The test server library does not read bodies of GET requests, so this one-request server reads
// the raw request (headers and Content-Length bytes) and answers 200 with "ok".
class RawOnce {
  public:
    // The port is left at zero, so the system picks a free one, and getsockname reads it back. The
    // socket is already listening when the constructor returns, so a client can connect at once.
    RawOnce() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 1);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            pollfd p{fd_, POLLIN, 0};
            // Each wait is limited to 5 s, so the thread ends, and can be joined, even when no
            // client comes or the client stops sending.
            if (::poll(&p, 1, 5000) != 1) return;
            int c = ::accept(fd_, nullptr, nullptr);
            std::string in;
            char buf[4096];
            // npos means that the end of the headers has not been seen yet, so the total size is
            // still unknown.
            std::size_t need = std::string::npos;
            while (need == std::string::npos || in.size() < need) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 5000) != 1) break;
                ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                in.append(buf, static_cast<std::size_t>(n));
                // The search covers everything received so far, because the blank line may be
                // split between two reads.
                auto end = in.find("\r\n\r\n");
                if (need == std::string::npos && end != std::string::npos) {
                    std::size_t length = 0;
                    auto cl = in.find("Content-Length: ");
                    // Only a match inside the headers counts, not the same text in a body; 16 is
                    // the length of "Content-Length: ".
                    if (cl != std::string::npos && cl < end) length = std::stoul(in.substr(cl + 16));
                    // The total is the headers, the 4 bytes of the blank line and the body. With a
                    // body of 7 bytes, reading stops at end + 11.
                    need = end + 4 + length;
                }
            }
            request = in;
            // The length of 2 covers "ok", and the write leaves out the string's closing zero
            // byte.
            const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            (void)!::write(c, reply, sizeof reply - 1);
            ::close(c);
        });
    }
    ~RawOnce() {
        // Take may have joined the thread already. The socket is closed only after the thread,
        // which uses it, has ended.
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    // The request as received, once it has been answered.
    std::string Take() {
        // Joining first makes the string complete and free of races. It also means that Take can
        // be called only once for each object.
        thread_.join();
        return request;
    }
    int port = 0;
    std::string request;

  private:
    int fd_ = -1;
    std::thread thread_;
};

class HttpUtilsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Proxy settings from the environment could send the loopback requests somewhere other
        // than the test server.
        for (const char* v :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(v);
        Engine::Log::setEcho(false);
        Engine::Log::messageReceived().Add(
            [this](const std::string& m, const std::string&, Engine::LogType t) {
                if (t == Engine::LogType::Error) errors.push_back(m);
            });
        // Runs on the server's threads, so it takes the mutex before touching the list.
        auto record = [this](const httplib::Request& req) {
            std::lock_guard lock(mutex);
            seen.push_back({req.method, req.body, req.get_header_value("Content-Type"),
                            req.get_header_value("Content-Length")});
        };
        server.Get("/missing", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 404;
            res.set_content("<h1>no such page</h1>", "text/html");
        });
        server.Get("/echo", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // The server does not read the body of a GET, so the reply is "got:" with nothing
            // after it.
            res.set_content("got:" + req.body, "text/plain");
        });
        server.Post("/echo", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("posted:" + req.body, "text/plain");
        });
        server.Get("/busy", [](const httplib::Request&, httplib::Response& res) {
            res.status = 503;
            res.set_header("Retry-After", "7");
            res.set_content("busy", "text/plain");
        });
        server.Get("/moved",
                   [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo"); });
        server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex);
            // Holds the reply back until TearDown sets the flag. The 10 s limit is longer than the
            // time-outs used by the tests, so the client gives up first.
            released.wait_for(lock, std::chrono::seconds(10), [this] { return release; });
            res.set_content("late", "text/plain");
        });
        // Binding happens before the thread starts, so the port is known to the tests, and the
        // wait below ensures that the server is running before any request or stop.
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        {
            // The flag changes under the mutex, so a handler cannot miss the wake-up between
            // checking it and going to sleep.
            std::lock_guard lock(mutex);
            release = true;
        }
        // Waking the slow handler comes before stop and join; otherwise shutting down could wait
        // for the rest of its 10 s.
        released.notify_all();
        server.stop();
        thread.join();
        Engine::Log::messageReceived().Clear();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    struct Result {
        int calls = 0;
        bool ok = false;
        std::string body;
    };
    // The callback keeps a reference, so the Result must outlive the request. The count adds up
    // over several requests, while the other fields show the latest.
    HttpUtils::Callback Into(Result& r) {
        return [&r](bool ok, const std::string& body) {
            ++r.calls;
            r.ok = ok;
            r.body = body;
        };
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // Filled under the mutex by the handlers; the tests read it once their request has returned.
    std::vector<Seen> seen;
    std::vector<std::string> errors;
};

TEST_F(HttpUtilsTest, NotFoundFailsWithTheErrorPage) {
    Result r;
    HttpUtils::DoGetRequest(Url("/missing"), "", 5, Into(r));
    EXPECT_EQ(r.calls, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "<h1>no such page</h1>");
    ASSERT_EQ(errors.size(), 1u);
    // A failed reply is logged as one message: the status line, a line break and the body.
    EXPECT_EQ(errors[0], "HTTP/1.1 404 Not Found\n<h1>no such page</h1>");
}

TEST_F(HttpUtilsTest, GetSendsANonEmptyBodyAndTheJsonContentType) {
    Result r;
    std::string request;
    {
        RawOnce raw;
        HttpUtils::DoGetRequest("http://127.0.0.1:" + std::to_string(raw.port) + "/config", "{\"q\":1}", 5,
                                Into(r));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.body, "ok");
        EXPECT_EQ(r.calls, 1);
        request = raw.Take();
    }
    // Searching backwards from position 0 can match only at the very start, so the request line
    // has to come first.
    EXPECT_EQ(request.rfind("GET /config HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nContent-Type: application/json;charset=utf-8\r\n"), std::string::npos)
        << request;
    EXPECT_NE(request.find("\r\nContent-Length: 7\r\n"), std::string::npos) << request;
    // The body is 7 bytes long, the same number as in the header checked above.
    EXPECT_EQ(request.substr(request.size() - 7), "{\"q\":1}");
    // An empty body still sends the JSON content type. The raw server kept no record here, so this
    // is the only request in the list.
    HttpUtils::DoGetRequest(Url("/echo"), "", 5, Into(r));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].body, "");
    EXPECT_EQ(seen[0].contentType, "application/json;charset=utf-8");
    EXPECT_TRUE(errors.empty());
}

TEST_F(HttpUtilsTest, PostWithoutBodySendsNone) {
    Result r;
    HttpUtils::DoPostRequest(Url("/echo"), "", 5, Into(r));
    EXPECT_EQ(r.calls, 1);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.body, "posted:");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, "");
    // For an empty body the client may leave the length out or send zero; both are accepted.
    EXPECT_TRUE(seen[0].contentLength.empty() || seen[0].contentLength == "0") << seen[0].contentLength;
    EXPECT_EQ(seen[0].contentType, "application/text;charset=utf-8");

    HttpUtils::DoPostRequest(Url("/echo"), "中文", 5, Into(r));
    EXPECT_EQ(r.body, "posted:中文");
}

TEST_F(HttpUtilsTest, AnUnreachablePortFailsOnceWithOneErrorLine) {
    // Binds a socket to a port chosen by the system, notes the number and closes it again, so that
    // a connection to it is refused.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);  // a free port nobody listens on
    Result r;
    HttpUtils::DoGetRequest("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/", "", 5, Into(r));
    EXPECT_EQ(r.calls, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("connect"), std::string::npos) << errors[0];
}

TEST_F(HttpUtilsTest, ATimeOutIsAFailure) {
    Result r;
    auto start = std::chrono::steady_clock::now();
    // The time-out is in seconds here: 1 s, while the handler would wait up to 10 s. A result
    // within 8 s therefore comes from the time-out.
    HttpUtils::DoGetRequest(Url("/slow"), "", 1, Into(r));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << "bounded by the time-out";
    EXPECT_EQ(r.calls, 1);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Timeout"), std::string::npos) << errors[0];
}

TEST_F(HttpUtilsTest, GetReturnsTheStatusAndWhatRetryAfterAskedAndIsBoundInMilliseconds) {
    // Get returns its result directly and takes milliseconds, unlike the callback forms with their
    // seconds.
    auto busy = HttpUtils::Get(Url("/busy"), "", std::chrono::milliseconds(5000));
    EXPECT_FALSE(busy.success);
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body, "busy");
    // The header value "7" is read as seconds; a reply without the header leaves this field empty,
    // as checked below.
    EXPECT_EQ(busy.retryAfter, std::chrono::seconds(7));
    ASSERT_EQ(errors.size(), 1u) << "logged as DoGetRequest logs it";
    EXPECT_EQ(errors[0], "HTTP/1.1 503 Service Unavailable\nbusy");
    auto fine = HttpUtils::Get(Url("/echo"), "", std::chrono::milliseconds(5000));
    EXPECT_TRUE(fine.success);
    EXPECT_EQ(fine.status, 200);
    EXPECT_EQ(fine.body, "got:");
    EXPECT_FALSE(fine.retryAfter);
    auto start = std::chrono::steady_clock::now();
    // A time-out rounded up to a full second would break the 900 ms limit that follows.
    auto late = HttpUtils::Get(Url("/slow"), "", std::chrono::milliseconds(100));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900))
        << "not rounded up to 1 s";
    EXPECT_FALSE(late.success);
    // No reply arrived, so there is no HTTP status to report and the field stays 0.
    EXPECT_EQ(late.status, 0);
}

TEST_F(HttpUtilsTest, WithoutCallbackTheRequestIsStillMadeAndLogged) {
    // The callback argument is left out, so the server's record and the log are the only traces of
    // the request.
    HttpUtils::DoGetRequest(Url("/missing"), "", 5);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(HttpUtilsTest, RedirectsAreFollowedAndOtherSchemesRefused) {
    Result r;
    // The reply comes from the redirect's target, which shows that the client followed it.
    HttpUtils::DoGetRequest(Url("/moved"), "", 5, Into(r));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.body, "got:");
    HttpUtils::DoGetRequest("file:///etc/hostname", "", 5, Into(r));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "");
    // The single error belongs to the refused file address; the redirect logged none.
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(HttpUtilsTest, ACallbackExceptionReachesTheCaller) {
    EXPECT_THROW(HttpUtils::DoGetRequest(Url("/echo"), "", 5,
                                         [](bool, const std::string&) { throw std::runtime_error("x"); }),
                 std::runtime_error);
}

}  // namespace
