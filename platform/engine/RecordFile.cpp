/*
 * Passes each save to RecordWriter and brings the result back to the main thread, where Written
 * either settles it or plans a retry. A failure sets a delay and a frame hook that calls Retry
 * once the time has come; a later success removes both. The attempt number and the engine
 * generation sort out results that no longer count, and Live() lets FinishAll reach the files
 * still waiting.
 */
#include "platform/engine/RecordFile.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/RecordWriter.h"
#include "platform/engine/Runtime.h"

namespace Engine {
namespace {
constexpr double kFirstRetrySeconds = 1;
constexpr double kLongestRetrySeconds = 60;

// Never freed, so a RecordFile destroyed during exit can still take itself off the list.
std::vector<RecordFile*>& Live() {
    static auto* files = new std::vector<RecordFile*>();
    return *files;
}
double Now() {
    return Runtime::Get().time().realtime;
}
}  // namespace

RecordFile::RecordFile(std::string label) : label_(std::move(label)) {
    Live().push_back(this);
}

RecordFile::~RecordFile() {
    // The hook captures this, so it has to go before the object does.
    StopRetryHook();
    auto& live = Live();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

std::shared_ptr<SaveOperation> RecordFile::Save(const std::filesystem::path& path, std::string bytes) {
    ForgetBeforeReset();
    path_ = path;
    bytes_ = std::move(bytes);
    auto op = std::make_shared<SaveOperation>();
    Submit(op);
    return op;
}

std::shared_ptr<SaveOperation> RecordFile::SaveWhenDue(const std::filesystem::path& path, std::string bytes) {
    ForgetBeforeReset();
    // With another path the waiting retry is of no use to these bytes, so they are written at
    // once.
    if (!failing_ || path != path_) return Save(path, std::move(bytes));
    bytes_ = std::move(bytes);
    stale_ = true;
    // Saves made before the retry share one operation, because only the newest bytes get written.
    if (!waiting_) waiting_ = std::make_shared<SaveOperation>();
    return waiting_;
}

// An engine reset (tests) drops the frame hooks and the results still queued for the main thread,
// and restarts the frame time: what this file knew of its writes is void then.
void RecordFile::ForgetBeforeReset() {
    if (generation_ == Runtime::Get().generation()) return;
    generation_ = Runtime::Get().generation();
    hook_ = 0;
    failing_ = inFlight_ = stale_ = false;
    delay_ = 0;
    waiting_.reset();
}

void RecordFile::Submit(std::shared_ptr<SaveOperation> op) {
    long long attempt = ++attempts_;
    inFlight_ = true;
    stale_ = false;
    long long generation = generation_;
    // path_ and bytes_ stay held here, since a retry submits them again.
    RecordWriter::Submit(path_, bytes_,
                         [guard = lifetime_.guard(), op, this, attempt, generation](const auto& error) {
                             MainThread::Post([guard, op, this, attempt, generation, error] {
                                 // The operation completes even when its file's owner is gone: a routine may
                                 // await it.
                                 op->Finish(error);
                                 if (guard.alive() && generation == generation_) Written(attempt, error);
                             });
                         });
}

void RecordFile::Written(long long attempt, const std::optional<std::string>& error) {
    if (attempt != attempts_) return;  // a newer write is on its way; its result is the one that counts
    inFlight_ = false;
    if (error) {
        if (!failing_) {
            Log::Error(label_ + ": cannot save (" + *error + "); trying again later");
            delay_ = kFirstRetrySeconds;
        } else {
            // The waits run 1, 2, 4, 8, 16, 32 and then 60, where doubling would give 64.
            delay_ = std::min(delay_ * 2, kLongestRetrySeconds);
        }
        failing_ = true;
        retryAt_ = Now() + delay_;
        // One hook serves a whole run of failures; its inFlight_ test stops it from submitting
        // again on each frame while a retry is being written.
        if (hook_ == 0) {
            hook_ = Runtime::Get().AddFrameHook([this] {
                if (!inFlight_ && Now() >= retryAt_) Retry();
            });
        }
        return;
    }
    if (failing_) {
        Log::Info(label_ + ": saved " + path_.string() + " again");
        failing_ = false;
        delay_ = 0;
        StopRetryHook();
        // Newer bytes arrived while this write was running, so the file on disk is already behind
        // them.
        if (stale_) Retry();
    }
}

void RecordFile::Retry() {
    // Emptied before submitting, so a later SaveWhenDue gets a new operation instead of one tied
    // to this write.
    auto op = std::exchange(waiting_, nullptr);
    Submit(op ? op : std::make_shared<SaveOperation>());
}

void RecordFile::StopRetryHook() {
    // After an engine reset the number no longer stands for this file's hook, so it is only
    // forgotten.
    if (hook_ != 0 && generation_ == Runtime::Get().generation()) Runtime::Get().RemoveFrameHook(hook_);
    hook_ = 0;
}

void RecordFile::FinishAll() {
    // Retries are submitted before the flush so that it waits for them too; a file with a write in
    // flight needs no second one.
    for (auto* file : Live())
        if (file->generation_ == Runtime::Get().generation() && file->failing_ && !file->inFlight_)
            file->Retry();
    RecordWriter::Flush();
}

}  // namespace Engine
