#pragma once
// The store of the commerce simulator: products with prices, purchases that answer once per order
// stage (purchased, billed, verified) or with a cancel or failure, open purchases, verification,
// the history, and orders waiting for the game's delivery confirmation. Orders live in the core's
// state file, so what was bought and not yet confirmed is answered again after a restart; the
// configured orders are known from the first start. Part of SimulatorCore; every operation REQUIRES
// the core's mutex held.
#include <string>
#include <vector>

#include "platform/commerce/SimulatorRecords.h"

namespace Commerce {

class SimulatorCore;

class StoreSimulator {
  public:
    explicit StoreSimulator(SimulatorCore& core);

    void Init();
    void Products(const std::vector<std::string>& productIds, const std::string& callId);
    std::string Launch(const std::string& productId, int type, const std::string& callId);
    void OpenPurchases(int type, const std::string& callId);
    void Verify(const std::string& productId, const std::string& transactionId, const std::string& callId);
    void History(int type, const std::string& callId);
    void Unconfirmed(const std::string& callId);
    void Confirm(const std::string& orderId);
    void Restore(const std::string& callId);

  private:
    // Orders of the configuration and of the state file; the file's entry wins for the same id.
    std::vector<StoredOrder> AllOrders() const;
    void Stage(double delay, const std::string& callId, StoredOrder order, int state);
    void Remember(const StoredOrder& order);
    std::string NewToken();

    SimulatorCore& core_;
    int nextOrder_ = 1;
};

}  // namespace Commerce
