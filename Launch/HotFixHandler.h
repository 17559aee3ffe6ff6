#pragma once
// The gate for callbacks that must not run before the game code has started. While the gate is
// closed, callbacks are queued in mHotActions; the launch sequence opens it once the game's entry
// point has returned and runs the queue with ExecuteAll; after that, callbacks run at once. All
// state is class-wide and lives for the process. Main thread only; not safe against callbacks
// added from other threads.
#include <functional>
#include <vector>

class HotFixHandler {
  public:
    // The queue; an empty callback is kept in it and skipped when the queue runs.
    static std::vector<std::function<void()>> mHotActions;

    // Gate closed: appends the callback. Gate open: calls it now (an empty one is ignored).
    static void AddHotfixCall(std::function<void()> callback);
    static void HotFixOver(bool isOk);
    // With the gate open, calls the queued callbacks in order and then empties the queue. An
    // exception of a callback leaves at once: the later ones are not called and the queue keeps
    // every callback.
    static void ExecuteAll();
    // The gate is open: the game's entry point has run.
    static bool IsOpen() { return IsHotfixOk; }

  private:
    static bool IsHotfixOk;
};
