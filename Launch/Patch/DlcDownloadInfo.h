#pragma once
// One optional content pack queued for download (PatchManager::StartDownLoadByDlcInfo and
// StartDownLoadByDlcTags). The caller makes it or the manager does; the manager's queue shares it
// with the caller, who may watch mDownloadState. The callbacks run on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/TypeName.h"

enum class DlcDownloadState : int32_t { Wait = 0, Downloaded = 1, Downloading = 2, Success = 3, Error = 4 };

class DlcDownloadInfo {
  public:
    std::string mDlcName;
    std::function<void(int totalDownloadCount, int currentDownloadCount, int64_t totalDownloadBytes,
                       int64_t currentDownloadBytes)>
        mOnDownloading;
    std::function<void()> mOnError;
    std::function<void()> mOnDownloadOver;
    DlcDownloadState mDownloadState = DlcDownloadState::Wait;
    int64_t mTotalSize = 0;
    int32_t mErrorCount = 0;
};

QOR_ENUM_NAMES(DlcDownloadState, "DlcDownloadState", {DlcDownloadState::Wait, "Wait"},
               {DlcDownloadState::Downloaded, "Downloaded"}, {DlcDownloadState::Downloading, "Downloading"},
               {DlcDownloadState::Success, "Success"}, {DlcDownloadState::Error, "Error"})
