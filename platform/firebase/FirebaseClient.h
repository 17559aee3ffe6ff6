#pragma once
// Which backend the process uses. The host (or a test) chooses it at start-up with SetBackend; when
// none was set, the first use creates a DesktopFirebaseBackend from DefaultConfigPath(). Holds a
// shared handle to the backend. Main thread only.
#include <memory>
#include <string>

#include "platform/firebase/IFirebaseBackend.h"

namespace Firebase {

class FirebaseClient {
  public:
    static std::shared_ptr<IFirebaseBackend> Backend();
    // nullptr forgets the backend (the next use creates the default one again).
    static void SetBackend(std::shared_ptr<IFirebaseBackend> backend);
    // "<persistent data folder>/firebase/desktop.json".
    static std::string DefaultConfigPath();
};

}  // namespace Firebase
