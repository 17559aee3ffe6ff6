#pragma once
// Calls deferred by a number of frames, run by a frame hook on the main thread in the order they
// were queued; never inside the call that queues them (work queued while the queue runs waits for
// the next frame's run). An engine reset (tests)
// drops what was queued before it. Process-wide; main thread only.
#include <functional>

namespace Facebook {

class FrameQueue {
  public:
    // Runs fn at the queue's next run (this frame's hooks, or the next frame's when they are past),
    // or that many runs later.
    static void PostAfterFrames(int frames, std::function<void()> fn);
    static int Pending();
};

}  // namespace Facebook
