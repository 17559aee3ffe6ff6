#include "platform/engine/CurlLibrary.h"

// The forwarding functions below have the names of curl's own functions; curl's type-checking
// macros would rewrite their definitions.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

namespace Engine {
namespace {

constexpr const char* kSoname = "libcurl.so.4";

// libcurl's own functions, as found in it.
struct Functions {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_reset) easy_reset = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_setopt) multi_setopt = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_strerror) multi_strerror = nullptr;
};

// Never destroyed: other threads may still call curl while the process ends.
struct State {
    std::once_flag once;
    Functions fns;
    bool loaded = false;
    std::string error;
    std::mutex loaderMutex;
    std::thread loader;  // LoadInBackground's, joined by Load
};
State& TheState() {
    static auto* state = new State();
    return *state;
}

template <class F>
bool Find(void* handle, const char* name, F& out, std::string& error) {
    out = reinterpret_cast<F>(::dlsym(handle, name));
    if (!out && error.empty()) error = std::string("libcurl has no ") + name;
    return out != nullptr;
}

void LoadOnce(State& s) {
    // RTLD_LOCAL: looked up through this handle only, so these names here never shadow curl's own.
    void* handle = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        s.error = std::string("cannot load ") + kSoname + ": " + (why ? why : "unknown error");
        return;
    }
    Functions f;
    std::string error;
    bool ok = Find(handle, "curl_global_init", f.global_init, error) &
              Find(handle, "curl_easy_init", f.easy_init, error) &
              Find(handle, "curl_easy_setopt", f.easy_setopt, error) &
              Find(handle, "curl_easy_perform", f.easy_perform, error) &
              Find(handle, "curl_easy_getinfo", f.easy_getinfo, error) &
              Find(handle, "curl_easy_reset", f.easy_reset, error) &
              Find(handle, "curl_easy_cleanup", f.easy_cleanup, error) &
              Find(handle, "curl_easy_strerror", f.easy_strerror, error) &
              Find(handle, "curl_slist_append", f.slist_append, error) &
              Find(handle, "curl_slist_free_all", f.slist_free_all, error) &
              Find(handle, "curl_multi_init", f.multi_init, error) &
              Find(handle, "curl_multi_setopt", f.multi_setopt, error) &
              Find(handle, "curl_multi_add_handle", f.multi_add_handle, error) &
              Find(handle, "curl_multi_remove_handle", f.multi_remove_handle, error) &
              Find(handle, "curl_multi_perform", f.multi_perform, error) &
              Find(handle, "curl_multi_poll", f.multi_poll, error) &
              Find(handle, "curl_multi_wakeup", f.multi_wakeup, error) &
              Find(handle, "curl_multi_info_read", f.multi_info_read, error) &
              Find(handle, "curl_multi_cleanup", f.multi_cleanup, error) &
              Find(handle, "curl_multi_strerror", f.multi_strerror, error);
    if (!ok) {
        s.error = error;
        return;
    }
    // libcurl's process-wide set-up is not safe against other threads' curl calls: it is done here,
    // inside the one load that every curl call waits for.
    if (CURLcode rc = f.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        s.error = std::string("libcurl could not set itself up: ") + f.easy_strerror(rc);
        return;
    }
    s.fns = f;
    s.loaded = true;
}

// The functions, or null when libcurl cannot be loaded (said once on the error stream: the run then
// fails its requests, which say no more than that curl could not start).
const Functions* Fns() {
    State& s = TheState();
    std::call_once(s.once, [&] {
        LoadOnce(s);
        if (!s.loaded) std::fprintf(stderr, "launcher: %s\n", s.error.c_str());
    });
    return s.loaded ? &s.fns : nullptr;
}

// Options and their one argument come in ranges by the argument's type, as libcurl reads them.
template <class Setopt, class Handle, class Option>
auto ForwardOption(Setopt setopt, Handle h, Option option, va_list ap) {
    const long o = static_cast<long>(option);
    if (o < CURLOPTTYPE_OBJECTPOINT) return setopt(h, option, va_arg(ap, long));
    if (o < CURLOPTTYPE_FUNCTIONPOINT) return setopt(h, option, va_arg(ap, void*));
    if (o < CURLOPTTYPE_OFF_T) return setopt(h, option, va_arg(ap, void (*)()));
    if (o < CURLOPTTYPE_BLOB) return setopt(h, option, va_arg(ap, curl_off_t));
    return setopt(h, option, va_arg(ap, void*));
}

}  // namespace

