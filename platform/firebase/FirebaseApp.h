#pragma once
// The handle of a configured app instance (the default one is named "[DEFAULT]"). Owned by the
// backend that hands it out; callers keep a shared handle. A plain value; any thread.
#include <string>

namespace Firebase {

struct FirebaseApp {
    std::string Name = "[DEFAULT]";
    std::string ProjectId;
};

}  // namespace Firebase
