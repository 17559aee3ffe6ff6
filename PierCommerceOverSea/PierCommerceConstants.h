#pragma once
// Where the native SDK's configuration files sit in the project: the folder "Commerce" of the
// application package's read-only data folder. Kept for the build side; no run-time code reads them.
namespace Pier {

class PierCommerceConstants {
  public:
    static constexpr const char* PIER_LUMO_CONFIG_PATH = "ReadOnlyData/Commerce";
    static constexpr const char* PIER_LUMO_CONFIG_SETTING_JSON_PATH = "Commerce/AndroidSettings.json";
};

}  // namespace Pier
