#pragma once
// Advances the running asset operations from the frame loop: one frame hook that updates
// operations in turn until the time slice (30 ms by default) is used up; the rest go on in the
// next frame, starting where this frame stopped. Owned by AssetSystem. Main thread only.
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
    // One frame's work; the frame hook calls it.
    void Update();
    size_t RunningCount() const { return ops_.size() + incoming_.size(); }
    // Forgets every running operation without finishing it (shutdown).
    void Clear();

  private:
    std::vector<std::shared_ptr<AssetOperation>> ops_;
    std::vector<std::shared_ptr<AssetOperation>> incoming_;
    size_t next_ = 0;
    long sliceMs_ = 30;
    int hookId_ = 0;
};

}  // namespace Assets
