#pragma once
// What the simulated device keeps in its data folder across restarts: the install time, the remote
// saves by key and the orders. One JSON file, rewritten whole and atomically (Engine::AtomicFile) on
// every change, so a killed process leaves either the old or the new state. Not thread-safe: the
// core calls it under its own lock.
#include <filesystem>
#include <map>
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

    // No state file existed before this start.
    bool firstStart() const { return firstStart_; }
    // Milliseconds since 1970 of the first start.
    long long installTime() const { return state_.installTime; }

    // The save under key, or nullopt.
    std::optional<Engine::Json> Save(const std::string& key) const;
    // Stores the save and writes the file; throws std::runtime_error (state unchanged) when the write fails.
    void PutSave(const std::string& key, Engine::Json value);

    const std::vector<StoredOrder>& orders() const { return state_.orders; }
    // Adds or replaces (same orderId) an order and writes the file; throws as PutSave.
    void PutOrder(const StoredOrder& order);

    const std::filesystem::path& file() const { return file_; }

  private:
    struct State {
        long long installTime = 0;
        std::map<std::string, Engine::Json> saves;
        std::vector<StoredOrder> orders;
        QOR_FIELDS(State, installTime, saves, orders)
    };
    void Write(const State& next);

    std::filesystem::path file_;
    State state_;
    bool firstStart_ = true;
};

}  // namespace Commerce
