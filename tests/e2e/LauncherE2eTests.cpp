// The launcher executable as a game team and its CI run it: the demo packed by
// scripts/demo-pack.sh into a temporary folder, nginx serving the pack on a free loopback port, and
// the launcher started as a child process with the scripted-player options. Each case reads the
// exit status, the terminal output and the JSON-lines trace.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/assets/Ed25519.h"
#include "platform/engine/Utf8.h"
#include "tests/platform/assets/TestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const char* kOk = "root/MessageBoxPanel/root/btn_root/btn_ok";
const char* kCancel = "root/MessageBoxPanel/root/btn_root/btn_ignore";

struct Outcome {
    int status = -1;  // exit status, 128 + signal, or -1 when it had to be stopped
    std::string out, err;
};

// Runs argv with stdout and stderr in separate files; a process still running after `seconds` is
// killed, so that a hanging launcher fails its case instead of the whole suite.
// `env` entries ("NAME=value") replace those of the same name in this process's environment.
Outcome Spawn(const std::vector<std::string>& argv, const fs::path& dir, double seconds = 40,
              const std::vector<std::string>& env = {}) {
    fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> vars(env);
    for (char** e = environ; *e; ++e) {
        std::string var = *e;
        std::string name = var.substr(0, var.find('=') + 1);
        if (std::none_of(env.begin(), env.end(), [&](const std::string& v) { return v.rfind(name, 0) == 0; }))
            vars.push_back(var);
    }
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    Outcome o;
    if (rc != 0) {
        o.err = "cannot start " + argv[0];
        return o;
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int st = 0;
    while (::waitpid(pid, &st, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
            st = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (st != -1) o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    o.out = AssetTest::ReadFile(out);
    o.err = AssetTest::ReadFile(err);
    return o;
}

// Runs argv with stdout (and, on a pseudo-terminal, stderr) read by this process while it runs;
// `onOutput` gets each chunk and whether the process was still running after it was read. A process
// still running after `seconds` is killed. `terminal`: both streams are one pseudo-terminal, as a
// person's, `columns` wide (0: the system's default); else stdout is a pipe and stderr goes to
// dir/stderr.txt.
Outcome SpawnReading(const std::vector<std::string>& argv, const fs::path& dir, bool terminal,
                     const std::function<void(const std::string&, bool running)>& onOutput,
                     double seconds = 40, unsigned short columns = 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::string errPath = (dir / "stderr.txt").string();
    int fd = -1;
    pid_t pid = -1;
    if (terminal) {
        winsize size{24, columns, 0, 0};
        pid = ::forkpty(&fd, nullptr, nullptr, columns ? &size : nullptr);
        if (pid == 0) {
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    } else {
        int p[2];
        if (::pipe(p) != 0) return {};
        pid = ::fork();
        if (pid == 0) {
            int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(p[1], 1);
            ::dup2(err, 2);
            ::close(p[0]);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(p[1]);
        fd = p[0];
    }
    Outcome o;
    if (pid < 0) return o;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    char buf[4096];
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(&pfd, 1, 50) <= 0) continue;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;  // end of the pipe, or EIO once the terminal's last writer has gone
        std::string chunk(buf, static_cast<size_t>(n));
        o.out += chunk;
        int st = 0;
        bool running = ::waitpid(pid, &st, WNOHANG) == 0;
        if (!running) o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        onOutput(chunk, running);
    }
    ::close(fd);
    int st = 0;
    if (o.status < 0 && ::waitpid(pid, &st, 0) == pid)
        o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (!terminal) o.err = AssetTest::ReadFile(errPath);
    return o;
}

// A loopback port that takes connections and never answers them: requests wait for their time-outs.
class SilentServer {
  public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(fd_, 64);
        socklen_t len = sizeof(a);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// argv run with a fresh tmpfs mounted at `at` in a mount namespace of its own (nobody else sees
// it, and it goes away with the process): `options` are tmpfs mount options ("ro,size=1m"),
// `prepare` shell commands run once it is mounted (with $AT its path). Where this machine does not
// let a test mount, the outcome has `mounted` false.
struct MountedOutcome {
    Outcome outcome;
    bool mounted = false;
};
MountedOutcome SpawnWithTmpfs(const fs::path& at, const std::string& options, const std::string& prepare,
                              const std::vector<std::string>& argv, const fs::path& dir,
                              double seconds = 40) {
    const std::string marker = "tmpfs-mounted-for-the-test";
    std::string script = "mount -t tmpfs -o " + options + " tmpfs \"$AT\" || exit 77\n" + prepare +
                         "\necho " + marker + " >&2\nexec \"$@\"";
    std::vector<std::string> wrapped = {"/usr/bin/unshare",
                                        ::geteuid() == 0 ? "-m" : "-rm",
                                        "--propagation",
                                        "private",
                                        "/usr/bin/env",
                                        "AT=" + at.string(),
                                        "/bin/sh",
                                        "-c",
                                        script,
                                        "sh"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    MountedOutcome m;
    m.outcome = Spawn(wrapped, dir, seconds);
    auto said = m.outcome.err.find(marker + "\n");
    m.mounted = said != std::string::npos;
    if (m.mounted) m.outcome.err.erase(said, marker.size() + 1);
    return m;
}

class LauncherE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(pack / "server");
        nginx = std::make_unique<AssetTest::Nginx>(pack / "server", LAUNCHER_NGINX_RULES);
        Outcome packed = Spawn({"/bin/bash", std::string(LAUNCHER_SOURCE_DIR) + "/scripts/demo-pack.sh",
                                pack.string(), nginx->url(), LAUNCHER_BUILD_DIR},
                               tmp.path(), 60);
        ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
        settings = Json::parse(std::ifstream(pack / "settings.json"));
    }

    // Rewrites the launch settings: the packed ones with `changes` merged in.
    void Settings(const Json& changes) {
        Json s = settings;
        s.merge_patch(changes);
        AssetTest::WriteFile(pack / "settings.json", s.dump(2));
    }

    // The settings with every server address (resources and app-update document) at `url`.
    void ServedBy(const std::string& url) {
        Settings({{"HotFixDebugURL", url},
                  {"HotFixReleaseURL", url},
                  {"ForceUpdateDebugURL", url + "/appupdate.json"},
                  {"ForceUpdateReleaseURL", url + "/appupdate.json"}});
    }

    // One launch on the same device (the data folder persists between launches of one case).
    // `env` entries ("NAME=value") are added to the launcher's environment.
    Outcome Launch(std::vector<std::string> extra, double seconds = 40, std::vector<std::string> env = {}) {
        if (std::find(extra.begin(), extra.end(), "android") != extra.end())
            for (auto& v : JvmSanitizerEnv()) env.push_back(v);
        last = Spawn(Argv(extra), tmp.path(), seconds, env);
        ReadTrace();
        return last;
    }

    // A launch whose output this process reads while it runs (SpawnReading).
    Outcome LaunchReading(std::vector<std::string> extra, bool terminal,
                          const std::function<void(const std::string&, bool)>& onOutput = {},
                          unsigned short columns = 0) {
        last = SpawnReading(
            Argv(extra), tmp.path(), terminal, onOutput ? onOutput : [](const std::string&, bool) {}, 40,
            columns);
        ReadTrace();
        return last;
    }

    std::vector<std::string> Argv(const std::vector<std::string>& extra) {
        fs::remove(tmp / "trace.jsonl");
        std::vector<std::string> argv = {LAUNCHER_EXE,
                                         "--settings",
                                         (pack / "settings.json").string(),
                                         "--resources",
                                         (pack / "resources").string(),
                                         "--builtin",
                                         (pack / "builtin").string(),
                                         "--data",
                                         (tmp / "data").string(),
                                         "--headless",
                                         "--trace",
                                         (tmp / "trace.jsonl").string()};
        if (fast) argv.push_back("--fast");
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }

    void ReadTrace() {
        trace.clear();
        std::ifstream in(tmp / "trace.jsonl");
        for (std::string line; std::getline(in, line);) {
            auto j = Json::parse(line, nullptr, false);
            EXPECT_TRUE(j.is_object() && j.contains("frame") && j.contains("time") && j.contains("kind"))
                << "a trace line without its frame, time and kind: " << line;
            if (j.is_object()) trace.push_back(j);
        }
        if (!trace.empty() && last.status >= 0) {
            EXPECT_EQ(trace.back().value("kind", ""), "exit") << "the exit line comes last";
            EXPECT_EQ(trace.back().value("status", -1), last.status);
        }
    }

    std::vector<std::string> JvmSanitizerEnv() const { return AssetTest::JvmSanitizerEnv(tmp.path()); }

    // What the run said, for the reader of a failure.
    std::string Said() const {
        std::string s = "status " + std::to_string(last.status) + "\n--- stderr\n" + last.err + "--- log\n";
        for (const auto& j : Kind("log")) s += j.value("level", "") + ": " + j.value("text", "") + "\n";
        return s;
    }

    std::vector<Json> Kind(const std::string& kind) const {
        std::vector<Json> found;
        for (const auto& j : trace)
            if (j.value("kind", "") == kind) found.push_back(j);
        return found;
    }
    // The BI events of `id` (as reported to the commerce SDK), in order.
    std::vector<Json> Bi(const std::string& id) const {
        std::vector<Json> found;
        for (const auto& j : Kind("bi"))
            if (j.value("id", "") == id) found.push_back(j["data"]);
        return found;
    }
    std::vector<std::string> Acts(const std::string& id) const {
        std::vector<std::string> acts;
        for (const auto& d : Bi(id)) acts.push_back(d.value("act", ""));
        return acts;
    }
    int Entered(const std::string& state) const {
        int n = 0;
        for (const auto& j : Kind("fsm"))
            if (j.value("event", "") == "enter" && j.value("state", "") == state) n++;
        return n;
    }
    int LogsWith(const std::string& text, const std::string& level = "") const {
        int n = 0;
        for (const auto& j : Kind("log"))
            if (j.value("text", "").find(text) != std::string::npos &&
                (level.empty() || j.value("level", "") == level))
                n++;
        return n;
    }
    // Calls of the game module's entry point.
    int GameStarts() const {
        int n = 0;
        for (const auto& j : Kind("hot"))
            if (j.value("type", "") == "GameApp" && j.value("method", "") == "Start") n++;
        return n;
    }
    std::set<std::string> Faces() const {
        std::set<std::string> faces;
        for (const auto& j : Kind("native")) faces.insert(j.value("face", ""));
        return faces;
    }
    // The last box the page showed, if any.
    Json LastBox() const {
        Json box;
        for (const auto& j : Kind("page"))
            if (j.value("what", "") == "box") box = j;
        return box;
    }
    int ExitLine() const {
        auto exits = Kind("exit");
        return exits.empty() ? -1 : exits.back().value("status", -1);
    }
    // The server's file of the bundle whose name starts with `prefix`, on the pc folder.
    // The stored bundle file (not its compressed form beside it).
    fs::path ServerBundle(const std::string& prefix) const {
        auto forms = ServerBundleForms(prefix);
        return forms.empty() ? fs::path() : forms.front();
    }
    // Every form of it that a device may fetch: the stored file first, then its compressed form
    // when the build wrote one.
    std::vector<fs::path> ServerBundleForms(const std::string& prefix) const {
        std::vector<fs::path> forms;
        for (auto& e : fs::recursive_directory_iterator(pack / "server/pc"))
            if (e.is_regular_file() && e.path().parent_path().filename() == "bundles" &&
                e.path().filename().string().rfind(prefix, 0) == 0 && e.path().extension() != ".zst")
                forms.push_back(e.path());
        if (forms.empty()) return forms;
        fs::path compressed = forms.front().string() + ".zst";
        if (fs::exists(compressed)) forms.push_back(compressed);
        return forms;
    }

    AssetTest::TempDir tmp;
    fs::path pack = tmp / "pack";
    std::unique_ptr<AssetTest::Nginx> nginx;
    Json settings;
    bool fast = true;  // frame by frame on the manual clock
    Outcome last;
    std::vector<Json> trace;
};

TEST_F(LauncherE2e, FirstLaunchDownloadsAndStartsTheGameThenTheSecondDownloadsNothing) {
    ASSERT_EQ(Launch({"--until", "game-start"}).status, 0) << Said();
    EXPECT_EQ(ExitLine(), 0);
    EXPECT_GE(Entered("FsmDownloadFiles"), 1) << "a fresh device has no hot code yet";
    EXPECT_EQ(Entered("FsmPatchDone"), 1);
    int started = 0;
    for (const auto& d : Bi("RE_launch")) started += d.value("type", "") == "热更启动";
    EXPECT_EQ(started, 1) << Said();
    auto opens = Bi("RE_update_open");
    ASSERT_EQ(opens.size(), 1u) << "a first launch is an application update from nothing";
    EXPECT_EQ(opens[0].value("from", "?"), "");
    EXPECT_EQ(GameStarts(), 1);
    EXPECT_THAT(nginx->accessLog(), HasSubstr("GET /pc/100/bundles/hotcode_"));
    Json record = Json::parse(AssetTest::ReadFile(tmp / "data/LaunchLocalData.json"));
    EXPECT_EQ(record.value("ResVersion", ""), "1.0.0");

    std::string served = nginx->accessLog();
    ASSERT_EQ(Launch({"--until", "game-start"}).status, 0) << Said();
    EXPECT_EQ(Entered("FsmDownloadFiles"), 0);
    EXPECT_EQ(Entered("FsmPatchDone"), 1);
    EXPECT_TRUE(Bi("RE_update_open").empty()) << "same application version";
    EXPECT_EQ(GameStarts(), 1);
    // Only the small documents were asked for again, no bundle.
    std::string again = nginx->accessLog().substr(served.size());
    EXPECT_THAT(again, Not(HasSubstr("/bundles/"))) << again;
}

TEST_F(LauncherE2e, AnOlderRecordedApplicationVersionIsReportedAsTheOneUpdatedFrom) {
    ASSERT_EQ(Launch({"--until", "game-start"}).status, 0) << Said();
    fs::path recordFile = tmp / "data/LaunchLocalData.json";
    Json record = Json::parse(AssetTest::ReadFile(recordFile));
    std::string running = record.value("AppVersion", "");
    ASSERT_FALSE(running.empty());
    record["AppVersion"] = "0.9.0";  // as an older installation of the application left it
    AssetTest::WriteFile(recordFile, record.dump(2));

    ASSERT_EQ(Launch({"--until", "game-start"}).status, 0) << Said();
    auto opens = Bi("RE_update_open");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].value("from", ""), "0.9.0");
    EXPECT_EQ(opens[0].value("obj", ""), running);
    record = Json::parse(AssetTest::ReadFile(recordFile));
    EXPECT_EQ(record.value("AppVersion", ""), running);
    EXPECT_EQ(record.value("LastVersion", ""), "0.9.0");
    EXPECT_EQ(Entered("FsmDownloadFiles"), 0) << "the content on the device is still complete";
}

TEST_F(LauncherE2e, OnTheWallClockATimeLimitAfterTheEntryPointEndsWithZeroAtSixtyFramesASecond) {
    ASSERT_EQ(Launch({"--until", "game-start"}).status, 0) << Said();
    // A second launch, paced by the wall clock instead of --fast.
    fast = false;
    ASSERT_EQ(Launch({"--until", "seconds:1.5"}).status, 0) << Said();
    EXPECT_EQ(ExitLine(), 0);
    EXPECT_EQ(GameStarts(), 1);
    ASSERT_FALSE(trace.empty());
    const Json& end = trace.back();
    EXPECT_GE(end.value("time", 0.0), 1.5);
    // Paced frames: never more than the frame rate allows (a loose floor for a busy machine).
    EXPECT_LE(end.value("frame", 0), 1.5 * 60 + 5);
    EXPECT_GE(end.value("frame", 0), 20);
}

TEST_F(LauncherE2e, MetadataThatNeverLoadsAsksForOneRestartWhichEndsTheRunWithSix) {
    Settings({{"MetadataForAOTAssemblies", {"CoreLib.dll", "Missing.dll"}}});
    // The game still starts in the frame of the request, as on a device; the desktop cannot start
    // the application again, so it ends the run with its own status instead of going on.
    ASSERT_EQ(Launch({}).status, 6) << Said();
    EXPECT_EQ(Kind("restart").size(), 1u);
    EXPECT_TRUE(Kind("quit").empty()) << "ended at the request, not by the game";
    int restarts = 0;
    for (const auto& n : Kind("native")) restarts += n.value("method", "") == "restartApp";
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(LogsWith("LoadMetadataForAOTAssembly:CoreLib.dll.", "Log"), 4) << "four attempts";
    EXPECT_EQ(LogsWith(" 热更新dll获取失败：重启游戏: ", "Error"), 1);
    EXPECT_EQ(GameStarts(), 1);
}

TEST_F(LauncherE2e, OnlyDebugSettingsSendTheGmEvent) {
    for (bool debug : {true, false}) {
        SCOPED_TRACE(debug ? "debug" : "release");
        Settings({{"isDebug", debug}});
        ASSERT_EQ(Launch({"--until", "game-start"}).status, 0) << Said();
        EXPECT_EQ(Bi("RE_gm").size(), debug ? 1u : 0u);
        // The game services describe every event they send only at the debug log level.
        if (debug)
            EXPECT_GT(LogsWith("[SDKManager.AddAction]"), 0);
        else
            EXPECT_EQ(LogsWith("[SDKManager.AddAction]"), 0);
        EXPECT_EQ(GameStarts(), 1);
    }
}

TEST_F(LauncherE2e, EachPlatformRunsToTheEntryPointFromItsFolderThroughItsNativeFace) {
    struct Case {
        std::string platform, face;
    };
    for (const auto& c : {Case{"android", "android"}, Case{"ios", "ios"}, Case{"webgl", "desktop"}}) {
        SCOPED_TRACE(c.platform);
        fs::remove_all(tmp / "data");
        std::string served = nginx->accessLog();
        ASSERT_EQ(Launch({"--platform", c.platform, "--until", "game-start"}).status, 0) << Said();
        EXPECT_EQ(GameStarts(), 1);
        EXPECT_THAT(Faces(), ElementsAre(c.face)) << "every native request goes through the platform's face";
        std::string asked = nginx->accessLog().substr(served.size());
        EXPECT_THAT(asked, HasSubstr("GET /" + c.platform + "/100/bundles/hotcode_"));
        EXPECT_THAT(asked, Not(HasSubstr("GET /pc/")));
    }
}

#ifdef LAUNCHER_RENDER_LIBRARY  // a build with the renderer
// The shared objects a launch mapped, from the dynamic loader's own account of it (LD_DEBUG=files,
// written to files beginning with `prefix`), by file name.
std::set<std::string> MappedLibraries(const fs::path& prefix) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(prefix.parent_path())) {
        if (e.path().filename().string().rfind(prefix.filename().string(), 0) != 0) continue;
        std::ifstream in(e.path());
        static const std::regex mapped(R"(file=(\S+) +\[\d+\]; +generating link map)");
        std::smatch m;
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, m, mapped)) names.insert(fs::path(m[1].str()).filename().string());
    }
    return names;
}

