#pragma once
// One of the project's own shared libraries, opened at run time: the layers that only some runs need
// (the JVM's starter, the renderer) are loaded by the runs that use them, so that the others never map
// them or what they bring (libjvm, SDL2). The library is looked for in the folder of the project's
// libraries, which the dynamic loader tells (the folder of the library holding this code): the build
// tree's lib/ or an installed prefix's, never the source tree. Only a bare file name is accepted, so
// nothing outside that folder is ever loaded.
//
// A loaded library stays for the process's life (a handle is never closed): what it brings keeps
// process-wide state, and its code may still run from other threads at exit. Any thread.
#include <string>

namespace Engine {

class SharedLibrary {
  public:
    // Loads `fileName` (a file name without a folder) from the folder of the project's libraries,
    // once per process; later calls return the same library. Throws std::runtime_error naming the
    // library's path and the loader's reason when it cannot be loaded.
    static SharedLibrary Open(const std::string& fileName);
    // The folder of the project's libraries (absolute).
    static std::string Folder();

    // The address of the exported symbol; throws std::runtime_error naming it and the library.
    void* Symbol(const char* name) const;
    template <class F>
    F* Function(const char* name) const {
        return reinterpret_cast<F*>(Symbol(name));
    }
    const std::string& path() const { return path_; }

  private:
    SharedLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void* handle_ = nullptr;
    std::string path_;
};

}  // namespace Engine
