#pragma once
// The event of a control (a button's click, a slider's value change): listeners in the order they
// were added, compared by delegate equality. Invoke calls a snapshot, so a listener may add or remove
// listeners; an exception from one listener is logged and the others still run. Main thread.
#include <exception>
#include <vector>

#include "platform/engine/Delegate.h"
#include "platform/engine/Log.h"

namespace Engine::UI {

template <class... A>
class UIEvent {
public:
    using Listener = Delegate<void(A...)>;
    void AddListener(Listener l) {
        if (l) listeners_.push_back(std::move(l));
    }
    // Removes the last listener equal to l; false when there is none.
    bool RemoveListener(const Listener& l) {
        for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it)
            if (*it == l) {
                listeners_.erase(std::next(it).base());
                return true;
            }
        return false;
    }
    void RemoveAllListeners() { listeners_.clear(); }
    std::size_t listenerCount() const { return listeners_.size(); }

    void Invoke(A... a) const {
        auto snapshot = listeners_;
        for (auto& l : snapshot) {
            try {
                l(a...);
            } catch (const std::exception& e) {
                Log::Exception(e);
            } catch (...) {
                Log::Exception(std::current_exception());
            }
        }
    }

private:
    std::vector<Listener> listeners_;
};

}  // namespace Engine::UI
