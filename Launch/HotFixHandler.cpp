#include "Launch/HotFixHandler.h"

#include <algorithm>

std::vector<std::function<void()>> HotFixHandler::mHotActions;
bool HotFixHandler::IsHotfixOk = false;

void HotFixHandler::AddHotfixCall(std::function<void()> callback) {
    if (!IsHotfixOk) {
        mHotActions.push_back(std::move(callback));
        return;
    }
    if (callback) callback();
}

void HotFixHandler::HotFixOver(bool isOk) {
    IsHotfixOk = isOk;
}

void HotFixHandler::ExecuteAll() {
    if (!IsHotfixOk || mHotActions.empty()) return;
    // The callbacks queued when the run starts; a callback may add to the queue (if it closed the
    // gate again) while it runs, so each is copied out before it is called and later additions stay.
    const std::size_t count = mHotActions.size();
    for (std::size_t i = 0; i < count && i < mHotActions.size(); ++i) {
        auto callback = mHotActions[i];
        if (callback) callback();
    }
    mHotActions.erase(mHotActions.begin(),
                      mHotActions.begin() + static_cast<std::ptrdiff_t>(std::min(count, mHotActions.size())));
}
