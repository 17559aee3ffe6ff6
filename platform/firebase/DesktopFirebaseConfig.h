#pragma once
// The desktop backend's configuration file (JSON; every member optional, see docs/services.md).
// Relative paths are taken from the folder of the configuration file. A plain value.
#include <string>

#include "platform/engine/Record.h"
#include "platform/firebase/DependencyStatus.h"

namespace Firebase {

struct DesktopFirebaseConfig {
    // What the dependency check answers (a name such as "Available" or "UnavailableDisabled").
    DependencyStatus dependencyStatus = DependencyStatus::Available;
    std::string projectId = "desktop";
    // Remote configuration: fetched over HTTP(S) from this address when set, else read from the file.
    std::string remoteConfigUrl;
    std::string remoteConfigFile;
    int fetchTimeoutSeconds = 10;
    // How long fetching is throttled after the server answers 429 without a usable Retry-After.
    int throttleSeconds = 60;
    // Analytics events are appended here, one JSON object per line.
    std::string analyticsFile = "analytics.jsonl";
    // Push messages: every "*.json" file put into this folder is delivered once and removed.
    std::string spoolFolder = "spool";
    double spoolPollSeconds = 1.0;
    // Whether the notification permission request succeeds.
    bool notificationPermission = true;
    // Lifetime of an installations token; a request after it renews the token.
    int installationsTokenLifetimeSeconds = 3600;

    QOR_FIELDS(DesktopFirebaseConfig, dependencyStatus, projectId, remoteConfigUrl, remoteConfigFile,
               fetchTimeoutSeconds, throttleSeconds, analyticsFile, spoolFolder, spoolPollSeconds,
               notificationPermission, installationsTokenLifetimeSeconds)

    // Not read from the file: the folder relative paths start from, and why the file could not be
    // read (empty when it was read or did not exist).
    std::string baseFolder;
    std::string loadError;

    // Reads the file; a missing file gives the defaults, an unreadable one the defaults with
    // loadError set. Never throws.
    static DesktopFirebaseConfig Load(const std::string& path);
    // A path of the file resolved against baseFolder (empty stays empty).
    std::string Resolve(const std::string& path) const;
};

}  // namespace Firebase
