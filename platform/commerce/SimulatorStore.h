#pragma once
// What the simulated device keeps in its data folder across restarts: the install time, the remote
// saves by key and the orders. One JSON file, rewritten whole and atomically on every change, so a
// killed process leaves either the old or the new state. The writes run on the record writer's
// thread (Engine::RecordWriter), in the order of the changes, never on the caller's: the state in
// memory takes a change at once, and the change's Written tells when (and whether) it reached the
// disk. A failing file is logged once until a write succeeds again; the next change writes the whole
// state again. Not thread-safe: the core calls it under its own lock; a Written may be waited for on
// any thread but the record writer's.
#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/commerce/SimulatorRecords.h"
#include "platform/engine/Record.h"

namespace Commerce {

class SimulatorStore {
  public:
    // Loads `file` when it exists. A file that cannot be read as the state is moved aside to
    // "<file>.damaged" (with a warning) and the device starts fresh.
    explicit SimulatorStore(std::filesystem::path file);
    // Waits for the writes handed over so far: a device's state is on disk once the simulator is
    // gone (another core may read the file next). Not on the record writer's thread.
    ~SimulatorStore();
    SimulatorStore(const SimulatorStore&) = delete;
    SimulatorStore& operator=(const SimulatorStore&) = delete;

    // No state file existed before this start.
    bool firstStart() const { return firstStart_; }
    // Milliseconds since 1970 of the first start.
    long long installTime() const { return state_.installTime; }

    // The save under key, or nullopt.
    std::optional<Engine::Json> Save(const std::string& key) const;
    // The outcome of one change's write: nullopt once it is on disk, else the reason.
    using Written = std::shared_future<std::optional<std::string>>;

    // Stores the save and hands the state to the writer.
    Written PutSave(const std::string& key, Engine::Json value);

    const std::vector<StoredOrder>& orders() const { return state_.orders; }
    // Adds or replaces (same orderId) an order and hands the state to the writer.
    Written PutOrder(const StoredOrder& order);

    const std::filesystem::path& file() const { return file_; }

  private:
    struct State {
        long long installTime = 0;
        std::map<std::string, Engine::Json> saves;
        std::vector<StoredOrder> orders;
        QOR_FIELDS(State, installTime, saves, orders)
    };
    Written Write(const State& next);

    std::filesystem::path file_;
    State state_;
    bool firstStart_ = true;
    // Whether the last write failed; shared with the writer's callbacks, which may outlive the store.
    std::shared_ptr<std::atomic<bool>> failing_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace Commerce
