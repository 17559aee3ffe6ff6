#pragma once
// One save of a record file, as an operation a routine can co_await: it completes on the main thread
// once the bytes it was given (or newer bytes of the same file that replaced them) are on disk, or
// once that write failed. Made and completed by RecordFile; whoever awaits it holds it. Main thread.
#include <optional>
#include <string>

#include "platform/engine/AsyncOperation.h"

namespace Engine {

class SaveOperation : public AsyncOperation {
  public:
    bool Succeeded() const { return isDone() && !error_; }
    // Why the write failed (the path and the system's words); nullopt while running or on success.
    const std::optional<std::string>& error() const { return error_; }

    // RecordFile: the write ended, with nullopt on success.
    void Finish(std::optional<std::string> error) {
        error_ = std::move(error);
        Complete();
    }

  private:
    std::optional<std::string> error_;
};

}  // namespace Engine
