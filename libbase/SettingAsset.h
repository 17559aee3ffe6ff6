#pragma once
// The launch settings record: every build-time switch of the launcher, authored as a built-in
// resource (JSON, members named as the fields) and read-only at run time. Read it through
// SettingReader::Codex(); nothing keeps its own copy.
#include <optional>
#include <string>
#include <vector>

#include "libbase/keyValuePair.h"
#include "platform/engine/Application.h"
#include "platform/engine/DataAsset.h"
#include "platform/engine/Record.h"

namespace Qor {

class SettingAsset : public Engine::DataAsset {
  public:
    Engine::SystemLanguage Language = Engine::SystemLanguage::English;
    bool isSingleGameApp = false;
    bool isLoadFromAssetBundle = false;
    bool isDebug = false;
    bool isOffLine = false;
    std::string GameName = "TemplateGame";
    std::string MainAppName = "MainApp";
    std::string signature = "00000000000000000000000000000000";
    bool isUseProductionServerInDebug = false;
    std::vector<std::string> nativeInstallGame;
    bool IsNeedHotFix = true;
    bool IsRealtimeHotFix = false;
    bool IsUsingServer = false;
    bool IsClearCache = false;
    std::optional<std::vector<keyValuePair>> PromoteGames;
    bool IsLogEnabled = false;
    std::string BaseUrl;
    std::string RootFolder;
    std::string BuildTime;
    bool IsLoadFromWeb = false;
    bool IsBuildNotify = true;
    int VersionCode = 100;
    std::string ResVersionCode;
    std::string ForceUpdateDebugURL;
    std::string ForceUpdateReleaseURL;
    std::string HotFixDebugURL;
    std::string HotFixReleaseURL;
    bool UseCodeHotfix = false;
    std::vector<std::string> MetadataForAOTAssemblies{"CoreLib.dll", "SystemLib.dll", "VoidTypes.dll",
                                                      "CoreExtensions.dll"};
    std::vector<std::string> HotDllConfig{"GameCode.dll"};
    std::vector<std::string> HotResConfig{"mainapp", "hotfix"};
    std::string GameServerDebugUrl = "http://127.0.0.1:9000";
    std::string GameServerReleaseUrl = "http://127.0.0.1:9000";

    // Settings beyond the authored record of older builds (absent members keep these defaults):
    // the key that obfuscates local data files (its UTF-8 bytes are the XOR key), and the Ed25519 public key
    // (hexadecimal, 64 digits) that the resource server's version files and manifests are signed with.
    std::string LocalDataKey = "Hb7tWm2QzN0=";
    std::string ResourcePublicKey;
    // The product's pages that the loading page opens: privacy policy, terms of service, and the
    // application's page in the platform's store.
    std::string PrivacyPolicyURL = "https://www.example.com/privacy-policy.html";
    std::string TermsOfServiceURL = "https://www.example.com/terms-of-service.html";
    std::string StorePageURL = "https://www.example.com/store";

    // BaseUrl + "/" + RootFolder + "/" + BuildTime + "/".
    std::string GetBaseUrl() const;

    QOR_FIELDS(SettingAsset, Language, isSingleGameApp, isLoadFromAssetBundle, isDebug, isOffLine, GameName,
               MainAppName, signature, isUseProductionServerInDebug, nativeInstallGame, IsNeedHotFix,
               IsRealtimeHotFix, IsUsingServer, IsClearCache, PromoteGames, IsLogEnabled, BaseUrl, RootFolder,
               BuildTime, IsLoadFromWeb, IsBuildNotify, VersionCode, ResVersionCode, ForceUpdateDebugURL,
               ForceUpdateReleaseURL, HotFixDebugURL, HotFixReleaseURL, UseCodeHotfix,
               MetadataForAOTAssemblies, HotDllConfig, HotResConfig, GameServerDebugUrl, GameServerReleaseUrl,
               LocalDataKey, ResourcePublicKey, PrivacyPolicyURL, TermsOfServiceURL, StorePageURL)
};

}  // namespace Qor

QOR_CLASS_NAME(Qor::SettingAsset, "SettingAsset", "Qor.SettingAsset")
