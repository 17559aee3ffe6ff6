#pragma once
// The iOS face of the commerce simulator: the C functions of PierIOSNative.h, each a call of the
// desktop face's core (DesktopCommerce::Core(), whose answers go to send-message as an iOS SDK's
// do). Joined lists are split at ','; an empty text is an empty list. Main thread.
#include <functional>
#include <string>
#include <vector>

namespace Commerce {

class IOSCommerce {
  public:
    // Sees every call of the C functions with its arguments as text forms, before the core does
    // (tests check what the bridge sent); an empty function removes it.
    using CallObserver =
        std::function<void(const std::string& function, const std::vector<std::string>& args)>;
    static void SetCallObserver(CallObserver observer);

    // Face internals, for the C functions.
    static bool Observing();
    static void Observe(const char* function, std::vector<std::string> args);
    static std::vector<std::string> SplitList(const char* joined);
    static char* CopyText(const std::string& text);
};

}  // namespace Commerce
