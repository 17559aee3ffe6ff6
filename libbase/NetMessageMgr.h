#pragma once
// The subscriber of network messages: a plain singleton that listens for NetMsgType::Login on the
// typed channel from its creation on. It holds nothing. Main thread only.
#include <cstdint>
#include <memory>

#include "libbase/AEventArgs.h"
#include "libbase/IMsgReceiver.h"
#include "libbase/Singleton.h"
#include "platform/engine/TypeName.h"

namespace Qor::EventSystem::EventDispatcher {

class NetMessageMgr : public Qor::Utils::Singleton<NetMessageMgr>, public IMsgReceiver {
  public:
    enum class NetMsgType : std::int32_t { Login = 0, Offline = 1 };

    class LoginArgs : public AEventArgs {};

    NetMessageMgr() = default;

    // Registers OnMsgLogin for NetMsgType::Login.
    void Init() override;
    void Dispose() override {}

    void OnMsgLogin(const std::shared_ptr<AEventArgs>& args);
};

}  // namespace Qor::EventSystem::EventDispatcher

QOR_CLASS_NAME(Qor::EventSystem::EventDispatcher::NetMessageMgr, "NetMessageMgr",
               "Qor.EventSystem.EventDispatcher.NetMessageMgr")
QOR_ENUM_NAMES(Qor::EventSystem::EventDispatcher::NetMessageMgr::NetMsgType,
               "Qor.EventSystem.EventDispatcher.NetMessageMgr+NetMsgType",
               {Qor::EventSystem::EventDispatcher::NetMessageMgr::NetMsgType::Login, "Login"},
               {Qor::EventSystem::EventDispatcher::NetMessageMgr::NetMsgType::Offline, "Offline"})
