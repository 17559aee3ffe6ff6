#pragma once
// One file for the downloader to fetch into the cache. A listing may hold a million of them, so a
// task holds only its number in what the tasks of its listing share (their Source) and the few
// figures the counts need; its name, URLs and paths are made from those when a transfer starts
// (Route), not ahead.
//
// A bundle travels in one of three forms: plain (the bytes the cache holds), its zstd frame, or a
// delta, a zstd frame made against an older version of the bundle that the cache holds (its base).
// The listing chooses the form (a delta when the base is cached with its size, else the frame when
// the manifest has one, else plain) and counts its bytes; a delta that cannot be used is fetched
// whole instead (WholeForm). Whatever the form, what enters the cache is the plain bundle with the
// manifest's size and SHA-256.
//
// The Source is immutable and may be read on any thread; so may a task, once listed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/BundleBuilder.h"
#include "platform/assets/CacheStore.h"
#include "platform/assets/PackageManifest.h"
#include "platform/engine/Sha256.h"

namespace Assets {

class FileTask {
  public:
    struct Source {
        // A listing of a manifest: task `item` is its bundle of that number, fetched from each
        // base in turn (base + file path) into the cache.
        std::shared_ptr<const PackageManifest> manifest;
        std::vector<std::string> bases;
        std::optional<CacheStore> cache;
        // Tasks of no manifest: task `item` is entry `item` here (always plain).
        struct Given {
            std::string name;
            std::vector<std::string> urls;
            std::string temp, final;
        };
        std::vector<Given> given;
    };
    enum class Form : uint8_t { Plain, Compressed, Delta };

    std::shared_ptr<const Source> source;
    uint32_t item = 0;
    Form form = Form::Plain;  // as listed
    uint16_t delta = 0;       // Form::Delta: which of the bundle's deltas
    uint64_t size = 0;        // the listed form's bytes on the wire, and their SHA-256
    Engine::Sha256::Digest sha256{};
    uint64_t partial = 0;  // bytes of the listed form's partial file when listed (a hint)

    // Where one attempt in one form fetches from and writes to, made when it starts.
    struct Route {
        Form form = Form::Plain;
        std::string url;
        std::string temp;   // the transfer form's partial file, resumed from when it exists
        std::string final;  // the cache file, created by rename only
        uint64_t size = 0;  // the transfer form's bytes and SHA-256
        Engine::Sha256::Digest sha256{};
        // Form::Compressed and Form::Delta: how the plain bundle is built beside the partial file.
        std::optional<BundleBuilder::Plan> build;
    };
    Route RouteOf(Form f, size_t attempt) const;
    // The form to fetch when a delta fails: the bundle's frame when the manifest has one, else plain.
    Form WholeForm() const;
    // The bytes on the wire of a form of this task.
    uint64_t TransferSize(Form f) const;
    // The plain bundle's size: what the cache will hold.
    uint64_t PlainSize() const;

    // The folders of the listed form's partial file and of the cache file (made once per batch).
    std::vector<std::string> Folders() const;
    std::string name() const;  // for messages and callbacks
    size_t urlCount() const;   // tried in turn, one per attempt

    // A task of its own given name, URLs and paths (for callers without a manifest).
    static FileTask Given(std::string name, std::vector<std::string> urls, std::string temp,
                          std::string final, uint64_t size, const Engine::Sha256::Digest& sha256);
    // The task of bundle `item` of the source's manifest, in the form the cache allows: `cached`
    // tells whether a file (a path below the cache root, e.g. "bundles/art_<hex>") is there with a
    // size; `partialOf` the size of a partial file (0 when none). Deltas are taken only for
    // bundles of at most kMaxDeltaBundleBytes.
    using CachedQuery = std::function<bool(const std::string& path, uint64_t size)>;
    using PartialQuery = std::function<uint64_t(const std::string& path)>;
    static FileTask Choose(const std::shared_ptr<const Source>& source, uint32_t item,
                           const CachedQuery& cached, const PartialQuery& partialOf);
    static constexpr uint64_t kMaxDeltaBundleBytes = uint64_t(256) << 20;
};

}  // namespace Assets
