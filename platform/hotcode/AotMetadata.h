#pragma once
// Supplementary metadata for the resident (ahead-of-time) modules: small signed-off records that the
// resource package ships as "<name>.bytes" raw files and that the launch sequence hands to the
// runtime before it loads the game code. The runtime validates a record completely before it keeps
// it; a malformed input gives a non-zero error code, never a crash or an exception. The records are
// kept for the process, one per resident module name. Main thread only.
//
// Format (all integers little-endian; documented in docs/hotcode.md as well):
//
//   offset     size    field
//   0          4       magic "QHMD"
//   4          1       format version, 1
//   5          1       reserved, 0
//   6          2       n, length of the resident module name, 1..128
//   8          n       the name: ASCII letters, digits, '.', '_', '-', starting with a letter or digit
//   8+n        4       k, number of digests, 0..4096
//   12+n       32*k    the digests, each 32 bytes, all different (SHA-256 of each resident code item
//                      the supplement covers; opaque to the runtime)
//   12+n+32k   32      SHA-256 of every byte before it
//
// The file is exactly 44+n+32k bytes long. Modes: Consistent accepts a record for a module that has
// none yet, or one equal (same digests, any order) to the record already held; SuperSet also accepts
// a record that covers at least every digest of the one already held (the supplement may be a
// super-set), and then keeps the new one.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/TypeName.h"

namespace HotCode {

class AotMetadata {
  public:
    enum class Mode : int { Consistent = 0, SuperSet = 1 };
    enum class ErrorCode : int {
        OK = 0,
        Truncated = 1,
        BadMagic = 2,
        UnsupportedVersion = 3,
        BadName = 4,
        TooManyDigests = 5,
        TrailingBytes = 6,
        ChecksumMismatch = 7,
        DuplicateDigest = 8,
        InvalidMode = 9,
        Inconsistent = 10,
        NotSuperSet = 11,
    };
    using Digest = std::array<std::uint8_t, 32>;

    struct Record {
        std::string moduleName;
        std::vector<Digest> digests;
    };

    static constexpr std::size_t kMaxNameLength = 128;
    static constexpr std::uint32_t kMaxDigests = 4096;

    // Validates the record and keeps it; ErrorCode::OK (0) on success.
    static ErrorCode Load(std::span<const std::uint8_t> bytes, Mode mode);
    // The record held for that resident module.
    static std::optional<Record> Find(const std::string& moduleName);
    // A record in the format above (for the resource build tool and tests). Does not validate.
    static std::vector<std::uint8_t> Encode(const std::string& moduleName,
                                            const std::vector<Digest>& digests);

    // "OK", "Truncated", ...; "Consistent", "SuperSet". Unknown values give their number.
    static std::string ErrorCodeName(ErrorCode code);
    static std::string ModeName(Mode mode);
};

}  // namespace HotCode

QOR_ENUM_NAMES(HotCode::AotMetadata::Mode, "HotCode.AotMetadata+Mode",
               {HotCode::AotMetadata::Mode::Consistent, "Consistent"},
               {HotCode::AotMetadata::Mode::SuperSet, "SuperSet"})
QOR_ENUM_NAMES(HotCode::AotMetadata::ErrorCode, "HotCode.AotMetadata+ErrorCode",
               {HotCode::AotMetadata::ErrorCode::OK, "OK"},
               {HotCode::AotMetadata::ErrorCode::Truncated, "Truncated"},
               {HotCode::AotMetadata::ErrorCode::BadMagic, "BadMagic"},
               {HotCode::AotMetadata::ErrorCode::UnsupportedVersion, "UnsupportedVersion"},
               {HotCode::AotMetadata::ErrorCode::BadName, "BadName"},
               {HotCode::AotMetadata::ErrorCode::TooManyDigests, "TooManyDigests"},
               {HotCode::AotMetadata::ErrorCode::TrailingBytes, "TrailingBytes"},
               {HotCode::AotMetadata::ErrorCode::ChecksumMismatch, "ChecksumMismatch"},
               {HotCode::AotMetadata::ErrorCode::DuplicateDigest, "DuplicateDigest"},
               {HotCode::AotMetadata::ErrorCode::InvalidMode, "InvalidMode"},
               {HotCode::AotMetadata::ErrorCode::Inconsistent, "Inconsistent"},
               {HotCode::AotMetadata::ErrorCode::NotSuperSet, "NotSuperSet"})
