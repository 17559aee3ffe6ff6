#pragma once
// Marker of an object that subscribes to global messages; subscriptions are told apart by it.
namespace Qor::EventSystem::EventDispatcher {

class IMsgReceiver {
  public:
    virtual ~IMsgReceiver() = default;
};

}  // namespace Qor::EventSystem::EventDispatcher
