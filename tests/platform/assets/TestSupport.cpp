/*
 * Gives the asset tests their data, their servers and their doubles for the launcher's services.
 * PackFixture writes an asset tree and a pack description and runs the real PackBuilder on them,
 * signing with a key pair made once per process; RootManifest and SpoilDeltaResult then read or
 * rewrite the published result with the same keys. ChildProcess runs the external servers,
 * ResServer and Nginx, while FaultServer and ResetServer answer from threads of the test process.
 * FaultServer picks a fault for a request by its rules, and ResetServer breaks connections at the
 * TCP level. Temporary folders hold logs and configuration, so a server has to stop before its
 * folder goes.
 */
#include "TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/assets/AssetError.h"
#include "platform/assets/Ed25519.h"
#include "platform/assets/Files.h"
#include "platform/assets/SignedFile.h"
#include "platform/assets/VersionFile.h"
#include "platform/assets/ZstdEncoder.h"
#include "platform/engine/Hex.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Sha256.h"

// POSIX leaves this declaration to the program; ChildProcess hands it to posix_spawn so that a
// child inherits the test's environment.
extern char** environ;

namespace AssetTest {

// mkdtemp replaces the X's in the string itself, so the name is only valid after the call.
TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "assets-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    // mkdtemp creates the folder for its owner alone. Group and others are let in to read, so a
    // process running as another user can serve files from here.
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
}

// The error_code form keeps a failed removal from throwing out of a destructor.
TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// A file that cannot be opened gives an empty string and no error, so callers can poll a log or
// quote it in a message without checking first.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    if (!p.parent_path().empty()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The standard fixes the sequence of mt19937, so a size and a seed give the same bytes on each run
// and platform.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

