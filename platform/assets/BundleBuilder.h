#pragma once
// Builds a bundle's plain bytes, the form the cache holds, from its transfer form while that
// arrives: a zstd frame of the bundle, or a delta (a zstd frame made against an older version of
// the bundle that the cache holds, its base). The output is a temporary file beside the transfer's
// partial file, mapped and given to the decoder as its whole output buffer, so the decoder keeps no
// window of its own and a bundle of any size costs the process only what it touches between trims
// (mapped pages are returned every few MiB; the page cache keeps them). The output is hashed as it
// is made, so its check needs no second pass. The base is mapped, never copied, and hashed against
// the manifest before any of the delta is decoded.
//
// Nothing here enters the cache: the caller moves the output in once Finish has checked its size and
// SHA-256 (CacheStore::MoveIntoCache). The transfer form's own hash is the caller's.
//
// Made on the network thread (Start: a new, empty output file), then fed and finished by the hashing
// threads, one at a time. Failures come back as statuses whose kind says what to do: Damaged (the
// transfer bytes are wrong: start the transfer again), Missing (a delta's base is gone or does not
// hash right: fetch the whole bundle instead), Io or NoSpace (the disk refuses: no further tries).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/AssetStatus.h"
#include "platform/assets/MappedFile.h"
#include "platform/engine/Sha256.h"

namespace Assets {

class ZstdDecoder;

class BundleBuilder {
  public:
    struct Plan {
        std::string output;  // the file the plain bytes are written to
        uint64_t size = 0;   // the plain bytes' size and SHA-256 (the manifest's)
        Engine::Sha256::Digest sha256{};
        std::string base;  // a delta's base in the cache; empty for a compressed bundle
        uint64_t baseSize = 0;
        Engine::Sha256::Digest baseSha256{};
        std::string what;  // names the bundle in messages, e.g. "bundle art"
    };

    // Creates the output file afresh (a new file even when one of that name is open elsewhere: a
    // dropped attempt still writing its own never touches this one's). Network thread.
    static AssetStatus Start(Plan plan, std::unique_ptr<BundleBuilder>& out);
    ~BundleBuilder();
    BundleBuilder(const BundleBuilder&) = delete;
    BundleBuilder& operator=(const BundleBuilder&) = delete;

    // The next bytes of the transfer form, in order from its first byte.
    AssetStatus Feed(std::span<const uint8_t> bytes);
    // All of the transfer form was fed: the frame must have ended with exactly the plain size and
    // SHA-256. The output file is then complete and closed.
    AssetStatus Finish();

    // The whole of a small bundle's transfer form at once, decoded in memory into `plain` and
    // checked as Finish checks (the plan's output is not used).
    static AssetStatus BuildInMemory(const Plan& plan, std::span<const uint8_t> transfer,
                                     std::vector<uint8_t>& plain);

    const Plan& plan() const { return plan_; }

  private:
    BundleBuilder(Plan plan, int fd);
    // First Feed: the base checked and mapped, the output's space taken and mapped, the decoder made.
    AssetStatus Prepare();
    void HashOutput();
    void Trim();
    void Close();

    Plan plan_;
    int fd_ = -1;
    bool prepared_ = false;
    MappedFile base_;
    uint8_t* out_ = nullptr;  // the output file mapped, plan_.size bytes
    std::unique_ptr<ZstdDecoder> decoder_;
    Engine::Sha256 sha_;
    uint64_t hashed_ = 0;     // output bytes hashed so far
    uint64_t trimmedAt_ = 0;  // output bytes made when the mapped pages were last returned
    AssetStatus failed_;      // the first failure: every later call returns it
};

}  // namespace Assets
