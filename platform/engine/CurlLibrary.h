#pragma once
// libcurl, mapped at run time rather than at start-up: it and what it brings (TLS, Kerberos, LDAP,
// IDN libraries, some thirty shared objects) were a quarter of the process's start-up, and a run
// needs them only once it talks to a server. The curl functions that the layers call are defined
// by this library and forward to libcurl, which the first call maps (or LoadInBackground, which the
// launcher starts at once on a helper thread, so that the first request finds it mapped).
//
// Mapping it includes libcurl's process-wide set-up (curl_global_init), so that set-up never races
// another thread's first call. libcurl is looked up by its soname as the dynamic loader would look up a
// dependency, and kept for the process's life. Without it, every curl call fails as libcurl does when it
// cannot start (CURLE_FAILED_INIT, a null handle) and the reason is in LoadError. Any thread.
#include <string>

namespace Engine {

class CurlLibrary {
  public:
    // Maps libcurl on a new helper thread, unless it is mapped already. Returns at once. The caller
    // calls Load before the process ends (a thread still mapping libcurl at exit would race the
    // crypto library's own clean-up).
    static void LoadInBackground();
    // Maps libcurl now, or waits for a load in progress (and for LoadInBackground's thread to end);
    // true when it is there.
    static bool Load();
    // Why libcurl could not be mapped (empty when it was, or before any try).
    static std::string LoadError();
};

}  // namespace Engine
