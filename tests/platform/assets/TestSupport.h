#pragma once
// Shared helpers of the asset-layer tests: temporary folders, a pack fixture built with
// PackBuilder, the servers the downloader is tested against (resserver and nginx as child
// processes, an in-process fault server), a frame driver and a test decryption service.
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/assets/IDecryptionServices.h"
#include "platform/assets/IQueryServices.h"
#include "platform/assets/PackBuilder.h"
#include "platform/assets/PackageManifest.h"
#include "platform/assets/VersionFile.h"
#include "platform/engine/Sha256.h"

namespace httplib {
class Server;
}

namespace AssetTest {

namespace fs = std::filesystem;

class TempDir {
  public:
    TempDir();
    ~TempDir();
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& s) const { return path_ / s; }

  private:
    fs::path path_;
};

std::string ReadFile(const fs::path& p);
void WriteFile(const fs::path& p, const std::string& bytes);
std::string RandomBytes(size_t n, unsigned seed);
std::string Sha256Hex(const std::string& bytes);  // lower-case hex
using Bytes = std::vector<uint8_t>;
Bytes ToBytes(const std::string& s);
// Text-like bytes that compress: each one of the first `letters` letters, at random.
Bytes Compressible(size_t n, unsigned seed, unsigned letters);
Engine::Sha256::Digest DigestOf(const std::string& s);

// parse() must throw an AssetError whose message holds `error` ("" takes any); `what` names the
// case in the failure message.
void ExpectAssetError(const std::function<void()>& parse, const std::string& error, const std::string& what);
// parse(bytes) must refuse `body` cut short at a few places and `body` with one byte more.
void ExpectCutsAndTrailingBytesRefused(const Bytes& body,
                                       const std::function<void(std::span<const uint8_t>)>& parse);
// A version file of publication 3 that names the manifest of one version (no compressed manifest,
// no deltas).
Assets::VersionFile SampleVersionFile(const std::string& package, const std::string& version,
                                      uint64_t manifestSize);
// Every regular file below root (relative path -> SHA-256 hex); a missing root gives an empty map.
std::map<std::string, std::string> Snapshot(const fs::path& root);
fs::path BuildDir();

// The signing key every test pack uses.
const std::string& TestPrivateKey();
const std::string& TestPublicKey();

// A small game: hot code (stream-scrambled), a UI bundle (offset-scrambled), art, a DLC pack and
// an untagged common bundle. Version `v` changes some contents so that versions differ.
struct PackFixture {
    explicit PackFixture(const fs::path& dir);
    // Writes the assets and the description for version v (contents depend on v), builds it into
    // the server root and, when builtinTags is given, the built-in package of `streaming`.
    // `bases`: earlier versions in the server root to make deltas from.
    Assets::PackBuilder::Result Build(const std::string& v,
                                      std::optional<std::vector<std::string>> builtinTags = {},
                                      bool writeBuiltin = false, const std::vector<std::string>& bases = {});
    fs::path dir, assets, description, server, streaming;
    size_t artBytes = 300 * 1024;
    // The art as text that compresses to about half (else random bytes, which do not compress),
    // and changed by the version in a few hundred bytes only (else the same in every version).
    bool compressibleArt = false;
    bool artVaries = false;
    size_t manifestDeltaBases = 3;  // PackBuilder::Options::manifestDeltaBases of each build
    // Small assets with long names added to the hot code and UI bundles, so that their tables grow
    // past what a reader takes in its first read (LongNamedAsset(i) is the location of the i-th).
    size_t longNamedAssets = 0;
    static std::string LongNamedAsset(const std::string& folder, size_t i);
    std::vector<fs::path> basePaths;  // PackBuilder::Options::bases of each build, before those of `bases`
    // Added to the untagged bundle's text, and the build forced: the version published again with
    // other content.
    std::string republish;
};

// Replaces the delta of `bundle` in version `v` of a root with one that gives other bytes than
// the bundle (one flipped), and signs the manifest of format 3 (and its version file) again with
// that delta's size and SHA-256: a delta that arrives right and builds the wrong bundle.
void SpoilDeltaResult(const fs::path& server, const std::string& v, const std::string& bundle);
// The manifest of version `v` in the root, as a device of this build reads it.
std::shared_ptr<const Assets::PackageManifest> RootManifest(const fs::path& server, const std::string& v);

// Steps the engine's frame loop (real time passes) until pred() holds or the time is up.
bool RunFrames(const std::function<bool()>& pred, double seconds = 20);

