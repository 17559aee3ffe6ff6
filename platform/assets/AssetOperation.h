#pragma once
// Base of the asset layer's asynchronous operations. An operation is started into the
// OperationSystem, which calls OnStart once and then OnUpdate each frame (within the per-frame time
// slice) until the operation finishes with a status and, on failure, an error text. Routines
// co_await it (Engine::AsyncOperation); completion callbacks run on the main thread. Held by
// shared_ptr: the OperationSystem keeps a running operation alive. Main thread only.
#include <chrono>
#include <memory>
#include <string>

#include "platform/engine/AsyncOperation.h"

namespace Assets {

enum class OperationStatus { None = 0, Processing = 1, Succeed = 2, Failed = 3 };

class AssetOperation : public Engine::AsyncOperation, public std::enable_shared_from_this<AssetOperation> {
  public:
    OperationStatus Status() const { return status_; }
    bool Succeeded() const { return status_ == OperationStatus::Succeed; }
    // Empty unless the operation failed.
    const std::string& Error() const { return error_; }

  protected:
    friend class OperationSystem;
    virtual void OnStart() {}
    // Called when the operation is started, before it is queued: an operation whose answer is at
    // hand already may finish here, so that the caller's co_await does not wait for a frame. When
    // it does not finish, OnStart follows in the next update as usual.
    virtual void FinishAtOnce() {}
    virtual void OnUpdate() = 0;
    // Called after every running operation had its turn, while the frame's slice has time left: an
    // operation whose answer a helper thread is making may wait for it until `deadline` (a bounded
    // wait, never a spin) and finish now, so that the routine waiting on it steps on in this frame.
    // Only work that is usually short should wait, and at most once: what is not ready in time is
    // taken in a later frame as before.
    virtual void WaitBriefly(std::chrono::steady_clock::time_point /*deadline*/) {}
    // Ends the operation (once; later calls are ignored) and runs its completion callbacks.
    void Succeed();
    void Fail(std::string error);
    bool IsBusy() const { return status_ == OperationStatus::Processing; }

  private:
    OperationStatus status_ = OperationStatus::None;
    std::string error_;
    bool started_ = false;
    bool ranStart_ = false;
};

}  // namespace Assets
