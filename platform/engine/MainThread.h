#pragma once
// The one hand-over queue to the main thread. Any thread posts work; the frame loop runs it at the
// start of the next frame, in the order it was posted, exactly once. Send-message delivery
// (Runtime::PostMessage) goes through this queue too, so a posted call and a native message keep the
// order in which they were posted. Work posted while the queue runs waits for the next frame.
// An engine reset (tests) drops what was queued before it. An exception thrown by posted work is
// logged as an exception entry and the queue goes on. Posted work must not block on another thread
// that waits for the main thread. Process-wide; nothing here must outlive anything.
//
// Work that may outlive its owner takes the owner's LifetimeGuard (Lifetime.h) and checks it first;
// PostGuarded does that for you.
#include <functional>

#include "platform/engine/Lifetime.h"

namespace Engine {

class MainThread {
  public:
    // Any thread: run fn on the main thread in the next frame.
    static void Post(std::function<void()> fn);
    // Any thread: run fn on the main thread `frames` frames after the next one (0 = the next frame).
    static void PostAfterFrames(int frames, std::function<void()> fn);
    // Any thread: as Post, but fn does not run when the guard's owner has died by then.
    static void PostGuarded(LifetimeGuard guard, std::function<void()> fn);
    // True on the thread that runs the frame loop: the thread that last called Runtime::Step or
    // Runtime::Reset, and before either the thread that loaded the engine library.
    static bool IsMainThread();
    // Items waiting, delayed ones included.
    static int Pending();

    // Engine only: runs what is due this frame (called by Runtime::Step); returns how many ran.
    static int Drain();
    // Engine only: drops everything queued, the rest of a drain under way included, and takes the
    // calling thread as the main thread (Runtime::Reset).
    static void Clear();
    // Engine only: the calling thread is the main thread from now on.
    static void BindToCurrentThread();
};

}  // namespace Engine
