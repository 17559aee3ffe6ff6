#include "platform/engine/SharedLibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

namespace Engine {
namespace {

struct Loaded {
    std::mutex mutex;
    std::map<std::string, void*> handles;  // by file name
};
Loaded& L() {
    static auto* l = new Loaded();  // never destroyed, as the libraries are never closed
    return *l;
}

std::string LoaderError() {
    const char* e = dlerror();
    return e ? e : "unknown reason";
}

}  // namespace

std::string SharedLibrary::Folder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&SharedLibrary::Folder), &info) == 0 || !info.dli_fname)
        throw std::runtime_error("cannot tell where the project's libraries are: " + LoaderError());
    // The folder the loader found this library in, links not followed: an installed prefix may
    // link its libraries from elsewhere, and the ones loaded later are looked for beside it.
    return std::filesystem::absolute(info.dli_fname).parent_path().string();
}

SharedLibrary SharedLibrary::Open(const std::string& fileName) {
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..")
        throw std::invalid_argument("not a library file name: '" + fileName + "'");
    std::string path = (std::filesystem::path(Folder()) / fileName).string();
    auto& l = L();
    std::lock_guard lock(l.mutex);
    if (auto it = l.handles.find(fileName); it != l.handles.end()) return SharedLibrary(it->second, path);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error("cannot load the library " + path + ": " + LoaderError());
    l.handles[fileName] = handle;
    return SharedLibrary(handle, path);
}

void* SharedLibrary::Symbol(const char* name) const {
    dlerror();
    void* symbol = dlsym(handle_, name);
    if (!symbol)
        throw std::runtime_error(std::string("the library ") + path_ + " has no " + name + ": " +
                                 LoaderError());
    return symbol;
}

}  // namespace Engine