bool AnyStartsWith(const std::set<std::string>& names, const std::string& start) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return n.rfind(start, 0) == 0; });
}

TEST_F(LauncherE2e, OnlyTheRunsThatUseThemMapTheJavaMachineAndTheRenderer) {
    struct Case {
        std::string name;
        std::vector<std::string> options;
        bool jvm, renderer;
    };
    int run = 0;
    for (const auto& c : {Case{"headless desktop", {}, false, false},
                          Case{"android face", {"--platform", "android"}, true, false},
                          Case{"screenshot", {"--screenshot", (tmp / "shot.png").string()}, false, true}}) {
        SCOPED_TRACE(c.name);
        fs::path prefix = tmp / ("ld-" + std::to_string(run++) + "-");
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--until", "game-start"});
        ASSERT_EQ(Launch(options, 40, {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + prefix.string()}).status, 0)
            << Said();
        auto mapped = MappedLibraries(prefix);
        ASSERT_TRUE(mapped.count("libengine.so") || AnyStartsWith(mapped, "libc.so"))
            << "the loader's account";
        EXPECT_EQ(AnyStartsWith(mapped, "libjvm.so"), c.jvm);
        EXPECT_EQ(AnyStartsWith(mapped, "libSDL2"), c.renderer);
    }
}
#endif

