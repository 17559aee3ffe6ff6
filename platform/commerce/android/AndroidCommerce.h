#pragma once
// The Android face of the commerce simulator: the Java helper class com.vantor.commerce.PierUtils
// (java/), whose static methods are the native SDK's, hands every request through its native
// method to a SimulatorCore of this face; the core's answers go back to Java (PierUtils.deliver),
// and a Java thread of that class feeds them to the engine's send-message, as a device SDK's threads
// do. Used on the desktop and in tests over the embedded machine; a device has the real SDK's class.
//
// Install() binds the natives once per process (any thread). The core is made on the first request;
// Configure/Shutdown as DesktopCommerce's (main thread, no request in flight).
#include <string>

#include "platform/commerce/DesktopCommerce.h"
#include "platform/commerce/SimulatorCore.h"

namespace Commerce {

class AndroidCommerce {
  public:
    // Fully qualified name of the helper class (the Android delegate's UtilsClassName).
    static const std::string& HelperClassName();
    // Binds PierUtils' natives (idempotent). Throws Java::JavaError when the class is missing.
    static void Install();

    // How the next core is made (a running one is shut down first). Defaults as the desktop face.
    static void Configure(DesktopCommerce::Options options);
    // The face's simulator, made on first use.
    static SimulatorCore& Core();
    static bool Running();
    static void Shutdown();
    // Blocks until the core has run everything due by its clock and the Java thread has handed every
    // answer so far to send-message (tests and hosts; not on the simulator's thread).
    static void WaitIdle();
};

}  // namespace Commerce
