#pragma once
// The asset layer's helper threads (background jobs, the update work done ahead), counted so that
// the layer can wait for them to end: AssetSystem::Shutdown does, after stopping the network
// thread (their fetches then fail at once), and so does process exit, before the libraries they
// use (the crypto library, libcurl) tear themselves down. A thread may outlive whoever started it
// until then. Any thread.
#include <functional>

namespace Assets {

class HelperThreads {
  public:
    // Runs `work` on a new thread of its own. `work` must not throw. Throws std::system_error when
    // the system makes no more threads (then `work` never runs and is not waited for).
    static void Start(std::function<void()> work);
    // Blocks until every helper thread has ended (never call it from one).
    static void WaitAll();
    // How many are running now.
    static int Running();
    // Names the calling thread (shown by profilers and thread lists; at most 15 characters).
    static void NameThisThread(const char* name);
};

}  // namespace Assets