TEST_F(LauncherE2e, AForcedUpdateHoldsTheLaunchAndEachPressOpensTheStore) {
    AssetTest::WriteFile(pack / "server/appupdate.json", R"({"MinVersion": 101, "RecommendVersion": 105})");
    ASSERT_EQ(Launch({"--press", std::string(kOk) + ":3"}).status, 3) << Said();
    EXPECT_EQ(ExitLine(), 3);
    EXPECT_THAT(Acts("RE_hotfix"), ElementsAre("show", "update", "update", "update"));
    EXPECT_EQ(Bi("RE_hotfix")[0].value("from", ""), "101");
    EXPECT_EQ(Bi("RE_hotfix")[0].value("obj", ""), "105");
    Json box = LastBox();
    EXPECT_EQ(box.value("ok", false), true) << box.dump();
    EXPECT_EQ(box.value("cancel", true), false) << "a forced update cannot be skipped: " << box.dump();
    auto urls = Kind("url");
    ASSERT_EQ(urls.size(), 3u);
    for (const auto& u : urls) EXPECT_EQ(u.value("url", ""), settings.value("StorePageURL", "?"));
    EXPECT_EQ(Entered("FsmUpdateVersion"), 0);
    EXPECT_EQ(GameStarts(), 0);
    EXPECT_TRUE(Kind("quit").empty());
}

