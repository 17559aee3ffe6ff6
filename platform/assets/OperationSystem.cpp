#include "platform/assets/OperationSystem.h"

#include <algorithm>
#include <chrono>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

namespace Assets {

OperationSystem::OperationSystem() {
    hookId_ = Engine::Runtime::Get().AddFrameHook([this] { Update(); });
    settleId_ = Engine::Runtime::Get().AddSettleHook([this] { return Settle(); });
}

OperationSystem::~OperationSystem() {
    Engine::Runtime::Get().RemoveFrameHook(hookId_);
    Engine::Runtime::Get().RemoveFrameHook(settleId_);
}

void OperationSystem::Start(std::shared_ptr<AssetOperation> op) {
    if (!op || op->started_) return;
    op->started_ = true;
    op->status_ = OperationStatus::Processing;
    try {
        op->FinishAtOnce();
    } catch (const std::exception& e) {
        Engine::Log::Exception(e);
        op->Fail(std::string("operation failed: ") + e.what());
    }
    if (!op->isDone()) incoming_.push_back(std::move(op));
}

void OperationSystem::Clear() {
    ops_.clear();
    incoming_.clear();
    next_ = 0;
}

void OperationSystem::Update() {
    deadline_ = Clock::now() + std::chrono::milliseconds(sliceMs_);
    RunRound();
}

bool OperationSystem::Settle() {
    if (Clock::now() >= deadline_) return false;
    RunRound();
    return true;
}

void OperationSystem::RunRound() {
    const auto deadline = deadline_;
    // New operations join at the end; each frame resumes with the one the last frame did not reach.
    for (auto& op : incoming_) ops_.push_back(std::move(op));
    incoming_.clear();
    size_t n = ops_.size();
    if (n == 0) return;
    if (next_ >= n) next_ = 0;
    size_t visited = 0;
    for (; visited < n; ++visited) {
        auto op = ops_[(next_ + visited) % n];  // a copy: callbacks may start operations
        if (!op->isDone()) {
            try {
                if (!op->ranStart_) {
                    op->ranStart_ = true;
                    op->OnStart();
                }
                if (!op->isDone()) op->OnUpdate();
            } catch (const std::exception& e) {
                Engine::Log::Exception(e);
                op->Fail(std::string("operation failed: ") + e.what());
            }
        }
        if (Clock::now() >= deadline) {
            ++visited;
            break;
        }
    }
    if (visited == n) {
        // Everyone had a turn and time is left: short helper-thread work may be waited for, by an
        // eighth of the slice at most (under 4 ms of the default 30), so that a frame which waits
        // stays a short one: the main thread draws the page and the game meanwhile.
        const auto waitEnd =
            std::min(deadline, Clock::now() + std::chrono::microseconds(sliceMs_ * 1000 / 8));
        for (size_t i = 0; i < n && Clock::now() < waitEnd; ++i) {
            auto op = ops_[i];
            if (op->isDone()) continue;
            try {
                op->WaitBriefly(waitEnd);
            } catch (const std::exception& e) {
                Engine::Log::Exception(e);
                op->Fail(std::string("operation failed: ") + e.what());
            }
        }
    }
    size_t resumeAt = (next_ + visited) % n;
    // Drop finished operations, keeping the round-robin position.
    std::vector<std::shared_ptr<AssetOperation>> keep;
    keep.reserve(n);
    size_t newNext = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i == resumeAt) newNext = keep.size();
        if (!ops_[i]->isDone()) keep.push_back(std::move(ops_[i]));
    }
    ops_ = std::move(keep);
    next_ = newNext;
}

}  // namespace Assets