std::string Sha256Hex(const std::string& bytes) {
    return Engine::Hex::Encode(
        Engine::Sha256::Of(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
}

Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Maps noise onto `letters` neighbouring values starting at 'a', which must not be 0. With 4
// letters the bytes are a to d, about 2 bits of information each, so a compressor can reach
// roughly a quarter of the size.
Bytes Compressible(size_t n, unsigned seed, unsigned letters) {
    auto noise = RandomBytes(n, seed);
    Bytes out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>('a' + (static_cast<uint8_t>(noise[i]) % letters));
    return out;
}

Engine::Sha256::Digest DigestOf(const std::string& s) {
    return Engine::Sha256::Of(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

// Passes only when parse throws an AssetError whose message contains `error`. An exception of
// another type is not caught here and leaves the function.
void ExpectAssetError(const std::function<void()>& parse, const std::string& error, const std::string& what) {
    try {
        parse();
        ADD_FAILURE() << what << " accepted";
    } catch (const Assets::AssetError& e) {
        EXPECT_NE(std::string(e.what()).find(error), std::string::npos) << what << ": " << e.what();
    }
}

// Cuts inside the head, in the middle and just before the end: for 100 bytes these keep 3, 50 and
// 99. The body must be longer than 3 bytes for the first to be a cut at all. One extra zero byte
// then checks that the parser insists on reaching the end.
void ExpectCutsAndTrailingBytesRefused(const Bytes& body,
                                       const std::function<void(std::span<const uint8_t>)>& parse) {
    for (size_t cut : {size_t(3), body.size() / 2, body.size() - 1})
        EXPECT_THROW(parse(std::span(body).first(cut)), Assets::AssetError) << cut;
    auto longer = body;
    longer.push_back(0);
    EXPECT_THROW(parse(longer), Assets::AssetError);
}

Assets::VersionFile SampleVersionFile(const std::string& package, const std::string& version,
                                      uint64_t manifestSize) {
    Assets::VersionFile v;
    v.publication = 3;
    v.package = package;
    v.version = version;
    v.manifestFile = Assets::VersionFile::ManifestFileName(package, version);
    v.manifestSize = manifestSize;
    return v;
}

// Maps each regular file's path, relative to root and with forward slashes, to the hash of its
// content, so two snapshots compare with ==. Empty folders leave no trace, and a missing root
// equals an empty one.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (!fs::exists(root, ec)) return out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        out[fs::relative(e.path(), root).generic_string()] = Sha256Hex(ReadFile(e.path()));
    }
    return out;
}

// Without the variable the tests must be started from the build folder for ResServer to find its
// program.
fs::path BuildDir() {
    const char* d = std::getenv("LAUNCHER_BUILD_DIR");
    return d ? fs::path(d) : fs::current_path();
}

namespace {
// Generated on first use and kept for the process, so the private and public halves handed out
// below belong together. The pair differs between runs: files signed in one run do not verify in
// another.
const Assets::Ed25519::KeyPair& Keys() {
    static Assets::Ed25519::KeyPair kp = Assets::Ed25519::Generate();
    return kp;
}
}  // namespace
const std::string& TestPrivateKey() {
    return Keys().privatePem;
}
const std::string& TestPublicKey() {
    return Keys().publicHex;
}

// Only works out the paths; nothing is written until Build.
PackFixture::PackFixture(const fs::path& d)
    : dir(d),
      assets(d / "assets"),
      description(d / "pack.json"),
      server(d / "server"),
      streaming(d / "streaming") {}

// With i = 3 the file name is 200 letters, one digit and ".bytes", 207 characters, which stays
// under the usual limit of 255 for one path component.
std::string PackFixture::LongNamedAsset(const std::string& folder, size_t i) {
    return folder + std::string(200, 'n') + std::to_string(i) + ".bytes";
}

// Each call writes the asset tree afresh but leaves the server folder alone, so versions pile up
// there and later builds can name earlier ones as bases. Between two versions only the game code
// and the common text change by default; the UI, art and dlc bytes come from fixed seeds, so their
// bundles have the same input again.
Assets::PackBuilder::Result PackFixture::Build(const std::string& v,
                                               std::optional<std::vector<std::string>> builtinTags,
                                               bool writeBuiltin, const std::vector<std::string>& bases) {
    unsigned seed = static_cast<unsigned>(std::hash<std::string>{}(v));
    fs::remove_all(assets);
    WriteFile(assets / "Assets/ABHotDlls/GameApp.dll.bytes", "game code " + v + RandomBytes(20000, seed));
    WriteFile(assets / "Assets/UI/main.json", "{\"title\": \"launcher\"}");
    WriteFile(assets / "Assets/UI/atlas.bin", RandomBytes(50000, 7));
    std::string art = RandomBytes(artBytes, 8);
    // Keeps the low 4 bits of each byte as one of 16 digits, so the art can shrink to about half.
    if (compressibleArt)
        for (auto& c : art) c = "0123456789abcdef"[static_cast<uint8_t>(c) & 15];
    // Flips one bit in up to 200 bytes, spaced 7919 apart from a start that depends on the
    // version, so two versions of the art differ in a few scattered places and suit a small delta.
    // Empty art skips the loop, which keeps the modulus from being zero.
    if (artVaries)
        for (size_t i = 0; i < 200 && i < art.size(); ++i) art[(seed + i * 7919) % art.size()] ^= 0x20;
    WriteFile(assets / "Assets/Art/big.bin", art);
    WriteFile(assets / "Dlc/pack1/level.bin", RandomBytes(30000, 9));
    // `republish` changes this text while the version stays the same, and it also turns on the
    // builder's force option below.
    WriteFile(assets / "Common/base.txt", "base " + v + republish);
    // The two folders fall under the patterns of the hotdll and ui/main bundles, so these assets
    // need no entries of their own in the description.
    for (size_t i = 0; i < longNamedAssets; ++i)
        for (const char* folder : {"Assets/ABHotDlls/", "Assets/UI/"})
            WriteFile(assets / LongNamedAsset(folder, i), "asset " + std::to_string(i));
    // The scramble offset 32 and the stream key 0x5A must equal what TestDecryption returns and
    // gives to its XorStream; change one side alone and the loaded bundles come out wrong. The
    // art, dlc and common bundles are not scrambled, and common carries no tags.
    nlohmann::json j = {
        {"package", "DefaultPackage"},
        {"version", v},
        {"assets", "assets"},
        {"scramble", {{"offset", 32}, {"streamKey", "0x5A"}}},
        {"bundles",
         {{{"name", "hotdll"},
           {"tags", {"hotfix"}},
           {"assets", {"Assets/ABHotDlls/*.bytes"}},
           {"scramble", "stream"}},
          {{"name", "ui/main"}, {"tags", {"mainapp"}}, {"assets", {"Assets/UI/**"}}, {"scramble", "offset"}},
          {{"name", "art"}, {"tags", {"mainapp"}}, {"assets", {"Assets/Art/big.bin"}}},
          {{"name", "dlc/pack1"}, {"tags", {"pack1"}}, {"assets", {"Dlc/pack1/*"}}},
          {{"name", "common"}, {"assets", {"Common/base.txt"}}}}}};
    // An absent value leaves the key out of the description, while an empty list is written as an
    // empty array, so the builder can tell the two apart.
    if (builtinTags) j["builtinTags"] = *builtinTags;
    WriteFile(description, j.dump(2));
    Assets::PackBuilder::Options o;
    o.description = description;
    o.privateKeyPem = TestPrivateKey();
    o.serverRoot = server;
    o.manifestDeltaBases = manifestDeltaBases;
    o.bases = basePaths;
    o.force = !republish.empty();
    if (writeBuiltin) o.builtinRoot = streaming;
    // Bases given by version are looked up in this fixture's server folder, so those versions must
    // have been built first. They come after the paths in basePaths.
    for (auto& b : bases)
        o.bases.push_back(server / Assets::VersionFile::ManifestFileName("DefaultPackage", b));
    return Assets::PackBuilder::Build(o);
}

// Prefers the Manifest3 file when the server has one and falls back to the older name otherwise.
// Open gets the test key, package and version to check the file against.
std::shared_ptr<const Assets::PackageManifest> RootManifest(const fs::path& server, const std::string& v) {
    auto key = *Assets::Ed25519::ParsePublicKey(TestPublicKey());
    auto m3 = server / Assets::VersionFile::Manifest3FileName("DefaultPackage", v);
    auto file = fs::exists(m3) ? m3 : server / Assets::VersionFile::ManifestFileName("DefaultPackage", v);
    return Assets::PackageManifest::Open(Assets::Files::ReadBytes(file), key, "DefaultPackage", v);
}

// Replaces a bundle's first delta with one that is well formed and correctly signed for but
// rebuilds a file with one wrong bit. The delta's own size and hash match, so only a check of the
// rebuilt bundle against its recorded hash can notice. The bundle must exist in the manifest and
// have at least one delta.
void SpoilDeltaResult(const fs::path& server, const std::string& v, const std::string& bundle) {
    auto key = *Assets::Ed25519::ParsePublicKey(TestPublicKey());
    auto write = [](const fs::path& p, const std::vector<uint8_t>& bytes) {
        WriteFile(p, std::string(bytes.begin(), bytes.end()));
    };
    auto m = RootManifest(server, v);
    auto draft = m->ToDraft();
    const auto b = *m->FindBundle(bundle);
    uint32_t index = 0;
    while (m->bundles()[index].name != bundle) ++index;
    const auto d = m->deltasOf(index).at(0);
    // The delta's base is the bundle file of an earlier build, found by its hash, so that build's
    // files must still be on the server.
    auto base =
        Assets::Files::ReadBytes(server / Assets::PackageManifest::BundleFilePath(b.name, d.baseSha256));
    auto target = Assets::Files::ReadBytes(server / b.FilePath());
    // The spoiled target is encoded against the true base, so decoding succeeds. The draft keeps
    // the hash of the real target, which the result will not match.
    target[target.size() / 2] ^= 1;
    auto delta = Assets::ZstdEncoder(3).Encode(target, base);
    write(server / d.FilePath(), delta);
    // The new size and hash have to be in the draft before Body() serialises it, or the delta
    // would be refused before it is applied.
    draft.bundles[index].deltas.at(0).size = delta.size();
    draft.bundles[index].deltas.at(0).sha256 = Engine::Sha256::Of(delta);
    auto body = draft.Body();
    auto sealed =
        Assets::SignedFile::SealCompressed(Assets::SignedFile::Kind::Manifest, body, TestPrivateKey());
    auto name = Assets::VersionFile::Manifest3FileName("DefaultPackage", v);
    write(server / name, sealed);
    // The version file records the sealed manifest's size and hash, so it has to be changed and
    // signed again after the manifest. The last member is the size of the body before compression.
    auto vpath = server / Assets::VersionFile::FileName("DefaultPackage");
    auto vf = Assets::VersionFile::Open(Assets::Files::ReadBytes(vpath), key, "DefaultPackage");
    vf.manifest3 =
        Assets::VersionFile::Manifest3{name, sealed.size(), Engine::Sha256::Of(sealed), body.size()};
    // The build's manifest deltas give the manifest it wrote, which this one replaces.
    vf.manifestDeltas.clear();
    write(vpath, Assets::SignedFile::Seal(Assets::SignedFile::Kind::Version, vf.Body(), TestPrivateKey()));
}

// Checks pred before each frame. `seconds` is real time, but every frame moves the engine by 1/60
// s for about 2 ms of sleep, so engine time can run several times faster than the limit.
bool RunFrames(const std::function<bool()>& pred, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Engine::Runtime::Get().Step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// ---- processes ----

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const fs::path& logFile) {
    // File actions run in the child in the order they are added: standard output goes to the log,
    // then standard error, then input from /dev/null.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Has to follow the open above, since descriptor 2 becomes a copy of whatever 1 is at that
    // moment. Both streams then share one file position and do not overwrite each other.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // posix_spawn finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    // argv[0] has to be a path, as this call does not search PATH.
    int rc = posix_spawn(&pid_, argv[0].c_str(), &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
}

// Asks politely first: SIGTERM, then up to 200 waits of 10 ms, about 2 seconds, then SIGKILL. The
// final Wait collects the child so that no zombie stays behind.
ChildProcess::~ChildProcess() {
    if (Running()) {
        Kill(SIGTERM);
        for (int i = 0; i < 200 && Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (Running()) Kill(SIGKILL);
        Wait();
    }
}

// Also collects the exit status when the child has ended, which can be done only once. reaped_
// remembers that, so later calls do not wait for a pid the system may have given to another
// process.
bool ChildProcess::Running() {
    if (reaped_) return false;
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        reaped_ = true;
        // Follows the shell's convention: an exit code of 3 stays 3, and death by signal 9 becomes
        // 137.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    return true;
}

void ChildProcess::Kill(int sig) {
    // After the child is collected its pid may belong to someone else, so no signal is sent.
    if (!reaped_) ::kill(pid_, sig);
}

// Blocks until the child ends, or returns the kept status if Running already collected it.
int ChildProcess::Wait() {
    if (!reaped_) {
        int st = 0;
        ::waitpid(pid_, &st, 0);
        reaped_ = true;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    return status_;
}

// Binding to port 0 lets the kernel choose a port, which is read back and released. Nothing holds
// it afterwards: a connection is refused as long as nobody takes it, and a server that wants it
// may find it gone, which is why Nginx makes several attempts.
int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// A successful connect is closed at once without a request, so the server sees one empty
// connection. With `seconds` at 0 or below no attempt is made.
bool WaitForPort(int port, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        ::close(s);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The program is started with port 0 and picks its own, so the real number has to be read from its
// log.
ResServer::ResServer(const fs::path& root) {
    auto log = dir_ / "resserver.log";
    proc_ = std::make_unique<ChildProcess>(std::vector<std::string>{(BuildDir() / "bin/resserver").string(),
                                                                    "--root", root.string(), "--port", "0"},
                                           log);
    for (int i = 0; i < 500 && port_ == 0; ++i) {
        auto text = ReadFile(log);
        auto p = text.find("127.0.0.1:");
        if (p != std::string::npos && text.find('\n', p) != std::string::npos)
            port_ = std::stoi(text.substr(p + 10));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (port_ == 0) throw std::runtime_error("resserver did not start: " + ReadFile(log));
}

std::string ResServer::log() const {
    return ReadFile(dir_ / "resserver.log");
}

// Each attempt takes a new port, because another process can claim the port between FreePort and
// the start of nginx.
Nginx::Nginx(const fs::path& root, const fs::path& rules) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreePort();
        fs::create_directories(dir_ / "logs");
        std::ostringstream conf;
        // Without daemon and master process, nginx is the very child that was started, so signals
        // and Running refer to the serving process. The temp paths keep its files in this folder
        // instead of system folders that need more rights. The log's c= field is the connection's
        // number, which shows whether requests shared a connection.
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
             << "pid " << (dir_ / "nginx.pid").string() << ";\n"
             << "error_log " << (dir_ / "logs/error.log").string() << " warn;\n"
             << "events { worker_connections 256; }\n"
             << "http {\n"
             << "  log_format ranged '$request $status $http_range c=$connection';\n"
             << "  access_log " << (dir_ / "logs/access.log").string() << " ranged;\n"
             << "  client_body_temp_path " << (dir_ / "body").string() << ";\n"
             << "  proxy_temp_path " << (dir_ / "proxy").string() << ";\n"
             << "  fastcgi_temp_path " << (dir_ / "fastcgi").string() << ";\n"
             << "  uwsgi_temp_path " << (dir_ / "uwsgi").string() << ";\n"
             << "  scgi_temp_path " << (dir_ / "scgi").string() << ";\n"
             << "  keepalive_requests 10000;\n"
             << "  server {\n"
             << "    listen 127.0.0.1:" << port_ << ";\n"
             << "    root " << root.string() << ";\n"
             << (rules.empty() ? std::string("    location / { }\n")
                               : "    include " + rules.string() + ";\n")
             << "  }\n"
             << "}\n";
        WriteFile(dir_ / "nginx.conf", conf.str());
        proc_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/sbin/nginx", "-p", dir_.path().string(), "-c",
                                     (dir_ / "nginx.conf").string(), "-e",
                                     (dir_ / "logs/error.log").string()},
            dir_ / "logs/stdout.log");
        // An open port is not enough: if another process took it, that one answers while this
        // nginx exits. Hence the second check that the child is alive.
        if (WaitForPort(port_, 5) && proc_->Running()) return;
        proc_.reset();
    }
    throw std::runtime_error("nginx did not start: " + ReadFile(dir_ / "logs/error.log"));
}

Nginx::~Nginx() {
    // Stops nginx before the members are destroyed, so it is not writing into dir_ while that
    // folder is removed.
    proc_.reset();
}

std::string Nginx::accessLog() const {
    return ReadFile(dir_ / "logs/access.log");
}

// ---- fault server ----

FaultServer::FaultServer(const fs::path& root) : root_(root), server_(std::make_unique<httplib::Server>()) {
    server_->set_keep_alive_max_count(1000);
    server_->set_keep_alive_timeout(1);
    // One handler serves every GET path in three stages: under the lock it records the request and
    // picks at most one rule, then it answers with a fault status or loads the content, and
    // finally a content provider sends the body in pieces with the rule's cuts and delays.
    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        FaultRule rule;
        {
            std::lock_guard lock(mutex_);
            // Recorded before a fault is chosen, so requests that are turned away count as well.
            hits_.push_back({req.path, req.get_header_value("Range"), req.target});
            // The limit comes before the rules, and a request refused here uses up none of their
            // `times` or `oneIn` counts. inFlight_ counts bodies being sent, not open connections.
            if (limit_ > 0 && inFlight_ >= limit_) {
                rule.status = 503;
                rule.retryAfter = limitRetryAfter_;
            } else {
                for (size_t i = 0; i < rules_.size(); ++i) {
                    auto& r = rules_[i];
                    // A rule with times 0 is used up, and a negative count never runs out. An
                    // empty match is found in every path.
                    if (r.times == 0 || req.path.find(r.match) == std::string::npos) continue;
                    // seen_ counts the requests that get as far as this rule. With oneIn = 3 the
                    // counts 0, 3 and 6 pass, which are the first, fourth and seventh of them; 0
                    // and 1 both mean every request.
                    if (seen_[i]++ % std::max(1, r.oneIn) != 0) continue;
                    if (r.times > 0) --r.times;
                    // The first rule that applies wins and is copied, so later rules do not add to
                    // it and a Clear during the reply does not change it.
                    rule = r;
                    break;
                }
            }
        }
        // The request is the server's own; dropping its parsed ranges makes the reply the whole file.
        if (rule.noRanges) const_cast<httplib::Request&>(req).ranges.clear();
        if (rule.status) {
            res.status = rule.status;
            if (!rule.retryAfter.empty()) res.set_header("Retry-After", rule.retryAfter);
            res.set_content("fault\n", "text/plain");
            return;
        }
        // Shared because the provider below runs after this handler has returned.
        auto content = std::make_shared<std::string>();
        if (!rule.body.empty()) {
            *content = rule.body;
        } else {
            fs::path file = root_ / fs::path(req.path.substr(1)).lexically_normal();
            if (req.path.find("..") != std::string::npos || !fs::is_regular_file(file)) {
                res.status = 404;
                return;
            }
            *content = ReadFile(file);
        }
        // Flips one bit and keeps the length, so only a check of the content can notice.
        if (rule.corrupt && !content->empty()) (*content)[content->size() / 2] ^= 0x01;
        // Counts the body bytes of this reply over all provider calls. The offset would not do for
        // cutAfter, since a range reply starts further into the file.
        auto sent = std::make_shared<long long>(0);
        // Counted until the release callback at the end, which runs whether the reply was
        // completed or broken off.
        int now = ++inFlight_;
        // Raises the maximum without a lock: a failed exchange reloads m with the current value,
        // and the loop ends once that is at least `now`.
        for (int m = maxInFlight_; now > m && !maxInFlight_.compare_exchange_weak(m, now);) {
        }
        res.set_content_provider(
            content->size(), "application/octet-stream",
            [this, content, sent, rule](size_t offset, size_t length, httplib::DataSink& sink) {
                // Small pieces let cuts and delays act inside a file: 20000 bytes go out as 16384
                // and 3616, so throttleUs is waited twice.
                size_t n = std::min<size_t>(length, 16 * 1024);
                // With cutAfter = 20000 and a larger file, the first piece of 16384 passes, the
                // second would go beyond, so 3616 bytes are sent and returning false breaks the
                // connection. A cutAfter of 0 sends headers and no body, and one that equals the
                // reply's length cuts nothing.
                if (rule.cutAfter >= 0 && *sent + static_cast<long long>(n) > rule.cutAfter) {
                    n = static_cast<size_t>(std::max<long long>(0, rule.cutAfter - *sent));
                    if (n) sink.write(content->data() + offset, n);
                    *sent += static_cast<long long>(n);
                    // Keeps the connection open and silent until the server is destroyed, so a
                    // client has to give up by its own timeout.
                    if (rule.stall)
                        while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    return false;
                }
                // Sends one byte per wait. The stop check keeps the destructor from waiting for
                // the rest of the file.
                if (rule.trickleMs) {
                    if (stopping_) return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(rule.trickleMs));
                    n = 1;
                }
                if (rule.throttleUs) std::this_thread::sleep_for(std::chrono::microseconds(rule.throttleUs));
                *sent += static_cast<long long>(n);
                return sink.write(content->data() + offset, n);
            },
            [this](bool) { --inFlight_; });
    });
    // Binding happens before the thread starts, so port_ is known when the constructor returns.
    // The wait below then makes sure that connections are answered.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    WaitForPort(port_, 5);
}

