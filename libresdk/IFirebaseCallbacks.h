#pragma once
// What the game learns from the Firebase helper: the end of a remote-configuration fetch and of the
// installations token request. Implemented by the game, which keeps the object alive while the
// helper holds it (through a shared_ptr). Called on the main thread.
#include <string>

namespace Qor::SDK::FirebaseHelper {

class IFirebaseCallbacks {
  public:
    virtual ~IFirebaseCallbacks() = default;
    virtual void OnRemoteFetchFinish(bool success) = 0;
    virtual void OnFirebaseTokenFinished(bool success, const std::string& token) = 0;
};

}  // namespace Qor::SDK::FirebaseHelper
