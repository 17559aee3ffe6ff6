// resserver: serves a resource root over HTTP for development. GET and HEAD of files below the
// root, single byte ranges (206, 416), keep-alive, one log line per request. Production serves the
// same files from any static server or CDN.
#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

namespace fs = std::filesystem;

namespace {

// A development server has nothing to save: stop at once, without waiting for idle connections.
void OnSignal(int) {
    ::_exit(0);
}

// The file below root that a request path names, or empty when it names none or would leave root.
fs::path Resolve(const fs::path& root, const std::string& urlPath) {
    if (urlPath.empty() || urlPath[0] != '/') return {};
    if (urlPath.find('\0') != std::string::npos || urlPath.find('\\') != std::string::npos) return {};
    fs::path rel = fs::path(urlPath.substr(1)).lexically_normal();
    if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return {};
    std::error_code ec;
    fs::path full = fs::weakly_canonical(root / rel, ec);
    if (ec) return {};
    auto r = full.lexically_relative(root);
    if (r.empty() || *r.begin() == "..") return {};
    return full;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Serves a resource root over HTTP for development (range requests, keep-alive). In production, "
        "serve the same files with nginx or any static server or CDN (docs/launcher.md, "
        "share/launcher/nginx/resource-root.conf)."};
    std::string root, host = "127.0.0.1";
    int port = 8080;
    bool quiet = false;
    app.add_option("--root", root, "The resource root folder to serve")
        ->required()
        ->check(CLI::ExistingDirectory);
    app.add_option("--host", host, "The address to listen on")->capture_default_str();
    app.add_option("--port", port, "The port to listen on (0 picks a free one)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    app.add_flag("--quiet", quiet, "Do not log each request");
    CLI11_PARSE(app, argc, argv);

    fs::path rootPath = fs::canonical(root);
    httplib::Server server;
    server.set_keep_alive_max_count(10000);
    server.set_keep_alive_timeout(30);
    server.set_payload_max_length(0);
    std::mutex logMutex;

    auto handler = [&](const httplib::Request& req, httplib::Response& res) {
        fs::path file = Resolve(rootPath, req.path);
        struct stat st {};
        if (file.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        uint64_t size = static_cast<uint64_t>(st.st_size);
        res.set_header("Accept-Ranges", "bytes");
        res.set_header("Cache-Control",
                       file.extension() == ".version" ? "no-cache" : "public, max-age=31536000");
        // A single range that starts past the end cannot be served; other ranges are applied by the
        // server library (single ranges as 206 with Content-Range, several as multipart).
        if (req.ranges.size() == 1 && req.ranges[0].first >= 0 &&
            static_cast<uint64_t>(req.ranges[0].first) >= size) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        if (req.method == "HEAD") {
            res.set_header("Content-Length", std::to_string(size));
            return;
        }
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            res.status = 500;
            return;
        }
        auto shared = std::make_shared<int>(fd);
        res.set_content_provider(
            size, "application/octet-stream",
            [shared](size_t offset, size_t length, httplib::DataSink& sink) {
                char buf[64 * 1024];
                size_t want = std::min(length, sizeof(buf));
                ssize_t n = ::pread(*shared, buf, want, static_cast<off_t>(offset));
                if (n <= 0) return false;
                return sink.write(buf, static_cast<size_t>(n));
            },
            [shared](bool) { ::close(*shared); });
    };
    server.Get(".*", handler);
    if (!quiet) {
        server.set_logger([&](const httplib::Request& req, const httplib::Response& res) {
            std::string range = req.get_header_value("Range");
            std::lock_guard lock(logMutex);
            std::cout << req.remote_addr << " \"" << req.method << " " << req.target << "\" " << res.status
                      << (range.empty() ? "" : " " + range) << std::endl;
        });
    }

    int bound = port;
    if (port == 0)
        bound = server.bind_to_any_port(host);
    else if (!server.bind_to_port(host, port))
        bound = -1;
    if (bound <= 0) {
        std::cerr << "resserver: cannot listen on " << host << ":" << port << std::endl;
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::cout << "resserver: serving " << rootPath.string() << " at http://" << host << ":" << bound << "/"
              << std::endl;
    server.listen_after_bind();
    return 0;
}