FaultServer::~FaultServer() {
    // Set first, because stalled and trickling replies leave their loops only when they see it,
    // and the join would otherwise wait for them.
    stopping_ = true;
    server_->stop();
    thread_.join();
}

// seen_ runs parallel to rules_ by index, so both grow here and are emptied together in Clear,
// under the lock the handler takes.
void FaultServer::Add(FaultRule r) {
    std::lock_guard lock(mutex_);
    rules_.push_back(std::move(r));
    seen_.push_back(0);
}

void FaultServer::Clear() {
    std::lock_guard lock(mutex_);
    rules_.clear();
    seen_.clear();
}

// A max of 0 lifts the limit. An empty retryAfter leaves the header out of the 503.
void FaultServer::LimitConnections(int max, std::string retryAfter) {
    std::lock_guard lock(mutex_);
    limit_ = max;
    limitRetryAfter_ = std::move(retryAfter);
}

int FaultServer::requests() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(hits_.size());
}

std::vector<FaultServer::Hit> FaultServer::hits() const {
    std::lock_guard lock(mutex_);
    return hits_;
}

// Looks at the path without the query, so "version.json?t=1" and "version.json?t=2" both count for
// "version". The full target is kept in the hit.
int FaultServer::Count(const std::string& match) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (auto& h : hits_) n += h.path.find(match) != std::string::npos;
    return n;
}

