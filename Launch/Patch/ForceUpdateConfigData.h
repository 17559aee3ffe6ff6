#pragma once
// The remote version configuration of application updates: one JSON object whose members are all
// optional; other members are ignored.
#include <cstdint>
#include <string>

#include "platform/engine/Record.h"

class ForceUpdateConfigData {
  public:
    int32_t MinVersion = 0;        // the lowest application version allowed to run
    int32_t RecommendVersion = 0;  // the highest application version offered an update
    std::string ImgUrl;
    std::string DebugURL;
    std::string ReleaseURL;
    QOR_FIELDS(ForceUpdateConfigData, MinVersion, RecommendVersion, ImgUrl, DebugURL, ReleaseURL)
};