void CurlLibrary::LoadInBackground() {
    State& s = TheState();
    // `loaded` is not read here: it is written inside the once flag, which a thread that finds it
    // mapped already passes through at once.
    std::lock_guard lock(s.loaderMutex);
    if (s.loader.joinable()) return;
    s.loader = std::thread([] { Fns(); });
}

bool CurlLibrary::Load() {
    State& s = TheState();
    {
        // Joined rather than only waited for through the once flag: when this thread took the load
        // first, the helper thread may not even have started, and it must not start while the
        // process ends.
        std::lock_guard lock(s.loaderMutex);
        if (s.loader.joinable() && s.loader.get_id() != std::this_thread::get_id()) s.loader.join();
    }
    return Fns() != nullptr;
}

std::string CurlLibrary::LoadError() {
    State& s = TheState();
    Fns();
    return s.error;
}

}  // namespace Engine

using Engine::Fns;

extern "C" {

CURLcode curl_global_init(long flags) {
    auto* f = Fns();
    return f ? f->global_init(flags) : CURLE_FAILED_INIT;
}
CURL* curl_easy_init(void) {
    auto* f = Fns();
    return f ? f->easy_init() : nullptr;
}
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    auto* f = Fns();
    if (!f) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, option);
    CURLcode rc = Engine::ForwardOption(f->easy_setopt, curl, option, ap);
    va_end(ap);
    return rc;
}
CURLcode curl_easy_perform(CURL* curl) {
    auto* f = Fns();
    return f ? f->easy_perform(curl) : CURLE_FAILED_INIT;
}
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    auto* f = Fns();
    if (!f) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    CURLcode rc = f->easy_getinfo(curl, info, va_arg(ap, void*));  // every result is through a pointer
    va_end(ap);
    return rc;
}
void curl_easy_reset(CURL* curl) {
    if (auto* f = Fns()) f->easy_reset(curl);
}
void curl_easy_cleanup(CURL* curl) {
    if (auto* f = Fns()) f->easy_cleanup(curl);
}
const char* curl_easy_strerror(CURLcode code) {
    auto* f = Fns();
    return f ? f->easy_strerror(code) : "libcurl could not be loaded";
}
struct curl_slist* curl_slist_append(struct curl_slist* list, const char* data) {
    auto* f = Fns();
    return f ? f->slist_append(list, data) : nullptr;
}
void curl_slist_free_all(struct curl_slist* list) {
    if (auto* f = Fns()) f->slist_free_all(list);
}
CURLM* curl_multi_init(void) {
    auto* f = Fns();
    return f ? f->multi_init() : nullptr;
}
CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
    auto* f = Fns();
    if (!f) return CURLM_INTERNAL_ERROR;
    va_list ap;
    va_start(ap, option);
    CURLMcode rc = Engine::ForwardOption(f->multi_setopt, multi, option, ap);
    va_end(ap);
    return rc;
}
CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
    auto* f = Fns();
    return f ? f->multi_add_handle(multi, curl) : CURLM_INTERNAL_ERROR;
}
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
    auto* f = Fns();
    return f ? f->multi_remove_handle(multi, curl) : CURLM_INTERNAL_ERROR;
}
CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    auto* f = Fns();
    return f ? f->multi_perform(multi, running) : CURLM_INTERNAL_ERROR;
}
CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs,
                          int* ret) {
    auto* f = Fns();
    return f ? f->multi_poll(multi, extra, count, timeoutMs, ret) : CURLM_INTERNAL_ERROR;
}
CURLMcode curl_multi_wakeup(CURLM* multi) {
    auto* f = Fns();
    return f ? f->multi_wakeup(multi) : CURLM_INTERNAL_ERROR;
}
CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    auto* f = Fns();
    if (!f) {
        if (left) *left = 0;
        return nullptr;
    }
    return f->multi_info_read(multi, left);
}
CURLMcode curl_multi_cleanup(CURLM* multi) {
    auto* f = Fns();
    return f ? f->multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}
const char* curl_multi_strerror(CURLMcode code) {
    auto* f = Fns();
    return f ? f->multi_strerror(code) : "libcurl could not be loaded";
}

}  // extern "C"