// ---- reset server ----

ResetServer::ResetServer(const fs::path& root, std::string match, size_t cutAfter)
    : root_(root), match_(std::move(match)), cutAfter_(cutAfter) {
    // Uses plain sockets because a reset needs control over how the connection closes. Port 0
    // again lets the kernel choose, and the number is read back after the bind.
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(listen_, 64);
    // Each connection gets its own thread, so a reply that is being cut does not hold up the
    // others. The threads are kept until the destructor joins them.
    thread_ = std::thread([this] {
        while (!stopping_) {
            int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) break;
            std::lock_guard lock(mutex_);
            workers_.emplace_back([this, fd] { Serve(fd); });
        }
    });
}

ResetServer::~ResetServer() {
    // The shutdown wakes the thread blocked in accept, whose failure ends the loop. Joining that
    // thread first means no worker can be added while the list is walked.
    stopping_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    thread_.join();
    for (auto& w : workers_) w.join();
}

int ResetServer::Count(const std::string& match) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (auto& p : paths_) n += p.find(match) != std::string::npos;
    return n;
}

// Answers one request per connection, reading up to the blank line that ends the headers. A client
// that leaves earlier is not recorded in paths_.
void ResetServer::Serve(int fd) {
    std::string req;
    char buf[4096];
    while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) {
            ::close(fd);
            return;
        }
        req.append(buf, static_cast<size_t>(n));
    }
    // Skips the 4 characters of "GET ": from "GET /a.bin?t=1 HTTP/1.1" the target is "/a.bin?t=1"
    // and the path "/a.bin".
    std::string target = req.substr(4, req.find(' ', 4) - 4);
    std::string path = target.substr(0, target.find('?'));
    {
        std::lock_guard lock(mutex_);
        paths_.push_back(path);
    }
    fs::path file = root_ / fs::path(path.substr(1)).lexically_normal();
    // An empty string stands for not found here, so an empty file is answered with 404 as well.
    std::string body =
        path.find("..") == std::string::npos && fs::is_regular_file(file) ? ReadFile(file) : "";
    std::string head = body.empty()
                           ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                           : "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\nConnection: close\r\n\r\n";
    bool cut = path.find(match_) != std::string::npos;
    // The head announces the full length even when the body is cut, so the client knows that bytes
    // are missing. An empty match_ cuts every path.
    std::string out = head + (cut ? body.substr(0, cutAfter_) : body);
    size_t sent = 0;
    while (sent < out.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // could end the whole test process.
        ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    if (cut) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the bytes arrive first
        // Lingering for zero seconds makes close send a reset instead of the normal end of stream,
        // which the client sees as a connection error.
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    } else {
        ::shutdown(fd, SHUT_WR);
    }
    ::close(fd);
}

