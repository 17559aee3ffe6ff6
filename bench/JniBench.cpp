// Cost of one facade operation through each face of the commerce bridge, against a direct call of
// the simulator core in the same run. Prints "name: value" lines (microseconds per call, medians of
// several rounds). The operation is AdIsReady: synchronous, so the whole round trip is measured.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "PierCommerceOverSea/PierAndroid.h"
#include "PierCommerceOverSea/PierDesktop.h"
#include "PierCommerceOverSea/PierIOS.h"
#include "PierCommerceOverSea/PierSDK.h"
#include "platform/commerce/DesktopCommerce.h"
#include "platform/commerce/android/AndroidCommerce.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

namespace {

double MedianMicros(const std::function<void()>& op, int calls, int rounds) {
    std::vector<double> perCall;
    for (int i = 0; i < calls / 10; ++i) op();  // warm-up (JIT, method ids, caches)
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) op();
        auto t1 = std::chrono::steady_clock::now();
        perCall.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / calls);
    }
    std::sort(perCall.begin(), perCall.end());
    return perCall[perCall.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int calls = argc > 1 ? std::atoi(argv[1]) : 200000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    Engine::Log::setEcho(false);
    auto dir = std::filesystem::temp_directory_path() / ("jni-bench-" + std::to_string(::getpid()));
    Engine::Application::setPersistentDataFolder(dir.string());
    Commerce::DesktopCommerce::Options o;
    o.manualTime = true;
    o.dataFolder = dir / "desktop";
    Commerce::DesktopCommerce::Configure(o);
    o.dataFolder = dir / "android";
    Commerce::AndroidCommerce::Configure(o);
    Pier::PierSDK::Agent();

    Pier::PierDesktop desktop;
    Pier::PierAndroid android;
    Pier::PierIOS ios;
    // Each face's core knows the unit as loaded-or-not the same way; the answer does not matter here.
    bool sink = false;
    auto& core = Commerce::DesktopCommerce::Core();
    double direct = MedianMicros([&] { sink ^= core.AdIsReady(32, "reward_main"); }, calls, rounds);
    double viaDesktop =
        MedianMicros([&] { sink ^= desktop.AdIsReady(Pier::AdType::REWARD, "reward_main"); }, calls, rounds);
    double viaAndroid =
        MedianMicros([&] { sink ^= android.AdIsReady(Pier::AdType::REWARD, "reward_main"); }, calls, rounds);
    double viaIos =
        MedianMicros([&] { sink ^= ios.AdIsReady(Pier::AdType::REWARD, "reward_main"); }, calls, rounds);

    std::printf("direct_core_us_per_call: %.3f\n", direct);
    std::printf("desktop_us_per_call: %.3f\n", viaDesktop);
    std::printf("android_us_per_call: %.3f\n", viaAndroid);
    std::printf("ios_us_per_call: %.3f\n", viaIos);
    std::printf("android_extra_us_per_call: %.3f\n", viaAndroid - viaDesktop);
    std::printf("ios_extra_us_per_call: %.3f\n", viaIos - viaDesktop);
    std::printf("android_extra_limit_us: 5.000\n");
    std::printf("android_within_limit: %s\n", viaAndroid - viaDesktop <= 5.0 ? "yes" : "no");
    Commerce::AndroidCommerce::Shutdown();
    Commerce::DesktopCommerce::Shutdown();
    std::filesystem::remove_all(dir);
    return sink ? 0 : 0;
}