TEST_F(LauncherE2e, ANewPlayerWhoIgnoresTheRecommendedUpdateCanPressPlay) {
    AssetTest::WriteFile(pack / "server/appupdate.json", R"({"MinVersion": 90, "RecommendVersion": 100})");
    ASSERT_EQ(Launch({"--press", kCancel, "--press", "root/LoadingPanel/firstGame/btnPlay"}).status, 0)
        << Said();
    EXPECT_EQ(Acts("RE_hotfix").at(1), "skip_btn");
    EXPECT_EQ(GameStarts(), 1);
    int refused = 0;
    for (const auto& p : Kind("press")) {
        EXPECT_EQ(p.value("reason", "").find("mask"), std::string::npos) << p.dump();
        refused += !p.value("pressed", false);
    }
    EXPECT_LE(refused, 2) << "a refused press is traced once per reason";
    EXPECT_EQ(Acts("RE_vantor2_privacy"), std::vector<std::string>{"play"});
    EXPECT_EQ(Kind("quit").size(), 1u) << "the demo ran to its end";
}

TEST_F(LauncherE2e, TwoIgnorePressesStartOnePipeline) {
    AssetTest::WriteFile(pack / "server/appupdate.json", R"({"MinVersion": 90, "RecommendVersion": 100})");
    ASSERT_EQ(Launch({"--press", std::string(kCancel) + ":2", "--until", "game-start"}).status, 0) << Said();
    EXPECT_EQ(Entered("FsmUpdateVersion"), 1);
    EXPECT_EQ(Entered("FsmDownloadFiles"), 1);
    EXPECT_EQ(Entered("FsmPatchDone"), 1);
    EXPECT_EQ(GameStarts(), 1);
}

TEST_F(LauncherE2e, ABundleMissingOnTheServerWaitsInTheNeedUpdateBoxAndCancelQuits) {
    auto forms = ServerBundleForms("hotcode");
    ASSERT_FALSE(forms.empty());
    for (auto& f : forms) fs::remove(f);
    ASSERT_EQ(Launch({}).status, 4) << Said();
    EXPECT_EQ(ExitLine(), 4);
    Json box = LastBox();
    ASSERT_FALSE(box.is_null()) << Said();
    EXPECT_EQ(box.value("cancel", false), true) << box.dump();
    EXPECT_EQ(box.value("ok", false), true) << box.dump();
    // The terminal shows the box with both buttons, as plain lines when it is not a terminal.
    EXPECT_THAT(last.out,
                HasSubstr(box.value("title", "?") + ": " + box.value("text", "?") + " [Retry] [Quit]"));
    // After the update check's "skip", the failure.
    EXPECT_THAT(Acts("RE_hotfix"), ElementsAre("skip", "fail"));
    EXPECT_EQ(Bi("RE_hotfix").back().value("from", ""), "UpdateFailed");
    EXPECT_TRUE(Kind("quit").empty());

    // A press of a button that the box hides (the consent's Play) does not hold the run for ever.
    ASSERT_EQ(Launch({"--press", "root/LoadingPanel/firstGame/btnPlay"}, 20).status, 4) << Said();

    ASSERT_EQ(Launch({"--press", kCancel}).status, 4) << Said();
    EXPECT_THAT(Acts("RE_hotfix"), ElementsAre("skip", "fail", "Quite"));
    EXPECT_EQ(Kind("quit").size(), 1u);
    EXPECT_EQ(GameStarts(), 0);
}

TEST_F(LauncherE2e, TheSystemLanguageChoosesTheTextsAndTheDecimalSeparator) {
    // The download label of a first launch: German writes the megabytes with a decimal comma.
    ASSERT_EQ(Launch({"--language", "de", "--until", "game-start"}).status, 0) << Said();
    std::vector<std::string> sizes;
    for (const auto& j : Kind("page"))
        if (j.value("what", "") == "label" && j.value("text", "").find("MB/") != std::string::npos)
            sizes.push_back(j.value("text", ""));
    ASSERT_FALSE(sizes.empty()) << Said();
    EXPECT_TRUE(std::regex_search(sizes.back(), std::regex(R"(\([0-9]+,[0-9]MB/[0-9]+,[0-9]MB\))")))
        << sizes.back();

    // The forced-update box, on the page and on the terminal; a code outside the table falls back
    // to English.
    AssetTest::WriteFile(pack / "server/appupdate.json", R"({"MinVersion": 101, "RecommendVersion": 105})");
    struct Case {
        std::string language, title, ok;
    };
    for (const auto& c :
         {Case{"de", "Update verfügbar", "Aktualisieren"}, Case{"zh-Hans", "有可用的更新", "更新"},
          Case{"xx", "Update Available", "Update"}}) {
        SCOPED_TRACE(c.language);
        ASSERT_EQ(Launch({"--language", c.language}).status, 3) << Said();
        Json box = LastBox();
        EXPECT_EQ(box.value("title", ""), c.title) << box.dump();
        EXPECT_EQ(box.value("okLabel", ""), c.ok) << box.dump();
        EXPECT_THAT(last.out, HasSubstr(c.title + ": " + box.value("text", "?") + " [" + c.ok + "]"));
    }
}

