/*
 * Joins the authored URL parts; empty parts still leave their slashes.
 */
#include "libbase/SettingAsset.h"

namespace Qor {

std::string SettingAsset::GetBaseUrl() const {
    return BaseUrl + "/" + RootFolder + "/" + BuildTime + "/";
}

}  // namespace Qor
