#pragma once
// One subscription of the simple channel of GlobalMessageManager (the argument is any value).
// The manager owns it; a send that is under way keeps the ones it counted at its start. Main thread.
#include <any>

#include "libbase/IMsgReceiver.h"
#include "platform/engine/Delegate.h"

namespace Qor::EventSystem::EventDispatcher {

struct ChannelOps;

class SimpleMsgHandler {
  public:
    using CallbackType = Engine::Delegate<void(const std::any&)>;

    SimpleMsgHandler(IMsgReceiver* receiver, CallbackType callback)
        : receiver(receiver), callback(std::move(callback)) {}

    IMsgReceiver* Receiver() const { return receiver; }
    const CallbackType& Callback() const { return callback; }

  private:
    friend struct ChannelOps;
    IMsgReceiver* receiver;
    CallbackType callback;
    bool removed = false;  // taken out of its list; a send under way skips it
};

}  // namespace Qor::EventSystem::EventDispatcher
