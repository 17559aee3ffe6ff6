// respack: builds signed resource roots and built-in packages from an assets folder and a pack
// description, makes signing keys, and shows what a version file or manifest holds.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/assets/AssetError.h"
#include "platform/assets/Ed25519.h"
#include "platform/assets/Files.h"
#include "platform/assets/PackBuilder.h"
#include "platform/assets/PackageManifest.h"
#include "platform/assets/SignedFile.h"
#include "platform/assets/VersionFile.h"
#include "platform/engine/AtomicFile.h"
#include "platform/engine/Hex.h"

namespace fs = std::filesystem;
using namespace Assets;

namespace {

// Returns the file's bytes unchanged, line ends included: a caller that needs bare text trims it,
// as Inspect does with the key.
std::string ReadText(const fs::path& p) {
    auto b = Files::ReadBytes(p);
    return std::string(b.begin(), b.end());
}

// Progress lines for long builds: a bar, bytes and bundles done, and the time left. Bundles of a few
// small files cost their opening and renaming more than their bytes, so the work done counts each
// bundle as 64 KiB besides its bytes; the time left is the time so far scaled by what remains.
class ProgressLines {
  public:
    // never wins over always, because Show tests never_ first: with both --quiet and --progress no
    // line appears.
    ProgressLines(bool always, bool never) : always_(always), never_(never) {}
    // Takes one report of the build's totals and prints a line or drops it. The state it compares
    // with is kept without a lock, so calls must not overlap.
    void Show(const PackBuilder::Progress& p) {
        if (never_ || p.bundlesTotal == 0) return;
        auto now = std::chrono::steady_clock::now();
        // Counted from the construction of this object, so main makes it just before the build
        // starts. The two-second wait below applies to builds under 64 MiB; larger ones may show
        // lines from the start.
        double elapsed = std::chrono::duration<double>(now - start_).count();
        // A build that ends within two seconds is not worth a line unless asked for.
        if (!always_ && elapsed < 2 && p.bytesTotal < (64ull << 20)) return;
        constexpr double kBundleBytes = 64 * 1024;
        // For 100 bundles of 10 MiB in all, work is 10 + 6.25 = 16.25 MiB. With 50 bundles and 2
        // MiB done, done is 2 + 3.125 = 5.125 MiB, so the bar stands at 31 %, where bytes alone
        // would give 20 %.
        double work = static_cast<double>(p.bytesTotal) + kBundleBytes * static_cast<double>(p.bundlesTotal);
        double done = static_cast<double>(p.bytesDone) + kBundleBytes * static_cast<double>(p.bundlesDone);
        // The cap matters beyond looks: pct / 5 bounds the writes into the 20-character bar below,
        // so a fraction above 1 could run past its end.
        double fraction = work > 0 ? std::min(1.0, done / work) : 1.0;
        int pct = static_cast<int>(fraction * 100);
        // Taken from the counts and not from pct, so the closing line does not depend on how the
        // fraction rounds.
        bool finished = p.bundlesDone == p.bundlesTotal && p.bytesDone == p.bytesTotal;
        // The closing line is printed once, however soon it follows another. Before that, a line
        // needs a changed percent and either five points or one second since the last one: with 40
        // % shown 0.3 s ago, 44 % is dropped and 45 % is printed; after a full second 41 % is
        // enough.
        if (finished
                ? shownFinished_
                : (pct == lastShown_ || (pct - lastShown_ < 5 && now - lastTime_ < std::chrono::seconds(1))))
            return;
        // Updated only when a line is printed, so the five points and the second are measured from
        // the last line shown, not from the last report.
        shownFinished_ = finished;
        lastShown_ = pct;
        lastTime_ = now;
        std::string bar(20, '.');
        // One mark per full five percent: 47 % gives 9 marks, and all 20 appear only at 100 %.
        for (int i = 0; i < pct / 5; ++i) bar[static_cast<size_t>(i)] = '#';
        // After 30 s at a fraction of 0.25 the estimate is 30 * 0.75 / 0.25 = 90 s. At fraction 0
        // the division has no result, hence the separate text.
        std::string tail = finished ? "done in " + Seconds(elapsed)
                                    : (fraction > 0 ? Seconds(elapsed * (1 - fraction) / fraction) + " left"
                                                    : "time left unknown");
        // Goes to stderr, so stdout carries just the build's results. The shift by 20 rounds down
        // to whole MiB.
        std::fprintf(stderr, "respack: [%s] %3d%% (%llu of %llu MiB), %zu of %zu bundles, %s\n", bar.c_str(),
                     pct, static_cast<unsigned long long>(p.bytesDone >> 20),
                     static_cast<unsigned long long>(p.bytesTotal >> 20), p.bundlesDone, p.bundlesTotal,
                     tail.c_str());
    }

