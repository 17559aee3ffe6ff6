#pragma once
// The reader of the launch settings: "SubGameSettingAsset" first, then "SettingAsset".
#include "libbase/ICodexReader.h"
#include "libbase/SettingAsset.h"

namespace Qor {

class SettingReader : public ICodexReader<SettingReader, SettingAsset> {
  public:
    std::string CodexAssetNameInResources() override { return "SettingAsset"; }
    std::string SubGameCodexAssetNameInResources() override { return "SubGameSettingAsset"; }
};

}  // namespace Qor