TEST_F(LauncherE2e, ARetryFromTheNeedUpdateBoxCompletesOnceTheServerAnswersAgain) {
    // A server that has lost the hot-code bundle; how often the downloader asks before giving up.
    AssetTest::FaultServer server(pack / "server");
    ServedBy(server.url());
    server.Add({.match = "hotcode_", .status = 404});
    ASSERT_EQ(Launch({}).status, 4) << Said();
    int asked = server.Count("hotcode_");
    ASSERT_GT(asked, 0);

    // The same loss again, mended just after the box has shown: the player's retry completes.
    fs::remove_all(tmp / "data");
    server.Clear();
    server.Add({.match = "hotcode_", .times = asked, .status = 404});
    ASSERT_EQ(Launch({"--press", kOk, "--until", "game-start"}).status, 0) << Said();
    EXPECT_THAT(Acts("RE_hotfix"), ElementsAre("skip", "fail", "TryAgain", "complete"));
    EXPECT_EQ(Entered("FsmPatchInit"), 1) << "the retry resumes the same machine";
    EXPECT_EQ(Entered("FsmUpdateVersion"), 2);
    EXPECT_EQ(Entered("FsmPatchDone"), 1);
    EXPECT_EQ(GameStarts(), 1);
    EXPECT_TRUE(Kind("quit").empty());
}

TEST_F(LauncherE2e, ADeviceThatWaitedForAFullServerStartsTheGameWithEveryCachedFileMatching) {
    // The server turns the version file away once and the hot-code bundle twice with 503 and
    // Retry-After, then closes the connection of the next bundle request.
    AssetTest::FaultServer server(pack / "server");
    ServedBy(server.url());
    server.Add({.match = "DefaultPackage.version", .times = 1, .status = 503, .retryAfter = "1"});
    server.Add({.match = "hotcode_", .times = 2, .status = 503, .retryAfter = "1"});
    server.Add({.match = "/bundles/", .times = 1, .cutAfter = 0});
    ASSERT_EQ(Launch({"--until", "game-start"}).status, 0) << Said();
    EXPECT_EQ(GameStarts(), 1);
    EXPECT_TRUE(Kind("patch_failed").empty()) << "the waits are within the tries, no failure box";

    // Each wait is in the trace, with its file, its number, how long and why.
    std::multiset<std::string> why;
    for (const auto& r : Kind("retry")) {
        std::string file = r.value("file", "");
        std::string reason = r.value("reason", "");
        why.insert(file.substr(0, file.find('_')) + " " + reason + " " +
                   std::to_string(r.value("attempt", 0)));
        if (reason == "http 503") {
            EXPECT_GE(r.value("delay", 0.0), 1.0) << "the server asked for a second";
            EXPECT_LE(r.value("delay", 0.0), 2.0);
        }
    }
    EXPECT_THAT(why,
                ::testing::UnorderedElementsAre("DefaultPackage.version http 503 1", "hotcode http 503 1",
                                                "hotcode http 503 2", "hotcode closed 3"));
    // The page said it was waiting, with the seconds left.
    bool shown = false;
    for (const auto& p : Kind("page"))
        shown |=
            p.value("what", "") == "label" && p.value("text", "").rfind("waiting for the server (", 0) == 0;
    EXPECT_TRUE(shown);
    // So did the status line (plain lines here, stdout being a file).
    EXPECT_THAT(last.out, HasSubstr("waiting for the server (")) << last.out;

    // Every bundle asked for is in the cache, and every bundle in the cache is the server's file,
    // byte for byte.
    std::set<std::string> asked;
    for (const auto& h : server.hits())
        if (h.path.find("/bundles/") != std::string::npos) {
            // A compressed form ends in the cache as the bundle it holds.
            std::string name = fs::path(h.path).filename().string();
            if (name.ends_with(".zst")) name.resize(name.size() - 4);
            asked.insert(name);
        }
    std::map<std::string, fs::path> served;
    for (auto& e : fs::recursive_directory_iterator(pack / "server/pc"))
        if (e.is_regular_file() && e.path().parent_path().filename() == "bundles")
            served[e.path().filename().string()] = e.path();
    int cached = 0;
    for (auto& e : fs::recursive_directory_iterator(tmp / "data")) {
        auto it = served.find(e.path().filename().string());
        if (!e.is_regular_file() || it == served.end()) continue;
        ++cached;
        asked.erase(it->first);
        EXPECT_EQ(AssetTest::ReadFile(e.path()), AssetTest::ReadFile(it->second)) << e.path();
    }
    EXPECT_GE(cached, 1);
    EXPECT_TRUE(asked.empty()) << *asked.begin() << " was fetched but is not in the cache";
}

