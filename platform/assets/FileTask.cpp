/*
 * Picks the form in which a file is transferred and turns that choice into URLs, paths and
 * checksums. Choose settles the form at listing time by asking the cache, and RouteOf later builds
 * the details of one attempt, possibly in another form than the listed one. The const methods
 * branch on source->manifest: when set, item numbers a bundle in it, otherwise an entry of
 * source->given. Neither index is range-checked here, so item must fit its source.
 */
#include "platform/assets/FileTask.h"

namespace Assets {

std::string FileTask::name() const {
    if (source->manifest) return std::string(source->manifest->bundles()[item].name);
    return source->given[item].name;
}

size_t FileTask::urlCount() const {
    return source->manifest ? source->bases.size() : source->given[item].urls.size();
}

// Without a manifest the file travels plain, so its wire size is also its final size.
uint64_t FileTask::PlainSize() const {
    return source->manifest ? source->manifest->bundles()[item].size : size;
}

std::vector<std::string> FileTask::Folders() const {
    auto folder = [](const std::string& file) { return file.substr(0, file.rfind('/')); };
    if (!source->manifest) return {folder(source->given[item].temp), folder(source->given[item].final)};
    const auto b = source->manifest->bundles()[item];
    std::string plain = b.FilePath();
    std::string final = folder(source->cache->BundleFile(plain));
    std::string temp = folder(source->cache->TempFile(plain));
    if (form == Form::Plain) return {temp, final};
    // The frame's partial file and the bundle being built share the plain one's folder.
    if (form == Form::Compressed) return {temp, final};
    // A delta's partial file is placed by the delta's own path, so its folder may differ from the
    // bundle's and is listed as well.
    return {temp, final,
            folder(source->cache->TempFileOf(source->manifest->deltasOf(item)[delta].FilePath()))};
}

// Never answers Delta, so falling back from a failed delta cannot lead to another one.
FileTask::Form FileTask::WholeForm() const {
    if (source->manifest && source->manifest->bundles()[item].compressed) return Form::Compressed;
    return Form::Plain;
}

// Takes the form as an argument because the size field only fits the listed one; after a failed
// delta the whole form has other bytes to count.
uint64_t FileTask::TransferSize(Form f) const {
    if (!source->manifest) return size;
    const auto b = source->manifest->bundles()[item];
    switch (f) {
        case Form::Plain:
            return b.size;
        case Form::Compressed:
            return b.transferSize;
        case Form::Delta:
            return source->manifest->deltasOf(item)[delta].size;
    }
    return b.size;
}

FileTask::Route FileTask::RouteOf(Form f, size_t attempt) const {
    Route r;
    if (!source->manifest) {
        const auto& g = source->given[item];
        // Attempts wrap around the list: with 3 URLs, attempt 4 uses urls[1]. The list must not be
        // empty, as the remainder would divide by zero; the same goes for bases below.
        r.url = g.urls[attempt % g.urls.size()];
        r.temp = g.temp;
        r.final = g.final;
        r.size = size;
        r.sha256 = sha256;
        return r;
    }
    const auto& m = *source->manifest;
    const auto& cache = *source->cache;
    const auto b = m.bundles()[item];
    const std::string plainPath = b.FilePath();
    std::string path;
    r.form = f;
    r.final = cache.BundleFile(plainPath);
    if (f == Form::Plain) {
        path = plainPath;
        r.size = b.size;
        r.sha256 = b.sha256;
    } else {
        // The plan's size and hash describe the plain bundle after building, while r.size and
        // r.sha256 describe the bytes that travel. Mixing them up would fail the check of one or
        // the other.
        BundleBuilder::Plan plan;
        plan.output = cache.BuildFile(plainPath);
        plan.size = b.size;
        plan.sha256 = b.sha256;
        plan.what = "bundle " + std::string(b.name);
        if (f == Form::Compressed) {
            path = b.CompressedFilePath();
            r.size = b.transferSize;
            r.sha256 = b.transferSha256;
        } else {
            const auto d = m.deltasOf(item)[delta];
            path = d.FilePath();
            r.size = d.size;
            r.sha256 = d.sha256;
            // The base is found under the bundle's name and the base's hash, the same path that
            // Choose asked the cache about.
            plan.base = cache.BundleFile(PackageManifest::BundleFilePath(b.name, d.baseSha256));
            plan.baseSize = d.baseSize;
            plan.baseSha256 = d.baseSha256;
        }
        r.build = std::move(plan);
    }
    r.url = source->bases[attempt % source->bases.size()] + path;
    // The partial file follows the path of the transferred form, not that of the plain bundle as
    // final does.
    r.temp = cache.TempFileOf(path);
    return r;
}

FileTask FileTask::Given(std::string name, std::vector<std::string> urls, std::string temp, std::string final,
                         uint64_t size, const Engine::Sha256::Digest& sha256) {
    auto source = std::make_shared<Source>();
    // This is the only entry, so the task's default item 0 points at it, and its default form is
    // Plain.
    source->given.push_back({std::move(name), std::move(urls), std::move(temp), std::move(final)});
    FileTask t;
    t.source = std::move(source);
    t.size = size;
    t.sha256 = sha256;
    return t;
}

FileTask FileTask::Choose(const std::shared_ptr<const Source>& source, uint32_t item,
                          const CachedQuery& cached, const PartialQuery& partialOf) {
    const auto& m = *source->manifest;
    const auto b = m.bundles()[item];
    FileTask t;
    t.source = source;
    t.item = item;
    std::string path;
    // A delta needs its base in the cache with its size; that its bytes still hash right is
    // checked before the delta is decoded (and a wrong one sends the whole bundle after all).
    if (b.size <= kMaxDeltaBundleBytes) {
        auto deltas = m.deltasOf(item);
        // The first delta whose base is cached wins, so the manifest's order decides. The
        // UINT16_MAX bound keeps k within the 16-bit delta field.
        for (size_t k = 0; k < deltas.size() && k <= UINT16_MAX; ++k) {
            const auto& d = deltas[k];
            if (!cached(PackageManifest::BundleFilePath(b.name, d.baseSha256), d.baseSize)) continue;
            t.form = Form::Delta;
            t.delta = static_cast<uint16_t>(k);
            t.size = d.size;
            t.sha256 = d.sha256;
            path = d.FilePath();
            break;
        }
    }
    if (t.form != Form::Delta) {
        t.form = b.compressed ? Form::Compressed : Form::Plain;
        // Bundles without a frame use the transfer figures here too, while TransferSize and
        // RouteOf use size for Plain, so the manifest must give both the same value.
        t.size = b.transferSize;
        t.sha256 = b.transferSha256;
        path = b.compressed ? b.CompressedFilePath() : b.FilePath();
    }
    t.partial = partialOf(CacheStore::TempRelative(path));
    return t;
}

}  // namespace Assets