// ---- services ----

int XorStream::Read(std::span<uint8_t> array, int offset, int count) {
    int n = FileStream::Read(array, offset, count);
    for (auto& b : array) b ^= key_;
    return n;
}

// Records the bundle so that a test can see which loads came this way. The answer is the same for
// each bundle.
uint64_t TestDecryption::LoadFromFileOffset(const Assets::DecryptFileInfo& info) {
    offsetCalls.push_back(info.BundleName);
    return 32;
}

std::unique_ptr<Assets::FileStream> TestDecryption::LoadFromStream(const Assets::DecryptFileInfo& info) {
    streamCalls.push_back(info.BundleName);
    return std::make_unique<XorStream>(info.FileLoadPath, 0x5A);
}

// Recorded before the lookup, so names that are not in the folder appear in `asked` too.
bool CountingQuery::QueryPackAssets(const std::string& fileName) {
    asked.push_back(fileName);
    return fs::exists(folder_ / fileName);
}

// Returns NAME=value entries for the environment of a process that loads a JVM under the
// sanitizers, or nothing when no JVM library is configured. The JVM handles signals such as
// SIGSEGV itself, so the sanitizer must leave them alone.
std::vector<std::string> JvmSanitizerEnv(const fs::path& folder) {
#ifdef LAUNCHER_TEST_JVM_LIBRARY
    fs::path supp = folder / "jvm-leaks.supp";
    // Hides leak reports from the JVM's own libraries while others still show. The file is read by
    // the started process, so the folder has to outlive it.
    WriteFile(supp, "leak:libjvm.so\nleak:libjava.so\nleak:libzip.so\nleak:libz.so\n");
    return {
        "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
        "allow_user_segv_handler=1:detect_leaks=1:abort_on_error=1",
        "LSAN_OPTIONS=suppressions=" + supp.string(), std::string("LD_PRELOAD=") + LAUNCHER_TEST_JVM_LIBRARY};
#else
    (void)folder;
    return {};
#endif
}

}  // namespace AssetTest
