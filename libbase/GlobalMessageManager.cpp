/*
 * Files subscribers by type name and value name, and runs the same algorithms over two separate
 * stores, one for each channel. The public functions only pick the store. A send walks its own
 * copy of the list, so callbacks may register, remove or clear freely; the removed flag on the
 * shared entries is what tells a running send that a subscriber has gone. Whatever takes an entry
 * out of a list must therefore set that flag too.
 */
#include "libbase/GlobalMessageManager.h"

#include <map>
#include <vector>

#include "libbase/DebugUtils.h"

namespace Qor::EventSystem::EventDispatcher {
namespace {
using Qor::Utils::DebugUtils;

// Type name, then value name, then subscribers in registration order. Entries are shared so that a
// send's copy and the list see the same removed flag.
template <class H>
using Lists = std::map<std::string, std::map<std::string, std::vector<std::shared_ptr<H>>>>;

Lists<MsgHandler>& handlers() {
    // Allocated once and never destroyed, so code running during process shutdown can still reach
    // the lists.
    static auto* m = new Lists<MsgHandler>();
    return *m;
}
Lists<SimpleMsgHandler>& simplehandlers() {
    static auto* m = new Lists<SimpleMsgHandler>();
    return *m;
}

}  // namespace

// The channel algorithms, shared by both channels; a friend of the handler classes.
struct ChannelOps {
    template <class H, class C>
    static void Regist(Lists<H>& lists, IMsgReceiver* self, const GlobalMessageManager::MsgKey& key,
                       C callback) {
        if (!callback) {
            DebugUtils::Log("消息监听回调为空...");
            return;
        }
        // Creates the list on first registration; the empty-callback check comes earlier so that a
        // refused call adds no key.
        auto& list = lists[key.type][key.value];
        for (const auto& h : list) {
            // Both must match to count as a duplicate: the same callback under another receiver is
            // a second entry and is called a second time.
            if (h->receiver == self && h->callback == callback) {
                DebugUtils::Log("该监听已经被注册...");
                return;
            }
        }
        list.push_back(std::make_shared<H>(self, std::move(callback)));
    }

    template <class H, class C>
    static void Remove(Lists<H>& lists, const GlobalMessageManager::MsgKey& key, const C& callback) {
        if (!callback) {
            DebugUtils::Log("消息监听回调为空...");
            return;
        }
        auto outer = lists.find(key.type);
        if (outer == lists.end()) {
            DebugUtils::LogWarning("要移除的消息从未被注册...");
            return;
        }
        auto inner = outer->second.find(key.value);
        if (inner == outer->second.end()) {
            DebugUtils::Log("要移除的消息从未被注册...");
            return;
        }
        auto& list = inner->second;
        // Removes every entry with this callback, whichever receiver registered it. Going
        // backwards keeps the indices still to be visited valid after an erase: with three
        // entries, erasing index 1 shifts only the one at 2, already checked.
        for (std::size_t i = list.size(); i-- > 0;) {
            if (list[i]->callback == callback) {
                list[i]->removed = true;
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }

    template <class H, class P>
    static void Send(Lists<H>& lists, const GlobalMessageManager::MsgKey& key, const P& param) {
        auto outer = lists.find(key.type);
        if (outer == lists.end()) return;
        auto inner = outer->second.find(key.value);
        if (inner == outer->second.end()) return;
        // The entries counted now; the list itself may change under the callbacks.
        std::vector<std::shared_ptr<H>> counted = inner->second;
        for (const auto& h : counted) {
            // Tested just before each call, not when copying: if A and B are counted and A removes
            // B, B is skipped although it is still in the copy.
            if (h->removed) continue;
            auto callback = h->callback;
            callback(param);
        }
    }

    template <class H>
    static void Clear(Lists<H>& lists, const GlobalMessageManager::MsgKey& key) {
        auto outer = lists.find(key.type);
        if (outer == lists.end()) return;
        auto inner = outer->second.find(key.value);
        if (inner == outer->second.end()) return;
        // Flagged before the list is emptied, since a send in progress keeps these entries alive
        // through its copy. The key itself stays, with an empty list.
        for (auto& h : inner->second) h->removed = true;
        inner->second.clear();
    }

    template <class H>
    static void ClearAll(Lists<H>& lists) {
        // Each entry is flagged before the maps go, which stops a running send from calling the
        // rest of its copy.
        for (auto& [type, values] : lists)
            for (auto& [value, list] : values)
                for (auto& h : list) h->removed = true;
        lists.clear();
    }
};

void GlobalMessageManager::RegistMsgKey(IMsgReceiver* self, const MsgKey& key, MsgCallback callback) {
    ChannelOps::Regist(handlers(), self, key, std::move(callback));
}
// The receiver is ignored here; the callback alone decides what is removed.
void GlobalMessageManager::RemoveMsgKey(IMsgReceiver*, const MsgKey& key, const MsgCallback& callback) {
    ChannelOps::Remove(handlers(), key, callback);
}
void GlobalMessageManager::SendMsgKey(IMsgSender*, const MsgKey& key,
                                      const std::shared_ptr<AEventArgs>& _param) {
    ChannelOps::Send(handlers(), key, _param);
}
void GlobalMessageManager::RegistSimpleMsgKey(IMsgReceiver* self, const MsgKey& key,
                                              SimpleMsgCallback callback) {
    ChannelOps::Regist(simplehandlers(), self, key, std::move(callback));
}
void GlobalMessageManager::RemoveSimpleMsgKey(IMsgReceiver*, const MsgKey& key,
                                              const SimpleMsgCallback& callback) {
    ChannelOps::Remove(simplehandlers(), key, callback);
}
void GlobalMessageManager::SendSimpleMsgKey(IMsgSender*, const MsgKey& key, const std::any& _param) {
    ChannelOps::Send(simplehandlers(), key, _param);
}
void GlobalMessageManager::ClearByKey(const MsgKey& key) {
    ChannelOps::Clear(handlers(), key);
    ChannelOps::Clear(simplehandlers(), key);
}
void GlobalMessageManager::ClearAll() {
    ChannelOps::ClearAll(handlers());
    ChannelOps::ClearAll(simplehandlers());
}

}  // namespace Qor::EventSystem::EventDispatcher
