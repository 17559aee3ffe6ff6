#pragma once
// Optional JSON configuration files of the desktop backends. Load<T> reads a record T (with
// QOR_FIELDS and the text members baseFolder and loadError): an absent file gives the defaults; an
// unreadable or malformed one gives the defaults with loadError set. Paths inside a configuration
// are relative to its folder (Resolve). Any thread; no state.
#include <filesystem>
#include <string>

#include "platform/engine/AtomicFile.h"
#include "platform/engine/Record.h"

namespace Engine {

class ConfigFile {
  public:
    template <class T>
    static T Load(const std::string& path) {
        T c;
        std::filesystem::path p(path);
        c.baseFolder = p.parent_path().string();
        std::error_code ec;
        if (!std::filesystem::exists(p, ec)) return c;
        try {
            FromJson(Json::parse(AtomicFile::Read(p)), c);
        } catch (const std::exception& e) {
            T d;
            d.baseFolder = c.baseFolder;
            d.loadError = path + ": " + e.what();
            return d;
        }
        return c;
    }

    // path as is when absolute (or without a base folder), else below baseFolder.
    static std::string Resolve(const std::string& baseFolder, const std::string& path) {
        if (path.empty()) return {};
        std::filesystem::path p(path);
        if (p.is_absolute() || baseFolder.empty()) return p.string();
        return (std::filesystem::path(baseFolder) / p).string();
    }
};

}  // namespace Engine
