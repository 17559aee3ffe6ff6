/*
 * Subscribes the singleton's login handler to the typed message channel when Init runs; the
 * handler itself takes the message and does nothing.
 */
#include "libbase/NetMessageMgr.h"

#include "libbase/GlobalMessageManager.h"

namespace Qor::EventSystem::EventDispatcher {

void NetMessageMgr::Init() {
    GlobalMessageManager::RegistMsg(
        this, NetMsgType::Login, GlobalMessageManager::MsgCallback::Bind(this, &NetMessageMgr::OnMsgLogin));
}

void NetMessageMgr::OnMsgLogin(const std::shared_ptr<AEventArgs>&) {}

}  // namespace Qor::EventSystem::EventDispatcher
