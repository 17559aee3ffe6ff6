#pragma once
// Runs one piece of file work (disk sync, folder listing, hashing, parsing) on a helper thread and
// hands its outcome to the main thread through Engine::MainThread, where `done` runs in a later
// frame, unless the guard's owner has died by then (the outcome is then dropped). The returned
// hand-over lets the main thread wait for short work and take its outcome within the frame
// (JobHandOver.h); `done` still runs once. The work must own or share everything it touches: it may
// outlive whoever started it (a HelperThreads thread, waited for at shutdown). Start from any thread.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/assets/HelperThreads.h"
#include "platform/assets/JobHandOver.h"
#include "platform/engine/Lifetime.h"
#include "platform/engine/MainThread.h"

namespace Assets {

template <class R>
struct JobOutcome {
    std::optional<R> value;  // set when the work returned
    std::string error;       // what the work threw, when it threw
};

class BackgroundJob {
  public:
    template <class R>
    static std::shared_ptr<JobHandOver> Run(Engine::LifetimeGuard guard, std::function<R()> work,
                                            std::function<void(JobOutcome<R>)> done) {
        auto handOver = std::make_shared<JobHandOver>();
        // Without a thread the job fails as if its work had thrown: `done` still runs, on a later
        // frame, so the operation waiting for it ends with the reason.
        auto unstarted = [handOver, guard, done](const std::string& why) {
            JobOutcome<R> outcome;
            outcome.error = "cannot start a helper thread: " + why;
            handOver->Leave(
                guard.Wrap([done, outcome = std::move(outcome)]() mutable { done(std::move(outcome)); }));
            Engine::MainThread::Post([handOver] { handOver->Deliver(); });
        };
        try {
            Start(handOver, guard, std::move(work), done);
        } catch (const std::system_error& e) {
            unstarted(e.what());
        }
        return handOver;
    }

  private:
    template <class R>
    static void Start(const std::shared_ptr<JobHandOver>& handOver, Engine::LifetimeGuard guard,
                      std::function<R()> work, std::function<void(JobOutcome<R>)> done) {
        HelperThreads::Start(
            [handOver, guard = std::move(guard), work = std::move(work), done = std::move(done)]() mutable {
                JobOutcome<R> outcome;
                try {
                    outcome.value.emplace(work());
                } catch (const std::exception& e) {
                    outcome.error = e.what();
                } catch (...) {
                    outcome.error = "unknown error";
                }
                handOver->Leave(guard.Wrap([done = std::move(done), outcome = std::move(outcome)]() mutable {
                    done(std::move(outcome));
                }));
                Engine::MainThread::Post([handOver] { handOver->Deliver(); });
            });
    }
};

}  // namespace Assets
