#pragma once
// The process-wide publish and subscribe hub. A message is a value of a declared enumeration
// (QOR_ENUM_NAMES): its type name ("PatchManager+DownloadEvent") and value name select a list of
// subscribers. Two independent channels: typed (an AEventArgs argument) and simple (any value).
// A send calls the subscribers counted at its start, in registration order; subscribers added during
// the send wait for the next one, and subscribers removed during it are skipped. The lists live
// for the process. Main thread only.
#include <any>
#include <memory>
#include <string>

#include "libbase/AEventArgs.h"
#include "libbase/IMsgReceiver.h"
#include "libbase/IMsgSender.h"
#include "libbase/MsgHandler.h"
#include "libbase/SimpleMsgHandler.h"
#include "platform/engine/TypeName.h"

namespace Qor::EventSystem::EventDispatcher {

class GlobalMessageManager {
  public:
    using MsgCallback = MsgHandler::CallbackType;
    using SimpleMsgCallback = SimpleMsgHandler::CallbackType;

    // The (type name, value name) pair a message value is filed under; an unnamed value files
    // under its decimal number.
    struct MsgKey {
        std::string type;
        std::string value;
    };
    template <Engine::DeclaredEnum E>
    static MsgKey KeyOf(E msgType) {
        return {Engine::EnumNames<E>::TypeName(), Engine::EnumValueName(msgType)};
    }

    template <Engine::DeclaredEnum E>
    static void RegistMsg(IMsgReceiver* self, E msgType, MsgCallback callback) {
        RegistMsgKey(self, KeyOf(msgType), std::move(callback));
    }
    template <Engine::DeclaredEnum E>
    static void RemoveMsg(IMsgReceiver* self, E msgType, const MsgCallback& callback) {
        RemoveMsgKey(self, KeyOf(msgType), callback);
    }
    template <Engine::DeclaredEnum E>
    static void SendMsg(IMsgSender* self, E msgType, const std::shared_ptr<AEventArgs>& _param) {
        SendMsgKey(self, KeyOf(msgType), _param);
    }

    template <Engine::DeclaredEnum E>
    static void RegistSimpleMsg(IMsgReceiver* self, E msgType, SimpleMsgCallback callback) {
        RegistSimpleMsgKey(self, KeyOf(msgType), std::move(callback));
    }
    template <Engine::DeclaredEnum E>
    static void RemoveSimpleMsg(IMsgReceiver* self, E msgType, const SimpleMsgCallback& callback) {
        RemoveSimpleMsgKey(self, KeyOf(msgType), callback);
    }
    template <Engine::DeclaredEnum E>
    static void SendSimpleMsg(IMsgSender* self, E msgType, const std::any& _param) {
        SendSimpleMsgKey(self, KeyOf(msgType), _param);
    }

    // Empties the lists of that one value on both channels.
    template <Engine::DeclaredEnum E>
    static void ClearByEnumType(E type) {
        ClearByKey(KeyOf(type));
    }
    // Empties both channels.
    static void ClearAll();

    // The same operations by key.
    static void RegistMsgKey(IMsgReceiver* self, const MsgKey& key, MsgCallback callback);
    static void RemoveMsgKey(IMsgReceiver* self, const MsgKey& key, const MsgCallback& callback);
    static void SendMsgKey(IMsgSender* self, const MsgKey& key, const std::shared_ptr<AEventArgs>& _param);
    static void RegistSimpleMsgKey(IMsgReceiver* self, const MsgKey& key, SimpleMsgCallback callback);
    static void RemoveSimpleMsgKey(IMsgReceiver* self, const MsgKey& key, const SimpleMsgCallback& callback);
    static void SendSimpleMsgKey(IMsgSender* self, const MsgKey& key, const std::any& _param);
    static void ClearByKey(const MsgKey& key);
};

}  // namespace Qor::EventSystem::EventDispatcher
