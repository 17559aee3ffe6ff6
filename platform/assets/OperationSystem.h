#pragma once
// Advances the running asset operations from the frame loop: one frame hook that updates
// operations in turn until the time slice (30 ms by default) is used up; the rest go on in the
// next frame, starting where this frame stopped. When a routine that waited on an operation steps
// on within the frame (Runtime::AddSettleHook), the operations it started get their turn in the same
// frame, within what is left of the same slice. Once every operation has had its turn, those
// waiting for short helper-thread work may wait for it, an eighth of the slice at most in all. Owned
// by AssetSystem. Main thread only.
#include <chrono>
#include <memory>
#include <vector>

#include "platform/assets/AssetOperation.h"

namespace Assets {

class OperationSystem {
  public:
    OperationSystem();
    ~OperationSystem();

    // Starts the operation: it is kept alive until it finishes. Its OnStart runs in the next update
    // unless its FinishAtOnce finished it here.
    void Start(std::shared_ptr<AssetOperation> op);
    void SetTimeSliceMilliseconds(long ms) { sliceMs_ = ms > 0 ? ms : 1; }
    long TimeSliceMilliseconds() const { return sliceMs_; }
    // One frame's work; the frame hook calls it. It opens the frame's slice.
    void Update();
    // More work in the same frame, within what is left of its slice; false when nothing is left.
    bool Settle();
    size_t RunningCount() const { return ops_.size() + incoming_.size(); }
    // Forgets every running operation without finishing it (shutdown).
    void Clear();

  private:
    using Clock = std::chrono::steady_clock;
    void RunRound();
    std::vector<std::shared_ptr<AssetOperation>> ops_;
    std::vector<std::shared_ptr<AssetOperation>> incoming_;
    size_t next_ = 0;
    long sliceMs_ = 30;
    Clock::time_point deadline_{};  // the end of the current frame's slice
    int hookId_ = 0;
    int settleId_ = 0;
};

}  // namespace Assets
