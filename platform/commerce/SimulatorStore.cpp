#include "platform/commerce/SimulatorStore.h"

#include <system_error>

#include "platform/engine/AtomicFile.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Log.h"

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
            std::filesystem::rename(file_, file_.string() + ".damaged", ec);
        }
    }
    State fresh;
    fresh.installTime = Engine::DeviceClock::UnixMillis();
    try {
        Write(fresh);
    } catch (const std::exception& e) {
        Engine::Log::Warning(std::string("commerce simulator: ") + e.what());
    }
    state_ = std::move(fresh);
}

std::optional<Engine::Json> SimulatorStore::Save(const std::string& key) const {
    auto it = state_.saves.find(key);
    if (it == state_.saves.end()) return std::nullopt;
    return it->second;
}

void SimulatorStore::PutSave(const std::string& key, Engine::Json value) {
    State next = state_;
    next.saves[key] = std::move(value);
    Write(next);
    state_ = std::move(next);
}

void SimulatorStore::PutOrder(const StoredOrder& order) {
    State next = state_;
    bool replaced = false;
    for (auto& o : next.orders)
        if (o.order.orderId == order.order.orderId) {
            o = order;
            replaced = true;
        }
    if (!replaced) next.orders.push_back(order);
    Write(next);
    state_ = std::move(next);
}

void SimulatorStore::Write(const State& next) {
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    Engine::AtomicFile::Write(file_, Engine::ToJson(next).dump(2));
}

}  // namespace Commerce
