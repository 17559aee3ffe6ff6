/*
 * Runs HttpHandle against servers on the loopback address and checks body capture, the size cap,
 * the allowed protocols and certificate checking. Two fixtures each run a server on its own
 * thread, one plain and one with TLS, and the tests build handles for its port with the limits
 * from Capped. The outcome is read from the result of Perform, then from the status and the
 * captured body. A last case applies the same configuration to a bare curl handle. The macro must
 * be defined before httplib.h is included, since that header declares SSLServer only with it.
 */
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/engine/HttpHandle.h"

using Engine::HttpHandle;

namespace {

// A loopback server with a small answer, a large announced answer, a large chunked answer (no
// announced length) and a redirect to a local file.
class Server : public ::testing::Test {
  protected:
    // The routes are registered before the server listens, and binding comes before the thread
    // starts so that the port is known. Waiting for is_running keeps a test from ending, and
    // TearDown from calling stop, before the listening loop has begun.
    void SetUp() override {
        srv_.Get("/small",
                 [](const httplib::Request&, httplib::Response& r) { r.set_content("hello", "text/plain"); });
        srv_.Get("/big", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(4096, 'x'), "text/plain");
        });
        srv_.Get("/chunked", [](const httplib::Request&, httplib::Response& r) {
            // Sends 8 blocks of 1024 bytes, 8192 in all. A failed write means that the client has
            // hung up, which is expected once its cap is passed, and returning false ends the
            // answer.
            r.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                std::string block(1024, 'y');
                for (int i = 0; i < 8; ++i)
                    if (!sink.write(block.data(), block.size())) return false;
                sink.done();
                return true;
            });
        });
        srv_.Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
        srv_.Get("/to-file", [](const httplib::Request&, httplib::Response& r) {
            r.set_redirect("file:///etc/hostname");
        });
        port_ = srv_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { srv_.listen_after_bind(); });
        while (!srv_.is_running()) std::this_thread::yield();
    }
    void TearDown() override {
        // The thread leaves its listening loop only after stop, so joining first would wait for
        // ever.
        srv_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    httplib::Server srv_;
    int port_ = 0;
    std::thread thread_;
};

HttpHandle::Options Capped(std::size_t bytes) {
    HttpHandle::Options o;
    o.maxBodyBytes = bytes;
    // A finite timeout turns a stuck transfer into a failed test instead of a hang.
    o.timeoutSeconds = 10;
    return o;
}

TEST_F(Server, AnswerBodyAndStatusArrive) {
    std::string body;
    HttpHandle h(Url("/small"), Capped(1024));
    // The handle writes through this pointer during Perform, so the string has to outlive that
    // call.
    h.CaptureBody(&body);
    EXPECT_TRUE(h.Perform().ok());
    EXPECT_EQ(h.status(), 200);
    EXPECT_EQ(body, "hello");

    std::string none;
    HttpHandle missing(Url("/missing"), Capped(1024));
    missing.CaptureBody(&none);
    EXPECT_TRUE(missing.Perform().ok());  // an answer arrived; the status tells the rest
    EXPECT_EQ(missing.status(), 404);
}

TEST_F(Server, AnswersOverTheCapFailWithAnnouncedOrStreamedLength) {
    // /big announces 4096 bytes, so the length alone shows that it exceeds 2000. /chunked
    // announces nothing and has to be counted as it arrives: it passes the cap within its second
    // block, at 2048.
    for (const char* path : {"/big", "/chunked"}) {
        std::string body;
        HttpHandle h(Url(path), Capped(2000));
        h.CaptureBody(&body);
        auto result = h.Perform();
        EXPECT_EQ(result.failure, HttpHandle::Result::Failure::TooLarge) << path;
        EXPECT_EQ(result.message, "the answer is larger than 2000 bytes") << path;
        // Part of the answer may have been stored before the failure, but never more than the cap.
        EXPECT_LE(body.size(), 2000u) << path;

        HttpHandle dropped(Url(path), Capped(2000));  // no CaptureBody: dropped, still capped
        EXPECT_EQ(dropped.Perform().message, "the answer is larger than 2000 bytes") << path;
    }
}