  private:
    // Tenths matter only for short times: 3.24 gives "3.2 s", 42.4 gives "42 s".
    static std::string Seconds(double s) {
        char text[32];
        if (s < 10)
            std::snprintf(text, sizeof text, "%.1f s", s);
        else
            std::snprintf(text, sizeof text, "%.0f s", s);
        return text;
    }
    bool always_, never_;
    // Must stay declared before lastTime_, which is initialised from it; members are initialised
    // in order of declaration.
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastTime_ = start_;
    // -1 differs from every real percent, so a first report at 0 % is not taken for a repeat; it
    // still waits until a second has passed since start_.
    int lastShown_ = -1;
    bool shownFinished_ = false;
};

// Does not look for an existing file itself; Keygen does that for both files before its first
// call. A runtime error of the write leaves here as an AssetError with the same text.
void WriteNew(const fs::path& p, const std::string& text, mode_t mode) {
    // Created with its final mode: a secret key is never readable by others, not even briefly.
    try {
        Engine::AtomicFile::Write(p, text, mode);
    } catch (const std::runtime_error& e) {
        throw AssetError(e.what());
    }
}

int Keygen(const fs::path& prefix, bool force) {
    // The endings are appended to the text, not swapped in as extensions: the prefix "keys/v1.2"
    // gives "keys/v1.2.key", where replace_extension would give "keys/v1.key".
    fs::path priv = prefix.string() + ".key", pub = prefix.string() + ".pub";
    // Either file alone is enough to refuse, and the test comes before anything is generated or
    // written, so a refusal leaves an existing pair as it was.
    if (!force && (fs::exists(priv) || fs::exists(pub)))
        throw AssetError(priv.string() + " or " + pub.string() + " exists already (use --force to replace)");
    // A bare prefix such as "release" has an empty parent path, which means the current folder and
    // leaves nothing to create.
    if (!prefix.parent_path().empty()) fs::create_directories(prefix.parent_path());
    auto kp = Ed25519::Generate();
    WriteNew(priv, kp.privatePem, 0600);
    WriteNew(pub, kp.publicHex + "\n", 0644);
    // Prints the path of the private key but never its content; the public key is shown in full,
    // to be copied.
    std::cout << "private key: " << priv.string() << " (keep it secret)\n"
              << "public key:  " << pub.string() << "\n"
              << kp.publicHex << "\n";
    return 0;
}

// Opens the file with the public key, parses the body that this yields, and prints the JSON at the
// very end, so a failure on the way throws with nothing on stdout.
int Inspect(const fs::path& file, std::string key, const std::string& keyFile) {
    // A key file replaces the key argument. Keygen ends the .pub file with a newline, so trailing
    // white space has to go before the key is parsed.
    if (!keyFile.empty()) key = ReadText(keyFile);
    while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
    auto pk = Ed25519::ParsePublicKey(key);
    if (!pk) throw AssetError("the public key is not 64 hex digits");
    auto bytes = Files::ReadBytes(file);
    nlohmann::ordered_json out;
    // The byte at offset 8 picks the branch, and the size test keeps the index in range. Whatever
    // is not marked as a version file, even a very short file, is tried as a manifest; the
    // expected kind is passed on again when the file is opened.
    if (bytes.size() > 8 && bytes[8] == static_cast<uint8_t>(SignedFile::Kind::Version)) {
        auto body = SignedFile::Open(SignedFile::Kind::Version, bytes, *pk, file.string());
        auto v = VersionFile::ParseBody(body, file.string());
        out = {{"kind", "version"},
               {"package", v.package},
               {"version", v.version},
               {"manifest", v.manifestFile},
               {"manifestSize", v.manifestSize},
               {"manifestSha256", Engine::Hex::Encode(v.manifestSha256)}};
        // These keys appear only when the version file names such a form, so a reader of the JSON
        // must test for them.
        if (v.compressedManifest) {
            out["compressedManifest"] = v.compressedManifest->file;
            out["compressedManifestSize"] = v.compressedManifest->size;
            out["compressedManifestSha256"] = Engine::Hex::Encode(v.compressedManifest->sha256);
        }
        if (v.manifest3) {
            out["manifest3"] = v.manifest3->file;
            out["manifest3Size"] = v.manifest3->size;
            out["manifest3Sha256"] = Engine::Hex::Encode(v.manifest3->sha256);
            out["manifest3BodySize"] = v.manifest3->bodySize;
        }
    } else {
        // Either form: the plain file or the compressed one devices fetch.
        auto body = SignedFile::Body(
            SignedFile::OpenEnvelope(SignedFile::Kind::Manifest, bytes, *pk, file.string()), file.string());
        auto m = PackageManifest::ParseBody(body, file.string());
        out = {{"kind", "manifest"},
               {"format", m.format()},
               {"package", m.package},
               {"version", m.version},
               {"tags", m.tags}};
        // Set to an array explicitly: a fresh JSON value is null, and a manifest without bundles
        // should show [] instead. The lists below do the same.
        out["bundles"] = nlohmann::ordered_json::array();
        for (uint32_t i = 0; i < m.bundles().size(); ++i) {
            const auto b = m.bundles()[i];
            nlohmann::ordered_json j = {{"name", std::string(b.name)},
                                        {"file", b.FilePath()},
                                        {"size", b.size},
                                        {"sha256", Engine::Hex::Encode(b.sha256)},
                                        {"scramble", ScrambleKindName(b.scramble)}};
            j["tags"] = nlohmann::ordered_json::array();
            // A bundle holds its tags and assets as indices into the manifest's own tables; the
            // output resolves them to names and paths.
            for (auto t : b.tags) j["tags"].push_back(m.tags[t]);
            j["assets"] = nlohmann::ordered_json::array();
            for (auto a : b.assets) j["assets"].push_back(std::string(m.assets()[a].path));
            if (b.compressed)
                j["compressed"] = {{"file", b.CompressedFilePath()},
                                   {"size", b.transferSize},
                                   {"sha256", Engine::Hex::Encode(b.transferSha256)}};
            // The key is left out for earlier formats, so an absent list and an empty one differ:
            // the first means a format before kFormat3, the second a bundle without deltas.
            if (m.format() >= PackageManifest::kFormat3) {
                j["deltas"] = nlohmann::ordered_json::array();
                for (const auto& delta : m.deltasOf(i))
                    j["deltas"].push_back({{"file", delta.FilePath()},
                                           {"baseSha256", Engine::Hex::Encode(delta.baseSha256)},
                                           {"baseSize", delta.baseSize},
                                           {"size", delta.size},
                                           {"sha256", Engine::Hex::Encode(delta.sha256)}});
            }
            out["bundles"].push_back(j);
        }
        // The same assets again as a flat list, looked up the other way: from the asset to its
        // bundle, with the asset's own hash.
        out["assets"] = nlohmann::ordered_json::array();
        for (const auto& a : m.assets())
            out["assets"].push_back({{"location", std::string(a.path)},
                                     {"bundle", std::string(m.bundles()[a.bundle].name)},
                                     {"sha256", Engine::Hex::Encode(a.sha256)}});
    }
    // dump throws on a string that is not valid UTF-8; main then reports the error and returns 1.
    std::cout << out.dump(2) << "\n";
    return 0;
}

// What the server root got besides the plain bundles: their compressed forms and the deltas, and
// what an update from each base then costs a device against the whole changed bundles.
void Report(const PackBuilder::Result& r) {
    // The first pair of sizes covers just the bundles that were compressed; the second covers all
    // bundles, in their transfer size against their plain size.
    std::cout << "respack: compressed " << r.compressedCount << " of " << r.bundleCount << " bundles, "
              << r.compressedPlainBytes << " bytes to " << r.compressedBytes << "; all bundles on the wire "
              << r.transferBytes << " of " << r.bundleBytes << " bytes\n";
    if (r.bases.empty()) return;
    std::cout << "respack: deltas " << r.deltaCount << ", " << r.deltaBytes << " bytes, from "
              << r.bases.size() << (r.bases.size() == 1 ? " base\n" : " bases\n");
    for (const auto& b : r.bases) {
        // 5 MB of deltas against 40 MB of full bundles gives 12.5 %. The test for zero avoids
        // dividing 0 by 0, which would print as nan.
        double share = b.fullBytes
                           ? 100.0 * static_cast<double>(b.deltaBytes) / static_cast<double>(b.fullBytes)
                           : 0.0;  // nothing changed: the update costs nothing
        char pct[16];
        std::snprintf(pct, sizeof pct, "%.1f", share);
        std::cout << "respack: update from version " << b.version << " (" << b.path
                  << "): " << b.changedBundles << " changed bundles, " << b.deltas << " by delta, "
                  << b.deltaBytes << " bytes against " << b.fullBytes << " for the full update (" << pct
                  << "%)\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Builds signed resource roots and built-in packages for the asset-bundle manager."};
    // Exactly one subcommand must be given, which is why the code after the keygen and inspect
    // branches can take it that build was chosen.
    app.require_subcommand(1);

    auto* keygen =
        app.add_subcommand("keygen", "Make an Ed25519 signing key: PREFIX.key (secret) and PREFIX.pub");
    std::string keyPrefix;
    bool keyForce = false;
    keygen->add_option("--out", keyPrefix, "Path prefix of the two key files")->required();
    keygen->add_flag("--force", keyForce, "Replace existing key files");

    auto* build = app.add_subcommand("build", "Build a resource root and/or a built-in package");
    // The options below are bound by reference to these locals and filled in during parsing; most
    // are copied into o afterwards, while --force writes to o directly.
    PackBuilder::Options o;
    std::string description, assets, version, keyPath, serverRoot, builtinRoot;
    bool progress = false, quiet = false;
    build->add_option("--pack", description, "The pack description (JSON)")
        ->required()
        ->check(CLI::ExistingFile);
    build->add_option("--assets", assets, "The assets folder (default: the description's \"assets\")")
        ->check(CLI::ExistingDirectory);
    build->add_option("--version", version, "The package version (default: the description's \"version\")");
    build->add_option("--key", keyPath, "The private signing key (PEM, from keygen)")
        ->required()
        ->check(CLI::ExistingFile);
    build->add_option("--server-root", serverRoot, "The resource root to add this version to");
    build->add_option("--builtin-root", builtinRoot,
                      "The read-only data folder to write the built-in package into");
    build->add_flag("--force", o.force, "Replace a different manifest of the same version");
    std::vector<std::string> bases;
    build
        ->add_option("--base", bases,
                     "An earlier publication to make deltas from: a resource root (or a copy of one) or a "
                     "plain manifest file in one; may be given more than once")
        ->check(CLI::ExistingPath);
    uint64_t publication = 0;
    // The option object is kept because its count tells an explicit --publication 0 from no option
    // at all; the value alone is 0 in both cases.
    auto* pubOpt = build->add_option("--publication", publication,
                                     "The publication number (default: one more than the root's)");
    build->add_flag("--progress", progress,
                    "Show progress (on by default for builds that take more than two seconds)");
    unsigned threads = 0;
    build->add_option("--threads", threads, "Threads that hash and pack bundles (default: one per core)");
    size_t manifestDeltas = 3;
    build->add_option("--manifest-deltas", manifestDeltas,
                      "Earlier versions of the server root the new manifest gets deltas against (default 3)");
    build->add_flag("--quiet", quiet, "Show no progress");

    auto* inspect = app.add_subcommand("inspect", "Check and show a version file or manifest as JSON");
    std::string inspectFile, inspectKey, inspectKeyFile;
    inspect->add_option("file", inspectFile, "The .version or .manifest file")
        ->required()
        ->check(CLI::ExistingFile);
    auto* keyOpt = inspect->add_option("--public-key", inspectKey, "The public key (64 hex digits)");
    inspect->add_option("--public-key-file", inspectKeyFile, "A file holding the public key")
        ->excludes(keyOpt)
        ->check(CLI::ExistingFile);

    // On a bad command line, and also for --help, this macro returns from main with the parser's
    // own exit code, so nothing below runs.
    CLI11_PARSE(app, argc, argv);
    try {
        if (*keygen) return Keygen(keyPrefix, keyForce);
        if (*inspect) return Inspect(inspectFile, inspectKey, inspectKeyFile);

        o.description = description;
        // Fields are set only for options with text in them, leaving the others at their defaults;
        // an option given as an empty string therefore counts as not given.
        if (!assets.empty()) o.assetsRoot = assets;
        if (!version.empty()) o.version = version;
        if (!serverRoot.empty()) o.serverRoot = serverRoot;
        if (!builtinRoot.empty()) o.builtinRoot = builtinRoot;
        if (pubOpt->count() > 0) o.publication = publication;
        for (auto& b : bases) o.bases.emplace_back(b);
        o.privateKeyPem = ReadText(keyPath);
        // The callback holds this object by reference, and o outlives it: o must not be built with
        // again after this block.
        ProgressLines lines(progress, quiet);
        o.progress = [&](const PackBuilder::Progress& p) { lines.Show(p); };
        o.threads = threads;
        o.manifestDeltaBases = manifestDeltas;
        auto r = PackBuilder::Build(o);
        std::cout << "respack: built " << r.package << " version " << r.version << ": " << r.bundleCount
                  << " bundles, " << r.bundleBytes << " bytes, publication " << r.publication;
        // The built-in count and the report on compressed forms and deltas are each printed only
        // when the matching root was asked for.
        if (o.builtinRoot) std::cout << ", " << r.builtinCount << " built in";
        std::cout << "; manifest sha256 " << Engine::Hex::Encode(r.manifestSha256) << "\n";
        if (o.serverRoot) Report(r);
        return 0;
    } catch (const std::exception& e) {
        // Errors from all three subcommands end here as one line on stderr and exit status 1.
        std::cerr << "respack: " << e.what() << "\n";
        return 1;
    }
}
