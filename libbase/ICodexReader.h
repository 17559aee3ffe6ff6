#pragma once
// A cached reader of one data asset among the built-in resources. READER_T names the resources:
// the sub-game record is preferred; the main record is looked up only when it is absent, and an
// error is logged when neither exists (the lookup repeats on every read until one is found).
// Main thread only.
#include <memory>
#include <string>

#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"

namespace Qor {

template <class READER_T, class ASSET_T>
class ICodexReader {
  public:
    virtual ~ICodexReader() = default;
    virtual std::string CodexAssetNameInResources() = 0;
    virtual std::string SubGameCodexAssetNameInResources() = 0;

    // The cached record, or nullptr when neither resource exists.
    static std::shared_ptr<ASSET_T> Codex() {
        if (!s_asset || s_asset->IsDestroyed())
            s_asset = Engine::Resources::Load<ASSET_T>(s_reader.SubGameCodexAssetNameInResources());
        if (!s_asset) {
            std::string name = s_reader.CodexAssetNameInResources();
            s_asset = Engine::Resources::Load<ASSET_T>(name);
            if (!s_asset) Engine::Log::Error("Resources 资源目录中无法找到 配置文件 -> " + name);
        }
        return s_asset;
    }

  protected:
    static inline READER_T s_reader{};
    static inline std::shared_ptr<ASSET_T> s_asset;
};

}  // namespace Qor
