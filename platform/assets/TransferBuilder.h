#pragma once
// The build side of what a device downloads for a bundle: its compressed form, kept only when it
// saves enough, and its deltas from the versions of it that earlier publications (PackBase) held,
// each kept only when it is enough smaller than what a whole download would send. Deltas are
// made for bundles up to kMaxDeltaBundleBytes (old and new version alike): above that the window
// a device would need to decode one grows too large.
//
// The files are handed to a writer as their paths below the resource root and their bytes, e.g.
// "bundles/ui/main_<sha256>.zst" and "deltas/ui/main_<base sha256>_<sha256>.zst". The bytes depend on
// the bundle and the bases only, never on the thread or the order. Build is called from any number
// of threads at once (each keeps its own zstd contexts); the bases and the writer must outlive it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/PackBase.h"
#include "platform/assets/PackageManifest.h"

namespace Assets {

class TransferBuilder {
  public:
    // A compressed form is kept when it is at least this fraction smaller than the stored file.
    static constexpr double kMinCompressionSaving = 0.05;
    // A delta is offered when it is at least this fraction smaller than the bundle's transfer form
    // (compressed or stored): below that, the device's work and the extra file are not worth it.
    static constexpr double kMinDeltaSaving = 0.20;
    // The largest bundle (old or new version) that deltas are made for.
    static constexpr uint64_t kMaxDeltaBundleBytes = uint64_t(256) << 20;
    // Fast enough for 100,000 small bundles in seconds on many cores, and most of zstd's gain.
    static constexpr int kCompressionLevel = 6;
    // Deltas are few (changed bundles times bases) and fetched by every device on a base.
    static constexpr int kDeltaLevel = 12;

    using Writer = std::function<void(const std::string& relativePath, std::span<const uint8_t> bytes)>;

    // What was kept for one bundle, for its manifest entry and for the build's report.
    struct Outcome {
        std::optional<PackageManifest::Draft::Transfer> compressed;
        std::vector<PackageManifest::Draft::Delta> deltas;  // in the order of the bases
        // Per base, in their order: whether it held a different version of the bundle (or none),
        // and what a device on it then fetches, with and without deltas.
        struct PerBase {
            bool changed = false;
            uint64_t fullBytes = 0, deltaBytes = 0;
            bool delta = false;
        };
        std::vector<PerBase> perBase;
    };

    TransferBuilder(const std::vector<PackBase>& bases, Writer writer);

    // `stored` is the bundle file as the cache will hold it, of SHA-256 `sha256`. Throws AssetError
    // when a base's bundle file is missing or does not have its manifest's size and SHA-256.
    Outcome Build(std::string_view name, const Engine::Sha256::Digest& sha256,
                  std::span<const uint8_t> stored) const;

  private:
    const std::vector<PackBase>& bases_;
    Writer writer_;
};

}  // namespace Assets
