// Speed of the commerce bridge's callback dispatcher: a million answer messages (results with data,
// results without, ad events, unknown ids) through SDKCallBack and the drain, against a baseline
// that only splits each text at '|' and parses its data with the same JSON library, alternated in
// the same run; and the frame that delivers and drains a burst of 10,000 messages sent at once.
// Prints "name: value" lines.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "PierCommerceOverSea/PierSDK.h"
#include "PierCommerceOverSea/PierSDKCallback.h"
#include "PierCommerceOverSea/PierSDKLog.h"
#include "platform/engine/Log.h"
#include "platform/engine/Record.h"
#include "platform/engine/Runtime.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMessages = 1'000'000;
constexpr int kDrainEvery = 1000;  // messages per frame
constexpr int kRounds = 5;
constexpr int kBurst = 10'000;

long long delivered = 0;  // keeps the work observable
long long callbacksRun = 0;

std::vector<std::string> Messages(const std::vector<std::string>& ids,
                                  const std::vector<std::string>& adKeys) {
    static const char* events[] = {"OnAdLoaded", "OnAdShowed", "OnAdRewarded", "OnAdClicked", "OnAdClosed"};
    std::vector<std::string> out;
    out.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        const std::string& id = ids[i % ids.size()];
        switch (i % 10) {
            case 0:
            case 1:
            case 2:
            case 3:  // results with order data
                out.push_back(
                    id + "|1|{\"productID\":\"gems_" + std::to_string(i % 97) + "\",\"orderId\":\"GPA." +
                    std::to_string(i) +
                    "\",\"purchaseTime\":1735000000000,\"purchaseState\":0,\"isAutoRenewing\":false}|ok");
                break;
            case 4:
                out.push_back(id + "|0|{\"markNum\":2,\"status\":true,\"experimentId\":\"shop\"}|");
                break;
            case 5:
                out.push_back(id + "|1||");
                break;
            case 6:
            case 7:
            case 8:
                out.push_back(adKeys[i % adKeys.size()] + "|" + events[i % 5]);
                break;
            default:  // an id nobody registered
                out.push_back("900000" + std::to_string(i % 10) + "|1|{}|");
        }
    }
    return out;
}

double Ours(Pier::PierSDKCallback& d, const std::vector<std::string>& messages) {
    auto t0 = Clock::now();
    int n = 0;
    for (auto& m : messages) {
        d.SDKCallBack(m);
        if (++n % kDrainEvery == 0) d.Update();
    }
    d.Update();
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / messages.size();
}

double Baseline(const std::vector<std::string>& messages) {
    auto t0 = Clock::now();
    std::vector<std::string_view> fields;
    long long sink = 0;
    for (auto& m : messages) {
        fields.clear();
        std::string_view text = m;
        std::size_t start = 0, bar;
        while ((bar = text.find('|', start)) != std::string_view::npos) {
            fields.push_back(text.substr(start, bar - start));
            start = bar + 1;
        }
        fields.push_back(text.substr(start));
        if (fields.size() >= 3 && !fields[2].empty()) {
            Engine::Json j = Engine::Json::parse(fields[2], nullptr, false);
            sink += static_cast<long long>(j.size());
        }
        sink += static_cast<long long>(fields.size());
    }
    delivered += sink & 1;
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / messages.size();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    Engine::Log::setEcho(false);
    Engine::Runtime::Get().Reset();
    Pier::PierSDK::Agent();
    Pier::PierSDKLog::SetEnable(false);  // a release build's bridge log is off
    auto& d = *Pier::PierSDKCallback::Instance();

    std::vector<std::string> ids, adKeys;
    for (int i = 0; i < 64; ++i) {
        ids.push_back(d.BindCallBack([](const Pier::PierSDKResult& r) {
            delivered += r.success;
            ++callbacksRun;
        }));
        adKeys.push_back(
            d.BindAdCallBack(std::make_shared<Pier::DefaultAdListener>([](Pier::AdListenerMethodName m) {
                                 delivered += static_cast<int>(m);
                                 ++callbacksRun;
                             }),
                             i % 2 ? "REWARD" : "INTERSTITIAL"));
    }
    std::vector<std::string> messages = Messages(ids, adKeys);

    Ours(d, messages);  // warm the caches and the allocator
    Baseline(messages);
    std::vector<double> ours, base;
    for (int r = 0; r < kRounds; ++r) {
        ours.push_back(Ours(d, messages));
        base.push_back(Baseline(messages));
    }
    double o = Median(ours), b = Median(base);
    long long perRound = callbacksRun / (kRounds + 1);

    // The burst: 10,000 answers handed over at once, delivered and drained in one frame.
    double longest = 0;
    for (int r = 0; r < kRounds; ++r) {
        for (int i = 0; i < kBurst; ++i)
            Engine::Runtime::Get().PostMessage(Pier::PierSDKCallback::kObjectName,
                                               Pier::PierSDKCallback::kMethodName,
                                               messages[static_cast<std::size_t>(i)]);
        auto t0 = Clock::now();
        Engine::Runtime::Get().Step(1.0 / 60);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }

    std::printf("messages: %d\n", kMessages);
    std::printf("rounds: %d\n", kRounds);
    std::printf("ns_per_message: %.1f\n", o);
    std::printf("baseline_ns_per_message: %.1f\n", b);
    std::printf("ratio_to_baseline: %.3f\n", o / b);
    std::printf("longest_frame_ms_burst_10000: %.2f\n", longest);
    std::printf("callbacks_per_round: %lld\n", perRound);
    return 0;
}
