#include "StatusLine.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "Launch/Patch/FsmPatchFailed.h"
#include "Launch/Patch/PatchManager.h"
#include "Launch/UILoadingAsset.h"
#include "platform/assets/DownloaderOperation.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextLabel.h"

namespace {

std::string TextOf(const Engine::Ref<Engine::UI::TextLabel>& label) {
    return label ? label->text : std::string();
}

bool Shown(const Engine::Component* c) {
    return c && c->sceneObject()->activeInHierarchy();
}

std::string Bar(float fraction) {
    constexpr int kWidth = 24;
    int filled = static_cast<int>(fraction * kWidth + 0.5f);
    filled = filled < 0 ? 0 : filled > kWidth ? kWidth : filled;
    return "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(kWidth - filled), '.') + "]";
}

std::string Megabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1048576.0);
    return text;
}

}  // namespace

StatusLine::StatusLine(bool terminal) : terminal_(terminal) {}

std::string StatusLine::Compose() {
    auto* page = Engine::Runtime::Get().FindFirstComponent<UILoadingAsset>();
    if (!page) return {};
    std::ostringstream line;
    float progress = page->mSlider ? page->mSlider->normalizedValue() : 0.f;
    line << Bar(progress) << ' ' << TextOf(page->mProgressTipText);

    // Speed and time left while the patch downloads.
    auto* patch = PatchManager::Instance();
    if (auto downloader = patch ? patch->Downloader() : nullptr;
        downloader && downloader->Status() == Assets::OperationStatus::Processing) {
        // Wall time: with --fast the game's clock runs ahead of the network.
        double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        int64_t bytes = downloader->CurrentDownloadBytes();
        if (lastSample_ >= 0 && now - lastSample_ >= 0.5) {
            double rate = static_cast<double>(bytes - lastBytes_) / (now - lastSample_);
            speed_ = speed_ > 0 ? 0.7 * speed_ + 0.3 * rate : rate;
            lastSample_ = now, lastBytes_ = bytes;
        } else if (lastSample_ < 0) {
            lastSample_ = now, lastBytes_ = bytes;
        }
        if (speed_ > 0) {
            double left = static_cast<double>(downloader->TotalDownloadBytes() - bytes) / speed_;
            char eta[48];
            std::snprintf(eta, sizeof eta, " %s/s, %.0f s left", Megabytes(speed_).c_str(),
                          left < 0 ? 0 : left);
            line << eta;
        }
    }
    if (Shown(page->mTextStateTip.get())) line << "  " << TextOf(page->mTextStateTip);
    if (page->mObjMessageBox && page->mObjMessageBox->activeInHierarchy()) {
        line << "  | " << TextOf(page->mMsgBoxTitle) << ": " << TextOf(page->mMsgBoxDes);
        if (Shown(page->mBtnOK.get())) line << " [" << TextOf(page->mTextBtnOk) << "]";
        if (Shown(page->mBtnCancel.get())) line << " [" << TextOf(page->mTextBtnCancel) << "]";
        // The box only says "network": the failure state knows what really went wrong.
        auto* failed = patch && patch->Machine
                           ? dynamic_cast<FsmPatchFailed*>(patch->Machine->RunState().get())
                           : nullptr;
        if (failed && !failed->Reason().empty()) line << "  | why: " << failed->Reason();
    }
    if (page->traFirstGame && page->traFirstGame->activeInHierarchy())
        line << "  | consent: [" << TextOf(page->mTxtPlay) << "]";
    return line.str();
}

void StatusLine::Update() {
    std::string line = Compose();
    if (line == last_) return;
    last_ = line;
    if (terminal_) {
        std::cout << "\r\033[2K" << line << std::flush;
        return;
    }
    // Plain lines: one when the page says something new, not one per step of the bar or speed.
    std::string words = line.substr(line.find(']') + 1);
    if (auto speed = words.find(" MB/s"); speed != std::string::npos) {
        auto start = words.rfind(' ', words.rfind(' ', speed - 1) - 1);
        auto end = words.find("left", speed);
        if (start != std::string::npos && end != std::string::npos) words.erase(start, end + 4 - start);
    }
    if (words == lastWords_) return;
    lastWords_ = words;
    if (!line.empty()) std::cout << line << "\n";
}

void StatusLine::Finish() {
    if (terminal_ && !last_.empty()) std::cout << "\n" << std::flush;
}
