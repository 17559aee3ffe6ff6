#pragma once
// The records the simulator answers with, by their wire names (the member names the game services
// read), and the orders it keeps. Plain values; any thread.
#include <string>

#include "platform/engine/Record.h"

namespace Commerce {

// One purchase order as an answer carries it; purchaseState uses the native numbering
// (0 purchased, 1 canceled, 2 owned, 3 empty, 4 error, 5 billed, 6 verified).
struct OrderRecord {
    std::string productID;
    std::string billingChannel = "DesktopStore";
    bool isAutoRenewing = false;
    long long purchaseTime = 0;
    std::string orderId;
    std::string purchaseToken;
    int quality = 1;
    std::string purchaseId;
    int purchaseState = 0;
    QOR_FIELDS(OrderRecord, productID, billingChannel, isAutoRenewing, purchaseTime, orderId, purchaseToken,
               quality, purchaseId, purchaseState)
};

// An order the simulated device remembers across restarts.
struct StoredOrder {
    OrderRecord order;
    std::string type = "inapp";  // "inapp" or "subs"
    bool delivered = false;      // confirmed by the game (confirmDeliveryOrder)
    QOR_FIELDS(StoredOrder, order, type, delivered)
};

}  // namespace Commerce
