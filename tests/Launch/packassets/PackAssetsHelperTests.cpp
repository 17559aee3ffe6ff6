/*
 * Checks the look-up that tells whether a file ships inside the application package. On Android
 * the question goes to the host activity, whose assetQueries counter shows how often it was really
 * asked; on desktop and iOS the read-only data folder answers. Both yes and no are remembered per
 * path in static state, so the fixture clears the cache around each test. A caller may pass the
 * platform and folder along in a Where, which lets other threads ask without reading the
 * application's own settings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <thread>
#include <vector>

#include "Launch/PackAssetsHelper.h"
#include "platform/engine/Application.h"
#include "platform/java/HostActivity.h"
#include "platform/java/JavaError.h"

namespace fs = std::filesystem;

namespace {

// The process id in the names keeps test processes running side by side out of each other's
// folders.
class PackAssetsHelperTest : public testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("packassets-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "yoo");
        std::ofstream(root_ / "yoo" / "bundle.bytes") << "x";
        // This file really exists beside the package root, so a look-up that followed ".." out of
        // the package would find it and wrongly answer yes.
        std::ofstream(root_.parent_path() / ("outside-" + std::to_string(::getpid()))) << "x";
        Engine::Application::Reset();
        Engine::Application::setReadOnlyDataFolder(root_.string());
        // The cache outlives a test, and answers kept from an earlier one would hide what this one
        // does.
        PackAssetsHelper::ClearCache();
    }
    void TearDown() override {
        fs::remove_all(root_);
        fs::remove(root_.parent_path() / ("outside-" + std::to_string(::getpid())));
        Engine::Application::Reset();
        PackAssetsHelper::ClearCache();
    }
    std::string Outside() const { return "../outside-" + std::to_string(::getpid()); }
    fs::path root_;
};

}  // namespace

TEST_F(PackAssetsHelperTest, AndroidAsksTheHostActivityOncePerPath) {
    Engine::Application::setPlatform(Engine::AppPlatform::Android);
    auto activity = Java::HostActivity::StartDesktopActivity(root_.string());

    EXPECT_TRUE(PackAssetsHelper::FileExists("yoo/bundle.bytes"));
    // A no is remembered like a yes: four calls over two paths make two queries.
    EXPECT_FALSE(PackAssetsHelper::FileExists("yoo/missing.bytes"));
    EXPECT_TRUE(PackAssetsHelper::FileExists("yoo/bundle.bytes"));
    EXPECT_FALSE(PackAssetsHelper::FileExists("yoo/missing.bytes"));
    EXPECT_EQ(activity.Call<int32_t>("assetQueries"), 2);

    // The answer stays even when the package would say otherwise now.
    fs::remove(root_ / "yoo" / "bundle.bytes");
    EXPECT_TRUE(PackAssetsHelper::FileExists("yoo/bundle.bytes"));
    EXPECT_EQ(activity.Call<int32_t>("assetQueries"), 2);

    // The activity is the one in the holder's field.
    EXPECT_TRUE(
        Java::ThreadEnv::Current()->IsSameObject(PackAssetsHelper::CurrentActivity().get(), activity.get()));
}

TEST_F(PackAssetsHelperTest, PathsOutsideThePackageAreNotInIt) {
    for (auto platform : {Engine::AppPlatform::Android, Engine::AppPlatform::Desktop}) {
        SCOPED_TRACE(static_cast<int>(platform));
        // Without this the answers from the Android round could serve the desktop round, and the
        // second platform would go untested.
        PackAssetsHelper::ClearCache();
        Engine::Application::setPlatform(platform);
        if (platform == Engine::AppPlatform::Android)
            Java::HostActivity::StartDesktopActivity(root_.string());
        // Dots that stay inside the package are resolved: this path comes down to
        // yoo/bundle.bytes.
        EXPECT_TRUE(PackAssetsHelper::FileExists("yoo/../yoo/bundle.bytes"));
        EXPECT_FALSE(PackAssetsHelper::FileExists(Outside()));
        // The first ".." only leaves yoo, the second leaves the package root.
        EXPECT_FALSE(PackAssetsHelper::FileExists("yoo/../../outside-" + std::to_string(::getpid())));
        // The file is in the package, but paths are relative to its root, so an absolute one is
        // refused.
        EXPECT_FALSE(PackAssetsHelper::FileExists((root_ / "yoo" / "bundle.bytes").string()));
        EXPECT_FALSE(PackAssetsHelper::FileExists(""));
        EXPECT_FALSE(PackAssetsHelper::FileExists("yoo"));  // a folder is not a file
    }
}

TEST_F(PackAssetsHelperTest, OtherPlatformsAnswerFromTheReadOnlyDataFolder) {
    Engine::Application::setPlatform(Engine::AppPlatform::IOS);
    EXPECT_TRUE(PackAssetsHelper::FileExists("yoo/bundle.bytes"));
    EXPECT_FALSE(PackAssetsHelper::FileExists("yoo/other.bytes"));
    // Created after the first no, so asking the folder again would now give a yes.
    std::ofstream(root_ / "yoo" / "other.bytes") << "late";
    EXPECT_FALSE(PackAssetsHelper::FileExists("yoo/other.bytes")) << "answers are kept";
}

TEST_F(PackAssetsHelperTest, ADesktopActivityStartsOverTheReadOnlyFolderWhenTheHostHasNone) {
    Engine::Application::setPlatform(Engine::AppPlatform::Android);
    // The test starts no activity here; the query has to bring one up by itself.
    EXPECT_TRUE(PackAssetsHelper::FileExists("yoo/bundle.bytes"));
    EXPECT_EQ(PackAssetsHelper::CurrentActivity().Call<std::string>("readOnlyDataFolder"),
              fs::absolute(root_).string());
}

// The asset layer asks from its listing thread and from the main thread: each path still reaches the
// host once, and every thread gets the same answer.
TEST_F(PackAssetsHelperTest, ThreadsAskingTogetherReachTheHostOncePerPath) {
    auto activity = Java::HostActivity::StartDesktopActivity(root_.string());
    // Taken once on the main thread before the workers start, so they share a constant and do not
    // touch the application's settings.
    const PackAssetsHelper::Where android{Engine::AppPlatform::Android, root_.string()};
    constexpr int kThreads = 8, kPaths = 40;
    // Holds each thread until all eight have arrived, so their queries for the same paths overlap.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    // One slot per thread: the threads write to separate elements and need no lock, and the slots
    // are read after the joins.
    std::vector<int> found(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kPaths; ++i) {
                // Path 0 is the one that exists and the other 39 are missing, so each thread must
                // count exactly 1. Eight threads ask 320 times in all, but the host may see only
                // 40 queries.
                std::string path = i == 0 ? "yoo/bundle.bytes" : "yoo/missing-" + std::to_string(i);
                found[t] += PackAssetsHelper::FileExists(path, android) ? 1 : 0;
            }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(found[t], 1) << "thread " << t;
    EXPECT_EQ(activity.Call<int32_t>("assetQueries"), kPaths);
}

// The answer comes from what the query was given, not from the application's facts of the moment
// (which belong to the main thread).
TEST_F(PackAssetsHelperTest, TheAnswerFollowsTheGivenFolderNotTheApplicationsNow) {
    const PackAssetsHelper::Where desktop{Engine::AppPlatform::Desktop, root_.string()};
    // Points the application at another platform and at a folder that was never made, so the yes
    // below can come only from the given Where.
    Engine::Application::setPlatform(Engine::AppPlatform::Android);
    Engine::Application::setReadOnlyDataFolder((root_ / "elsewhere").string());
    EXPECT_TRUE(PackAssetsHelper::FileExists("yoo/bundle.bytes", desktop));
    EXPECT_FALSE(PackAssetsHelper::FileExists("yoo/other.bytes", desktop));
}