class ChildProcess {
  public:
    // Starts argv[0] with stdout and stderr going to logFile.
    ChildProcess(const std::vector<std::string>& argv, const fs::path& logFile);
    ~ChildProcess();
    pid_t pid() const { return pid_; }
    bool Running();
    void Kill(int sig);
    int Wait();  // exit status, or 128 + signal

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

int FreePort();
bool WaitForPort(int port, double seconds);

// The environment ("NAME=value" entries) for a launcher run that starts the embedded Java machine
// (the Android face), which uses its own signal handlers and keeps what it allocates until the
// process ends. Under AddressSanitizer the run leaves those signals to it and leaves the machine's
// own allocations out of the leak report (ours are still checked); the suppression file is written
// into `folder`. A sanitizer build also preloads the machine's library: loaded later by the bridge,
// its thread-local blocks crash LeakSanitizer's tracer at exit. Without the sanitizer: no entries.
std::vector<std::string> JvmSanitizerEnv(const fs::path& folder);

// resserver on a free port, serving root; its request log is log().
class ResServer {
  public:
    explicit ResServer(const fs::path& root);
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string log() const;

  private:
    TempDir dir_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> proc_;
};

// nginx on a free loopback port with its own prefix, configuration, logs and pid file; the access
// log lines are "<request> <status> <range>".
class Nginx {
  public:
    // Serves root; with rules (a file of server-block directives, e.g. the resource root's
    // production rules), those instead of a bare location.
    explicit Nginx(const fs::path& root, const fs::path& rules = {});
    ~Nginx();
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string accessLog() const;

  private:
    TempDir dir_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> proc_;
};

// An in-process server of a root folder that misbehaves on request. Each rule applies to paths
// containing `match`, for `times` requests (-1: all), and of those to one in `oneIn` (a share; the
// others pass on to the next rule). Rules and the connection limit may change while a test runs.
struct FaultRule {
    std::string match = {};
    int times = -1;
    int oneIn = 1;
    int status = 0;               // answer this HTTP status instead
    std::string retryAfter = {};  // with a Retry-After header of this value (with `status`)
    long long cutAfter = -1;      // close the connection after this many body bytes
    bool stall = false;           // after cutAfter bytes, send nothing more (until the server stops)
    bool corrupt = false;         // flip one byte of the body
    int throttleUs = 0;           // sleep this long after every 16 KiB
    std::string body = {};        // answer these bytes instead of the file
    int trickleMs = 0;            // send one byte, then wait this long, and so on (never silent)
    bool noRanges = false;  // answer 200 with the whole file to a range request, as servers without ranges do
};
class FaultServer {
  public:
    explicit FaultServer(const fs::path& root);
    ~FaultServer();
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void Add(FaultRule r);
    void Clear();
    // Above `max` answers being sent at once, a request gets 503 with Retry-After `retryAfter`
    // (none when empty); 0 lifts the limit.
    void LimitConnections(int max, std::string retryAfter = {});
    // Requests answered so far (any status).
    int requests() const;
    struct Hit {
        std::string path, range, target;
    };
    std::vector<Hit> hits() const;
    int Count(const std::string& match) const;
    // The most responses that were being sent at the same time.
    int maxInFlight() const { return maxInFlight_; }

  private:
    fs::path root_;
    std::atomic<int> inFlight_{0}, maxInFlight_{0};
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<FaultRule> rules_;
    std::vector<int> seen_;  // per rule: requests it matched, for its share
    int limit_ = 0;
    std::string limitRetryAfter_;
    std::vector<Hit> hits_;
};

// A bare-socket server of a root folder (one request per connection) that resets the connection
// with a TCP RST after cutAfter body bytes of every file whose path contains `match`.
class ResetServer {
  public:
    ResetServer(const fs::path& root, std::string match, size_t cutAfter);
    ~ResetServer();
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int Count(const std::string& match) const;

  private:
    void Serve(int fd);
    fs::path root_;
    std::string match_;
    size_t cutAfter_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
    std::vector<std::thread> workers_;
};

// Unscrambles like the launcher's service: 32 filler bytes, or XOR with one key byte per byte
// through a file stream read in 1024-byte slices.
class XorStream : public Assets::FileStream {
  public:
    XorStream(const std::string& path, uint8_t key) : FileStream(path, Assets::FileMode::Open), key_(key) {}
    int Read(std::span<uint8_t> array, int offset, int count) override;

  private:
    uint8_t key_;
};
class TestDecryption : public Assets::IDecryptionServices {
  public:
    uint64_t LoadFromFileOffset(const Assets::DecryptFileInfo& info) override;
    std::unique_ptr<Assets::FileStream> LoadFromStream(const Assets::DecryptFileInfo& info) override;
    uint32_t GetManagedReadBufferSize() override { return 1024; }
    std::vector<std::string> offsetCalls, streamCalls;
};
class CountingQuery : public Assets::IQueryServices {
  public:
    explicit CountingQuery(fs::path builtinFolder) : folder_(std::move(builtinFolder)) {}
    bool QueryPackAssets(const std::string& fileName) override;
    std::vector<std::string> asked;

  private:
    fs::path folder_;
};

}  // namespace AssetTest