TEST_F(LauncherE2e, ContentAlteredOnTheServerIsNeverLoaded) {
    // One byte changed in the signed version document or in the hot-code bundle on the server.
    struct Case {
        std::string name;
        std::function<std::vector<fs::path>()> files;  // every form the device may fetch
    };
    std::vector<Case> cases = {
        {"version document",
         [&] { return std::vector<fs::path>{pack / "server/pc/100/DefaultPackage.version"}; }},
        {"hot-code bundle", [&] { return ServerBundleForms("hotcode_"); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tmp / "data");
        std::map<fs::path, std::string> originals;
        for (const auto& file : c.files()) {
            ASSERT_TRUE(fs::is_regular_file(file));
            std::string original = AssetTest::ReadFile(file), altered = original;
            altered[altered.size() / 2] ^= 0x01;
            AssetTest::WriteFile(file, altered);
            originals[file] = original;
        }
        ASSERT_FALSE(originals.empty());
        ASSERT_EQ(Launch({"--until", "game-start"}).status, 4) << Said();
        EXPECT_TRUE(Kind("code_load").empty());
        EXPECT_EQ(GameStarts(), 0);
        EXPECT_FALSE(LastBox().is_null());
        EXPECT_EQ(Acts("RE_hotfix").back(), "fail");
        for (auto& e : fs::recursive_directory_iterator(tmp / "data"))
            EXPECT_EQ(e.path().filename().string().find("hotcode"), std::string::npos) << e.path();
        for (const auto& [file, original] : originals) AssetTest::WriteFile(file, original);
    }
}

TEST_F(LauncherE2e, ADamagedCachedGameModuleIsFetchedAgainAndTheGameStarts) {
    ASSERT_EQ(Launch({"--until", "game-start"}).status, 0) << Said();
    fs::path cached;
    for (auto& e : fs::recursive_directory_iterator(tmp / "data"))
        if (e.is_regular_file() && e.path().filename().string().rfind("hotcode_", 0) == 0) cached = e.path();
    ASSERT_FALSE(cached.empty());
    std::string bytes = AssetTest::ReadFile(cached);
    bytes[bytes.size() / 2] ^= 0x01;  // one byte changed on the device after a good run
    AssetTest::WriteFile(cached, bytes);
    std::string served = nginx->accessLog();

    ASSERT_EQ(Launch({"--until", "game-start"}).status, 0) << Said();
    EXPECT_EQ(GameStarts(), 1);
    EXPECT_EQ(Kind("code_load").size(), 1u) << "only the good bytes are loaded";
    EXPECT_THAT(nginx->accessLog().substr(served.size()), HasSubstr("GET /pc/100/bundles/hotcode_"));
    EXPECT_EQ(Entered("FsmPatchDone"), 2) << "the patch ran again for the evicted module";
    EXPECT_EQ(AssetTest::ReadFile(cached).size(), bytes.size());
    EXPECT_NE(AssetTest::ReadFile(cached), bytes);
}

TEST_F(LauncherE2e, SettingsWithoutAGameModuleAreAStartUpError) {
    Settings({{"HotDllConfig", Json::array()}});
    ASSERT_EQ(Launch({}).status, 1) << Said();
    EXPECT_THAT(last.err, HasSubstr("HotDllConfig is empty"));
    EXPECT_TRUE(Kind("fsm").empty()) << "nothing was patched";
}

// A resource root whose every answer is a redirect to this machine's own files.
class RedirectingServer {
  public:
    RedirectingServer() {
        server_.Get(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/hostname");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RedirectingServer() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// The failure box says "network" whatever happened; the terminal line and the trace say what did.
TEST_F(LauncherE2e, APatchFailureSaysWhyOnTheTerminalAndInTheTrace) {
    RedirectingServer redirecting;
    struct Case {
        std::string name;
        std::function<bool()> breakIt;  // false: this machine cannot set the case up
        std::string event, why;
    };
    fs::path data = tmp / "data";
    bool mounted = false;
    std::vector<Case> cases = {
        {"no space",
         [&] {
             fs::create_directories(data);
             // Less than the code bundle's transfer form and the bundle built from it.
             mounted = ::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=512k") == 0;
             return mounted;
         },
         "DownloadFailed", "not enough free disk space"},
        {"tampered bundle",
         [&] {
             for (const auto& bundle : ServerBundleForms("hotcode_")) {
                 std::string bytes = AssetTest::ReadFile(bundle);
                 bytes[bytes.size() / 2] ^= 0x01;
                 AssetTest::WriteFile(bundle, bytes);
             }
             return true;
         },
         "DownloadFailed", "do not match the manifest"},
        {"another key",
         [&] {
             Settings({{"ResourcePublicKey", Assets::Ed25519::Generate().publicHex}});
             return true;
         },
         "VersionPatchFailed", "bad signature"},
        {"refused redirect",
         [&] {
             Settings({{"HotFixDebugURL", redirecting.url()}, {"HotFixReleaseURL", redirecting.url()}});
             return true;
         },
         "VersionPatchFailed", "file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data);
        Settings(Json::object());
        std::map<fs::path, std::string> originals;
        for (const auto& bundle : ServerBundleForms("hotcode_"))
            originals[bundle] = AssetTest::ReadFile(bundle);
        if (!c.breakIt()) {
            std::cout << "[ SKIPPED  ] " << c.name << ": cannot mount a small file system here\n";
            continue;
        }
        Launch({});
        if (mounted) ::umount2(data.c_str(), MNT_DETACH), mounted = false;
        for (const auto& [bundle, original] : originals) AssetTest::WriteFile(bundle, original);
        EXPECT_EQ(last.status, 4) << Said();
        auto failures = Kind("patch_failed");
        ASSERT_EQ(failures.size(), 1u) << Said();
        EXPECT_EQ(failures[0].value("event", ""), c.event);
        std::string why = failures[0].value("reason", "");
        EXPECT_THAT(why, HasSubstr(c.why));
        EXPECT_THAT(last.out, HasSubstr("why: " + why));
        EXPECT_EQ(LogsWith("PatchManager:FsmPatchFailed " + c.event + ": " + why, "Error"), 1) << Said();
        std::cout << c.name << ": " << why << "\n";
    }
}

TEST_F(LauncherE2e, ATimeLimitBeforeTheEntryPointEndsWithFive) {
    SilentServer silent;
    ServedBy(silent.url());
    ASSERT_EQ(Launch({"--until", "seconds:0.5"}).status, 5) << Said();
    EXPECT_EQ(ExitLine(), 5);
    EXPECT_EQ(GameStarts(), 0);
    ASSERT_FALSE(trace.empty());
    EXPECT_GE(trace.back().value("time", 0.0), 0.5);
    EXPECT_LT(trace.back().value("time", 0.0), 0.6) << "stopped at the limit, not later";
}

TEST_F(LauncherE2e, ARecommendedUpdateBoxThatNobodyAnswersEndsTheRunWithSeven) {
    AssetTest::WriteFile(pack / "server/appupdate.json", R"({"MinVersion": 90, "RecommendVersion": 100})");
    ASSERT_EQ(Launch({}, 20).status, 7) << Said();
    EXPECT_EQ(ExitLine(), 7);
    Json box = LastBox();
    EXPECT_EQ(box.value("ok", false), true) << box.dump();
    EXPECT_EQ(box.value("cancel", false), true) << "a recommended update can be skipped: " << box.dump();
    EXPECT_THAT(Acts("RE_hotfix"), ElementsAre("show"));
    EXPECT_EQ(GameStarts(), 0);

    // Skipped, the launch goes on to the game.
    ASSERT_EQ(Launch({"--press", kCancel, "--until", "game-start"}, 20).status, 0) << Said();
    EXPECT_THAT(Acts("RE_hotfix"), ElementsAre("show", "skip_btn", "complete"));
}

TEST_F(LauncherE2e, AFullDiskWithACompleteCacheEndsAtOnceWithAStartUpError) {
    ASSERT_EQ(Launch({"--until", "game-start"}).status, 0) << Said();
    // The same device again, its data folder now on a disk with no room left.
    fs::path full = tmp / "full";
    fs::create_directories(full);
    std::vector<std::string> argv = Argv({"--until", "game-start"});
    std::replace(argv.begin(), argv.end(), (tmp / "data").string(), full.string());
    auto m = SpawnWithTmpfs(full, "size=32m",
                            "cp -a '" + (tmp / "data").string() +
                                "/.' \"$AT\"/ || exit 78\n"
                                "cat /dev/zero > \"$AT/filler\" 2>/dev/null; true",
                            argv, tmp.path(), 30);
    if (!m.mounted) GTEST_SKIP() << "this machine does not let a test mount a file system: " << m.outcome.err;
    EXPECT_EQ(m.outcome.status, 1) << m.outcome.err;
    EXPECT_THAT(m.outcome.err, HasSubstr("cannot write the data folder " + full.string()));
    EXPECT_THAT(m.outcome.err, HasSubstr("No space left on device"));
}

// What a person sees on a terminal: the status line, no log line unless asked for, and no log line
// glued onto the status line. The trace keeps every line either way.
TEST_F(LauncherE2e, OnATerminalTheStatusLineShowsAndLogLinesOnlyWithVerboseNeverGluedToIt) {
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "default");
        fs::remove_all(tmp / "data");
        std::vector<std::string> extra = {"--until", "game-start"};
        if (verbose) extra.push_back("--verbose");
        ASSERT_EQ(LaunchReading(extra, true).status, 0) << last.out;
        // The terminal ends its lines with "\r\n".
        std::string screen = std::regex_replace(last.out, std::regex("\r\n"), "\n");
        EXPECT_THAT(screen, HasSubstr("[########################] 100%"));
        EXPECT_THAT(screen, HasSubstr("\r\033[2K[")) << "the status line is rewritten in place";
        // Each drawing of the status line: its bar agrees with the percent beside it.
        std::regex drawn("\\[([#.]{24})\\] ([0-9]+)%");
        int percents = 0;
        for (std::sregex_iterator it(screen.begin(), screen.end(), drawn), end; it != end; ++it, percents++) {
            std::string bar = (*it)[1];
            int percent = std::stoi((*it)[2]);
            EXPECT_EQ(std::count(bar.begin(), bar.end(), '#'), percent * 24 / 100) << it->str();
        }
        EXPECT_GT(percents, 3);
        auto logs = Kind("log");
        ASSERT_GT(LogsWith("==>State OnEnter:FsmPatchInit", "Log"), 0) << "the trace keeps every line";
        int shown = 0;
        for (const auto& j : logs) {
            if (j.value("level", "") != "Log") continue;
            bool found = screen.find("[Log] " + j.value("text", "") + "\n") != std::string::npos;
            shown += found;
            if (verbose) EXPECT_TRUE(found) << j.value("text", "");
        }
        if (!verbose) EXPECT_EQ(shown, 0);
        EXPECT_EQ(screen.find("[Log]") != std::string::npos, verbose);
        // Every log line starts a line of its own: after a line end, or after the status line was cleared.
        for (size_t at = screen.find("[Log] "); at != std::string::npos; at = screen.find("[Log] ", at + 1)) {
            bool ownLine =
                at == 0 || screen[at - 1] == '\n' || (at >= 5 && screen.compare(at - 5, 5, "\r\033[2K") == 0);
            ASSERT_TRUE(ownLine) << "glued: ..." << screen.substr(at > 80 ? at - 80 : 0, 160);
        }
    }
}

// A narrow terminal: a status line that wrapped could not be rewritten in place, so each drawing
// fits the width, wide characters taking two cells.
TEST_F(LauncherE2e, OnANarrowTerminalEachDrawingOfTheStatusLineFitsItsWidth) {
    const int columns = 40;
    ASSERT_EQ(LaunchReading({"--until", "game-start"}, true, {}, columns).status, 0) << last.out;
    std::string screen = std::regex_replace(last.out, std::regex("\r\n"), "\n");
    int drawings = 0;
    for (size_t at = screen.find("\r\033[2K"); at != std::string::npos;
         at = screen.find("\r\033[2K", at + 1)) {
        size_t from = at + 5;
        std::string drawn = screen.substr(from, screen.find_first_of("\r\n", from) - from);
        if (drawn.empty() || drawn[0] != '[' || drawn.rfind("[Log]", 0) == 0) continue;
        int cells = 0;
        for (size_t i = 0; i < drawn.size();) {
            char32_t c = Engine::Utf8::Next(drawn, i);
            cells += c < 0x1100 || c == U'…' ? 1 : 2;
        }
        EXPECT_LT(cells, columns) << drawn;
        drawings++;
    }
    EXPECT_GT(drawings, 3);
}

// Output into a pipe (a CI log, `| tee`): each status change is one plain line, there as it happens.
TEST_F(LauncherE2e, IntoAPipeEachStatusChangeIsAPlainLineWrittenWhileTheRunGoesOn) {
    // A server that never answers holds the run for seconds of wall time.
    SilentServer silent;
    ServedBy(silent.url());
    fast = false;
    // What the pipe had carried when the trace (written line by line) did not yet have its last line.
    std::string beforeTheEnd;
    ASSERT_EQ(
        // Seven seconds: the tip, drawn again every 2 s and free to repeat (one in 12), changes the
        // line at least once but in one run of about 1,700.
        LaunchReading({"--until", "seconds:7"}, false,
                      [&](const std::string& chunk, bool running) {
                          if (running && AssetTest::ReadFile(tmp / "trace.jsonl").find("\"kind\":\"exit\"") ==
                                             std::string::npos)
                              beforeTheEnd += chunk;
                      })
            .status,
        5)
        << last.out << last.err;
    // The run waits at the update check's 20 % for the version file the server never sends.
    EXPECT_THAT(beforeTheEnd, HasSubstr("[####....................] 20%"))
        << "status lines came only at the end";
    EXPECT_EQ(last.out.find('\r'), std::string::npos);
    EXPECT_EQ(last.out.find('\033'), std::string::npos);
    std::istringstream lines(last.out);
    int count = 0;
    for (std::string line; std::getline(lines, line); count++)
        EXPECT_TRUE(std::regex_search(line, std::regex("^\\[[#.]{24}\\] "))) << line;
    EXPECT_GT(count, 1);
}

// The command line alone: no pack, no server.
TEST(LauncherCommandLine, StartUpErrorsNameWhatIsMissing) {
    AssetTest::TempDir tmp;
    std::string resources = std::string(LAUNCHER_SOURCE_DIR) + "/demo/Resources";
    fs::path settings = tmp / "settings.json";
    fs::copy_file(resources + "/SettingAsset.json", settings);
    struct Case {
        std::string option, value, says;
    };
    fs::create_directories(tmp / "builtin");
    AssetTest::WriteFile(tmp / "a-file", "");
    std::vector<Case> cases = {Case{"--settings", (tmp / "no-such-settings.json").string(), "settings"},
                               Case{"--resources", (tmp / "no-such-resources").string(), "resources"},
                               Case{"--trace", (tmp / "no-such-folder/trace.jsonl").string(), "trace"},
                               Case{"--builtin", (tmp / "no-such-builtin").string(), "built-in package"},
                               Case{"--data", (tmp / "a-file/data").string(), "data folder"}};
#ifdef LAUNCHER_RENDER_LIBRARY
    cases.push_back(Case{"--screenshot", (tmp / "no-such-folder/shot.png").string(), "screenshot"});
    cases.push_back(Case{"--screenshot", (tmp / "a-file/shot.png").string(), "screenshot"});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option + " " + c.value);
        std::map<std::string, std::string> options = {{"--settings", settings.string()},
                                                      {"--resources", resources},
                                                      {"--builtin", (tmp / "builtin").string()},
                                                      {"--data", (tmp / "data").string()},
                                                      {"--until", "game-start"}};
        options[c.option] = c.value;
        std::vector<std::string> argv = {LAUNCHER_EXE, "--headless", "--fast"};
        for (const auto& [option, value] : options) argv.insert(argv.end(), {option, value});
        Outcome o = Spawn(argv, tmp.path(), 20);
        EXPECT_EQ(o.status, 1);
        EXPECT_THAT(o.err, HasSubstr(c.value));
        EXPECT_THAT(o.err, HasSubstr(c.says));
    }
}

#ifdef LAUNCHER_RENDER_LIBRARY  // a build with the renderer
TEST(LauncherCommandLine, ALayerLibraryThatCannotBeLoadedIsAStartUpErrorNamingIt) {
    AssetTest::TempDir tmp;
    std::string resources = std::string(LAUNCHER_SOURCE_DIR) + "/demo/Resources";
    struct Case {
        std::string library;
        std::vector<std::string> options;
    };
    for (const auto& c : {Case{LAUNCHER_JAVA_VM_STARTER, {"--platform", "android"}},
                          Case{LAUNCHER_RENDER_LIBRARY, {"--screenshot", (tmp / "shot.png").string()}}}) {
        SCOPED_TRACE(c.library);
        // The project's libraries, found first through the library path, all but the one the run needs.
        fs::path lib = tmp / ("lib-without-" + c.library);
        fs::create_directories(lib);
        for (const auto& e : fs::directory_iterator(fs::path(LAUNCHER_BUILD_DIR) / "lib"))
            if (e.path().filename() != c.library) fs::create_symlink(e.path(), lib / e.path().filename());
        fs::create_directories(tmp / "builtin");
        std::vector<std::string> argv = {LAUNCHER_EXE,
                                         "--headless",
                                         "--fast",
                                         "--resources",
                                         resources,
                                         "--builtin",
                                         (tmp / "builtin").string(),
                                         "--data",
                                         (tmp / "data").string(),
                                         "--until",
                                         "game-start"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        Outcome o = Spawn(argv, tmp.path(), 20, {"LD_LIBRARY_PATH=" + lib.string()});
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_THAT(o.err, HasSubstr((lib / c.library).string()));
    }
}
#endif

TEST(LauncherCommandLine, ANamedSettingsFileThatIsNotASettingsRecordIsAStartUpError) {
    AssetTest::TempDir tmp;
    std::string resources = std::string(LAUNCHER_SOURCE_DIR) + "/demo/Resources";
    std::string valid = AssetTest::ReadFile(resources + "/SettingAsset.json");
    fs::create_directories(tmp / "builtin");
    struct Case {
        std::string name, text, says;
    };
    for (const auto& c : {Case{"truncated", valid.substr(0, valid.size() / 2), "parse error"},
                          Case{"an array", "[" + valid + "]", "object"},
                          Case{"a text for a number", R"({"VersionCode": "abc"})", "VersionCode"}}) {
        SCOPED_TRACE(c.name);
        fs::path file = tmp / "settings.json";
        AssetTest::WriteFile(file, c.text);
        Outcome o =
            Spawn({LAUNCHER_EXE, "--headless", "--fast", "--settings", file.string(), "--resources",
                   resources, "--builtin", (tmp / "builtin").string(), "--data", (tmp / "data").string()},
                  tmp.path(), 20);
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_THAT(o.err,
                    HasSubstr("the launch settings file " + file.string() + " is not a settings record"));
        EXPECT_THAT(o.err, HasSubstr(c.says));
    }
}

// Root writes through permission bits, so the folders that cannot be written are read-only mounts.
TEST(LauncherCommandLine, AFolderThatTakesNoWriteIsAStartUpError) {
    AssetTest::TempDir tmp;
    std::string resources = std::string(LAUNCHER_SOURCE_DIR) + "/demo/Resources";
    fs::create_directories(tmp / "builtin");
    fs::create_directories(tmp / "readonly");
    struct Case {
        std::string option, value, says;
        bool needsRenderer = false;
    };
    for (const auto& c :
         {Case{"--data", (tmp / "readonly").string(), "cannot write the data folder"},
          Case{"--screenshot", (tmp / "readonly/shot.png").string(), "cannot write the screenshot", true}}) {
        SCOPED_TRACE(c.option);
#ifndef LAUNCHER_RENDER_LIBRARY
        if (c.needsRenderer) continue;
#endif
        std::map<std::string, std::string> options = {{"--resources", resources},
                                                      {"--builtin", (tmp / "builtin").string()},
                                                      {"--data", (tmp / "data").string()},
                                                      {"--until", "game-start"}};
        options[c.option] = c.value;
        std::vector<std::string> argv = {LAUNCHER_EXE, "--headless", "--fast"};
        for (const auto& [option, value] : options) argv.insert(argv.end(), {option, value});
        auto m = SpawnWithTmpfs(tmp / "readonly", "ro,size=1m", "", argv, tmp.path(), 20);
        if (!m.mounted)
            GTEST_SKIP() << "this machine does not let a test mount a file system: " << m.outcome.err;
        EXPECT_EQ(m.outcome.status, 1) << m.outcome.err;
        EXPECT_THAT(m.outcome.err, HasSubstr(c.says));
        EXPECT_THAT(m.outcome.err, HasSubstr("Read-only file system"));
    }
}

TEST(LauncherCommandLine, OptionsOutsideTheirValuesAreStartUpErrors) {
    AssetTest::TempDir tmp;
    for (std::vector<std::string> bad : {std::vector<std::string>{"--platform", "console"},
                                         {"--until", "forever"},
                                         {"--until", "seconds:soon"},
                                         {"--until", "seconds:-1"},
                                         {"--press", "root/btn:0"},
                                         {"--press", "root/btn:two"},
                                         {"--no-such-option"}}) {
        SCOPED_TRACE(bad[0] + (bad.size() > 1 ? " " + bad[1] : ""));
        std::vector<std::string> argv = {LAUNCHER_EXE, "--data", (tmp / "data").string()};
        argv.insert(argv.end(), bad.begin(), bad.end());
        Outcome o = Spawn(argv, tmp.path());
        EXPECT_EQ(o.status, 1);
        EXPECT_FALSE(o.err.empty());
        EXPECT_FALSE(fs::exists(tmp / "data")) << "nothing started";
    }
}

TEST(LauncherCommandLine, HelpListsEveryOption) {
    AssetTest::TempDir tmp;
    Outcome o = Spawn({LAUNCHER_EXE, "--help"}, tmp.path());
    EXPECT_EQ(o.status, 0);
    for (const char* option : {"--settings", "--resources", "--builtin", "--data", "--platform", "--language",
                               "--headless", "--fast", "--until", "--press", "--trace", "--verbose"})
        EXPECT_THAT(o.out, HasSubstr(option));
    for (const char* value : {"android", "ios", "webgl", "pc", "game-start", "seconds:N", "PATH[:N]"})
        EXPECT_THAT(o.out, HasSubstr(value));
}

}  // namespace
