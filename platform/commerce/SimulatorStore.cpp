/*
 * Keeps the device's state in memory and mirrors it to one JSON file. The constructor either
 * parses the file or writes a first state; after that each Put changes the memory copy and submits
 * the whole of it as text. Getters answer from memory, so a change is visible before its write
 * ends, and a caller that needs it on disk waits on the returned future.
 */
#include "platform/commerce/SimulatorStore.h"

#include <system_error>

#include "platform/engine/AtomicFile.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Log.h"
#include "platform/engine/RecordWriter.h"

namespace Commerce {
SimulatorStore::SimulatorStore(std::filesystem::path file) : file_(std::move(file)) {
    std::error_code ec;
    if (std::filesystem::exists(file_, ec)) {
        try {
            state_ = Engine::ParseJson<State>(Engine::AtomicFile::Read(file_));
            firstStart_ = false;
            return;
        } catch (const std::exception& e) {
            Engine::Log::Warning("commerce simulator: state file " + file_.string() + " unreadable (" +
                                 e.what() + "), starting fresh");
            // The error code overload keeps a failed rename from throwing. firstStart_ stays true
            // on this path, as it does without a file.
            std::filesystem::rename(file_, file_.string() + ".damaged", ec);
        }
    }
    State fresh;
    fresh.installTime = Engine::DeviceClock::UnixMillis();
    // Write turns its argument into text before it returns, so fresh can be moved from afterwards.
    Write(fresh);
    state_ = std::move(fresh);
}

SimulatorStore::~SimulatorStore() {
    Engine::RecordWriter::Flush();
}

std::optional<Engine::Json> SimulatorStore::Save(const std::string& key) const {
    auto it = state_.saves.find(key);
    if (it == state_.saves.end()) return std::nullopt;
    return it->second;
}

SimulatorStore::Written SimulatorStore::PutSave(const std::string& key, Engine::Json value) {
    state_.saves[key] = std::move(value);
    return Write(state_);
}

SimulatorStore::Written SimulatorStore::PutOrder(const StoredOrder& order) {
    bool replaced = false;
    for (auto& o : state_.orders)
        if (o.order.orderId == order.order.orderId) {
            o = order;
            replaced = true;
        }
    if (!replaced) state_.orders.push_back(order);
    return Write(state_);
}

SimulatorStore::Written SimulatorStore::Write(const State& next) {
    auto outcome = std::make_shared<std::promise<std::optional<std::string>>>();
    Written written = outcome->get_future().share();
    Engine::RecordWriter::Submit(
        file_, Engine::ToJson(next).dump(2),
        [outcome, failing = failing_, file = file_](const std::optional<std::string>& error) {
            // exchange reports only changes of state: fail, fail, success gives one warning and
            // one "again" line.
            if (error && !failing->exchange(true))
                Engine::Log::Warning("commerce simulator: cannot save its state (" + *error + ")");
            if (!error && failing->exchange(false))
                Engine::Log::Info("commerce simulator: saved " + file.string() + " again");
            outcome->set_value(error);
        });
    return written;
}

}  // namespace Commerce
