#pragma once
// Hands work to the engine's main thread. Post may be called from any thread (a backend's worker
// thread hands its results over this way); PostAfterFrames and Attach are main-thread only. Queued
// work runs in a frame hook, one snapshot per frame, in the order it was queued; work queued while
// the queue runs waits for the next frame. An engine reset (tests) drops what was queued before it.
// Process-wide; nothing here must outlive anything.
#include <functional>

namespace Firebase {

class MainThreadQueue {
  public:
    // Any thread: run fn on the main thread at the queue's next run (this frame's hooks, or the next
    // frame's when they are past).
    static void Post(std::function<void()> fn);
    // Main thread: run fn `frames` runs after the next one (0 = the next run).
    static void PostAfterFrames(int frames, std::function<void()> fn);
    // Main thread: makes sure the frame hook is installed for the running engine.
    static void Attach();
    // Main thread: runs what is due now; returns how many items ran. The frame hook calls it.
    static int Drain();
    // Items waiting (posted and delayed).
    static int Pending();
};

}  // namespace Firebase
