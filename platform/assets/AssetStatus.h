#pragma once
// The result of a step of the asset layer that may fail: success, or the kind of the failure with
// its message (what failed and why, as the log and the operations' errors show it). Steps inside
// the layer return it instead of a text that is empty on success; the layer's boundaries that
// throw (raw-file loads, AssetError) or fail an operation with a text turn it into those. A plain
// value; any thread.
#include <string>
#include <utility>

#include "platform/assets/AssetError.h"

namespace Assets {

enum class AssetErrorKind {
    None,        // success
    NotReady,    // the package cannot serve yet (not initialised)
    NoSpace,     // the disk has no room for what is to be written
    FileFailed,  // a file of a download failed after its tries
    Cancelled,   // the caller cancelled the download
    ShutDown,    // the asset system shut down meanwhile
    Missing,     // a file is not on this device
    Damaged,     // bytes do not match the manifest
    Decryption,  // the decryption service could not unscramble a bundle
    Io,          // the file system refused a read, a write or a query
};

class AssetStatus {
  public:
    AssetStatus() = default;  // success
    static AssetStatus Error(AssetErrorKind kind, std::string message) {
        return AssetStatus(kind, std::move(message));
    }

    bool ok() const { return kind_ == AssetErrorKind::None; }
    explicit operator bool() const { return ok(); }
    AssetErrorKind kind() const { return kind_; }
    // Empty on success.
    const std::string& message() const { return message_; }
    // At a boundary whose design throws: AssetError with `context` before the message.
    void ThrowIfError(const std::string& context = {}) const {
        if (!ok()) throw AssetError(context + message_);
    }

  private:
    AssetStatus(AssetErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    AssetErrorKind kind_ = AssetErrorKind::None;
    std::string message_;
};

}  // namespace Assets