TEST_F(Server, OnlyHttpAndHttpsAreSpokenRedirectsIncluded) {
    std::string body;
    // The first request is ordinary HTTP and only the redirect leads to a file, so the limit must
    // also hold for the address that is followed.
    HttpHandle redirected(Url("/to-file"), Capped(1024));
    redirected.CaptureBody(&body);
    auto result = redirected.Perform();
    EXPECT_EQ(result.failure, HttpHandle::Result::Failure::Transport);
    EXPECT_NE(result.message, "");
    EXPECT_EQ(body, "");

    HttpHandle file("file:///etc/hostname", Capped(1024));
    file.CaptureBody(&body);
    EXPECT_EQ(file.Perform().failure, HttpHandle::Result::Failure::Transport);
    EXPECT_EQ(body, "");
}

// A TLS server on loopback whose certificate (self-signed, for 127.0.0.1) nobody trusts.
class UntrustedTls : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("http-tls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // The files are written first because the server loads both in its constructor. is_valid
        // then tells whether that worked.
        WriteSelfSigned((dir_ / "cert.pem").string(), (dir_ / "key.pem").string());
        srv_ = std::make_unique<httplib::SSLServer>((dir_ / "cert.pem").c_str(), (dir_ / "key.pem").c_str());
        ASSERT_TRUE(srv_->is_valid());
        srv_->Get("/", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("secret", "text/plain");
        });
        port_ = srv_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { srv_->listen_after_bind(); });
        while (!srv_->is_running()) std::this_thread::yield();
    }
    void TearDown() override {
        // TearDown also runs when the assertion in SetUp failed. The server may then be missing or
        // the thread never started, so each is checked first.
        if (srv_) srv_->stop();
        if (thread_.joinable()) thread_.join();
        std::filesystem::remove_all(dir_);
    }
    // Writes a certificate valid for one hour from now, together with its private key, both as
    // PEM. Subject and issuer are the same name and the certificate is signed with its own key,
    // which makes it self-signed.
    static void WriteSelfSigned(const std::string& certPath, const std::string& keyPath) {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        // The signature covers the fields set above, so it has to come after all of them.
        X509_sign(cert, key, EVP_sha256());
        FILE* f = std::fopen(certPath.c_str(), "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
        f = std::fopen(keyPath.c_str(), "w");
        PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    std::filesystem::path dir_;
    std::unique_ptr<httplib::SSLServer> srv_;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(UntrustedTls, APeerWithoutATrustedCertificateIsRefused) {
    std::string body;
    HttpHandle h("https://127.0.0.1:" + std::to_string(port_) + "/", Capped(1024));
    h.CaptureBody(&body);
    auto result = h.Perform();
    EXPECT_FALSE(result.ok());
    const std::string& error = result.message;
    // The word tells a refused certificate from other failures, such as a server that cannot be
    // reached.
    EXPECT_NE(error.find("certificate"), std::string::npos) << error;
    EXPECT_EQ(body, "");

    // The same server with the checks off answers: the refusal above is the peer check's doing.
    HttpHandle unchecked("https://127.0.0.1:" + std::to_string(port_) + "/", Capped(1024));
    unchecked.CaptureBody(&body);
    // Set after construction, these replace what the handle was configured with. The values are
    // written as long because curl_easy_setopt is variadic and reads a long for these options.
    curl_easy_setopt(unchecked.get(), CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(unchecked.get(), CURLOPT_SSL_VERIFYHOST, 0L);
    EXPECT_TRUE(unchecked.Perform().ok());
    EXPECT_EQ(body, "secret");
}

TEST(HttpHandleSetup, APooledHandleGetsTheSameRules) {
    // Global initialisation comes before the first handle is made.
    ASSERT_TRUE(HttpHandle::GlobalInit());
    CURL* e = curl_easy_init();
    ASSERT_NE(e, nullptr);
    // Left to itself libcurl reads local files; configured, the handle refuses them.
    HttpHandle::Configure(e, "file:///etc/hostname", HttpHandle::Options{});
    // Discards the data, which libcurl would otherwise print to standard output. The full size
    // must be returned, as a smaller number makes the transfer fail.
    curl_easy_setopt(
        e, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    EXPECT_EQ(curl_easy_perform(e), CURLE_UNSUPPORTED_PROTOCOL);
    // The reset clears every option, the protocol limit included, so the address and the callback
    // are set again. The same handle then reads the file, which shows that the refusal came from
    // Configure.
    curl_easy_reset(e);
    curl_easy_setopt(e, CURLOPT_URL, "file:///etc/hostname");
    curl_easy_setopt(
        e, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    EXPECT_EQ(curl_easy_perform(e), CURLE_OK);
    curl_easy_cleanup(e);
}

}  // namespace
