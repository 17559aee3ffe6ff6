#include "StatusLine.h"

#include <chrono>
#include <cstdio>
#include <sstream>

#include "Console.h"
#include "Launch/Patch/FsmPatchFailed.h"
#include "Launch/Patch/PatchManager.h"
#include "Launch/UILoadingAsset.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/DownloaderOperation.h"
#include "platform/assets/ResourcePackage.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextLabel.h"

namespace {

std::string TextOf(const Engine::Ref<Engine::UI::TextLabel>& label) {
    return label ? label->text : std::string();
}

bool Shown(const Engine::Component* c) {
    return c && c->sceneObject()->activeInHierarchy();
}

std::string Megabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1048576.0);
    return text;
}

}  // namespace

StatusLine::StatusLine(Console& console, bool terminal) : console_(console), terminal_(terminal) {}

std::string StatusLine::Bar(float progress) {
    constexpr int kWidth = 24;
    // The page's label truncates to a whole percent (UILoadingAsset::SetProgress); so does the bar.
    int percent = static_cast<int>(progress * 100.0f);
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    int filled = percent * kWidth / 100;
    return "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(kWidth - filled), '.') + "]";
}

std::string StatusLine::Compose() {
    auto* page = Engine::Runtime::Get().FindFirstComponent<UILoadingAsset>();
    if (!page) return {};
    std::ostringstream line;
    // The value the label shows, not the slider on its way there (it eases over 0.3 s).
    line << Bar(page->GetProgress()) << ' ' << TextOf(page->mProgressTipText);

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
    // The page puts the wait on its label in its own update, which may not have run yet this frame.
    if (auto left = Assets::AssetSystem::ServerWaitSecondsLeft()) {
        std::string wait = UILoadingAsset::ServerWaitText(*left);
        if (TextOf(page->mProgressTipText).find(wait) == std::string::npos) line << "  " << wait;
    }
    if (auto package = Assets::AssetSystem::GetDefaultPackage(); package && package->IsWaitingForCache())
        line << "  waiting for another launcher that uses this data folder";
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
        console_.ShowStatus(line);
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
    console_.ShowStatus(line);
}
