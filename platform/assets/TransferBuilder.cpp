/*
 * Makes the download forms of one bundle and hands those worth keeping to the writer. Build
 * compresses the stored bytes first, since the smaller of the two whole forms sets the size that
 * each delta has to beat. It then goes through the bases in order, checks the old file and encodes
 * a delta against it, or reuses the result for an old version it has already tried. The outcome
 * records what was written and what a device on each base would fetch.
 */
#include "platform/assets/TransferBuilder.h"

#include <algorithm>

#include "platform/assets/AssetError.h"
#include "platform/assets/MappedFile.h"
#include "platform/assets/ZstdEncoder.h"

namespace Assets {

namespace {

// With a fraction of 0.20 and 1000 bytes to beat, 790 is kept and 810 is not.
bool SavesEnough(uint64_t candidate, uint64_t against, double fraction) {
    return static_cast<double>(candidate) <= static_cast<double>(against) * (1.0 - fraction);
}

}  // namespace

TransferBuilder::TransferBuilder(const std::vector<PackBase>& bases, Writer writer)
    : bases_(bases), writer_(std::move(writer)) {}

TransferBuilder::Outcome TransferBuilder::Build(std::string_view name, const Engine::Sha256::Digest& sha256,
                                                std::span<const uint8_t> stored) const {
    // Made once per thread and reused for its later bundles, so concurrent calls share no encoder.
    thread_local ZstdEncoder bundleEncoder(kCompressionLevel);
    thread_local ZstdEncoder deltaEncoder(kDeltaLevel);
    Outcome out;
    std::string file = PackageManifest::BundleFilePath(name, sha256);
    auto frame = bundleEncoder.Encode(stored);
    // What a device without a delta downloads. If 1000 stored bytes compress to 600, a delta is
    // measured against 600 and must come to about 480 or less.
    uint64_t transferSize = stored.size();
    if (SavesEnough(frame.size(), stored.size(), kMinCompressionSaving)) {
        out.compressed = PackageManifest::Draft::Transfer{frame.size(), Engine::Sha256::Of(frame)};
        writer_(file + ".zst", frame);
        transferSize = frame.size();
    }
    frame = {};

    out.perBase.resize(bases_.size());
    // Old versions already encoded against, including those whose delta was too large to keep.
    // `deltas` alone would not show these, and they would be encoded again for each base that held
    // them.
    std::vector<Engine::Sha256::Digest> tried;
    for (size_t i = 0; i < bases_.size(); ++i) {
        auto& report = out.perBase[i];
        auto old = bases_[i].Find(name);
        report.changed = !old || old->sha256 != sha256;
        // A base with the same bundle keeps its zero sizes: a device on it has nothing to fetch.
        if (!report.changed) continue;
        // Both figures start at the whole download; only a kept delta lowers the second.
        report.fullBytes = report.deltaBytes = transferSize;
        if (!old || stored.size() > kMaxDeltaBundleBytes || old->size > kMaxDeltaBundleBytes) continue;
        // One delta per base version: a later base that held the same old version shares it (or
        // goes without, as the first did).
        auto& deltas = out.deltas;
        if (std::find(tried.begin(), tried.end(), old->sha256) != tried.end()) {
            auto known = std::find_if(
                deltas.begin(), deltas.end(),
                [&](const PackageManifest::Draft::Delta& d) { return d.baseSha256 == old->sha256; });
            if (known != deltas.end()) {
                report.delta = true;
                report.deltaBytes = known->size;
            }
            continue;
        }
        tried.push_back(old->sha256);
        MappedFile base;
        auto path = bases_[i].FileOf(*old);
        MappedFile::Open(path, base).ThrowIfError("base " + bases_[i].path().string() + ": ");
        // The manifest entry names the base by this hash, so a delta made from other bytes would
        // not fit the file a device holds. The cheap size test comes first and spares the hashing
        // when it fails.
        if (base.bytes().size() != old->size || Engine::Sha256::Of(base.bytes()) != old->sha256)
            throw AssetError("base " + bases_[i].path().string() + ": " + path.string() +
                             " does not have the size and SHA-256 of its manifest");
        auto delta = deltaEncoder.Encode(stored, base.bytes());
        if (!SavesEnough(delta.size(), transferSize, kMinDeltaSaving)) continue;
        PackageManifest::Draft::Delta d{old->sha256, old->size, delta.size(), Engine::Sha256::Of(delta)};
        // The path carries both the old and the new hash, so deltas from different old versions do
        // not overwrite each other.
        writer_(PackageManifest::DeltaFilePath(name, old->sha256, sha256), delta);
        deltas.push_back(d);
        report.delta = true;
        report.deltaBytes = d.size;
    }
    return out;
}

}  // namespace Assets
