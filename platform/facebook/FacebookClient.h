#pragma once
// Which backend the process uses. The host (or a test) chooses it at start-up with SetBackend; when
// none was set, the first use creates a DesktopFacebookBackend from DefaultConfigPath(). Holds a
// shared handle to the backend. Main thread only.
#include <memory>
#include <string>

#include "platform/facebook/IFacebookBackend.h"

namespace Facebook {

class FacebookClient {
  public:
    static std::shared_ptr<IFacebookBackend> Backend();
    // nullptr forgets the backend (the next use creates the default one again).
    static void SetBackend(std::shared_ptr<IFacebookBackend> backend);
    // "<persistent data folder>/facebook/desktop.json".
    static std::string DefaultConfigPath();
};

}  // namespace Facebook
