#pragma once
// The saves of one record file, written off the main thread by RecordWriter. The owner of a record
// (the preferences, the launch record manager) holds one RecordFile and hands it the record's whole
// bytes on each save; writes keep their order (RecordWriter).
//
// A failed write is logged once, as an error naming the file and the reason, and the newest bytes are
// written again after a delay that grows with each further failure (1 s, 2 s, 4 s ... at most 60 s of
// real frame time, so the manual clock drives it in tests); no line repeats while it keeps failing.
// The first write that succeeds after failures logs one info line. Owners that save on every change
// use SaveWhenDue, which waits for the retry instead of writing at once while the file is failing;
// an explicit save (Save) always writes at once.
//
// Main thread only (construction, saves, destruction). Callbacks of writes still running when the
// RecordFile dies are dropped (its lifetime guard); the writes themselves still finish.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Lifetime.h"
#include "platform/engine/SaveOperation.h"

namespace Engine {

class RecordFile {
  public:
    // `label` begins the log lines ("Preferences", "LaunchLocalDataMgr").
    explicit RecordFile(std::string label);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Queues the write of `bytes` over `path` now. The operation completes when it has finished.
    std::shared_ptr<SaveOperation> Save(const std::filesystem::path& path, std::string bytes);
    // As Save, except while a retry is waiting: the bytes then replace the retry's and are written at
    // its time.
    std::shared_ptr<SaveOperation> SaveWhenDue(const std::filesystem::path& path, std::string bytes);
    // The last write failed and a retry waits.
    bool failing() const { return failing_; }
    // Seconds between the last failure and its retry (0 while not failing).
    double retryDelay() const { return failing_ ? delay_ : 0; }

    // Main thread, at quit: writes every waiting retry now and returns once every record write
    // submitted so far, in any file, has finished.
    static void FinishAll();

  private:
    void Submit(std::shared_ptr<SaveOperation> op);
    void Written(long long attempt, const std::optional<std::string>& error);
    void Retry();
    void StopRetryHook();
    void ForgetBeforeReset();

    std::string label_;
    std::filesystem::path path_;
    std::string bytes_;                       // the newest bytes handed over
    std::shared_ptr<SaveOperation> waiting_;  // completes with the retry, while failing
    long long attempts_ = 0;                  // writes submitted; only the newest one's result counts
    bool failing_ = false;
    bool inFlight_ = false;  // the newest write has not reported yet
    bool stale_ = false;     // bytes came after the write in flight was submitted
    double delay_ = 0;
    double retryAt_ = 0;
    int hook_ = 0;               // the frame hook that runs the retry (0: none)
    long long generation_ = -1;  // the engine reset count that the state above belongs to
    Lifetime lifetime_;
};

}  // namespace Engine
