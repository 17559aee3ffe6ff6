#pragma once
// The one thread that writes record files (preferences, the launch record, the commerce simulator's
// state) to disk, so that their writes and syncs never hold a frame. Each write is a whole-file
// AtomicFile::Write: the same bytes, the same rename, the same syncs as a write on the caller's thread.
//
// Order: writes run one at a time, in the order they were submitted, so a later write of a file never
// lands before an earlier one. A write that has not started yet is replaced by a later write of the
// same path (only the newest bytes matter); the replaced write's callback then reports the newer
// write's result. Durability: Flush() waits for everything submitted so far, and the process's exit
// (atexit) waits for it too, so a submitted write is never lost to a normal exit.
//
// Process-wide; any thread may submit. The thread starts with the first write. Callbacks run on the
// writer's thread: they must be short and hand anything for the main thread over through
// MainThread::PostGuarded. Nothing here must outlive anything.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Engine {

class RecordWriter {
  public:
    // The write's outcome: nullopt when the bytes are on disk, else the reason (path and the
    // system's words).
    using Done = std::function<void(const std::optional<std::string>& error)>;
    // What performs one write; AtomicFile::Write unless a test replaced it. Throws on failure.
    using WriteFn = std::function<void(const std::filesystem::path&, std::string_view)>;

    // Any thread: queues the write of `bytes` over `path`; `done` (may be empty) runs on the
    // writer's thread once it has finished.
    static void Submit(std::filesystem::path path, std::string bytes, Done done = {});
    // Any thread but the writer's own (a callback must not call it): returns once every write
    // submitted before the call has finished.
    static void Flush();
    // Tests: the function that performs writes (empty restores AtomicFile::Write). Call it while
    // nothing is queued.
    static void SetWriteFunction(WriteFn fn);
    // Writes finished so far, failed ones included (benchmarks and tests).
    static long long CompletedWrites();
};

}  // namespace Engine
