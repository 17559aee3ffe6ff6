#pragma once
// Marker of an object that sends global messages.
namespace Qor::EventSystem::EventDispatcher {

class IMsgSender {
  public:
    virtual ~IMsgSender() = default;
};

}  // namespace Qor::EventSystem::EventDispatcher
