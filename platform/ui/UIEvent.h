#pragma once
// The event of a control (a button's click, a slider's value change): listeners in the order they
// were added, compared by delegate equality. Invoke calls a snapshot, so a listener may add or remove
// listeners; an exception from one listener is logged and the others still run. Main thread.
#include <exception>

#include "platform/engine/Delegate.h"
#include "platform/engine/Log.h"

namespace Engine::UI {

template <class... A>
class UIEvent {
  public:
    using Listener = Delegate<void(A...)>;
    void AddListener(Listener l) { event_.Add(std::move(l)); }
    // Removes the last listener equal to l; false when there is none.
    bool RemoveListener(const Listener& l) { return event_.Remove(l); }
    void RemoveAllListeners() { event_.Clear(); }
    std::size_t listenerCount() const { return event_.Count(); }

    void Invoke(A... a) const {
        event_.InvokeGuarded([](std::exception_ptr e) { Log::Exception(e); }, a...);
    }

  private:
    Event<A...> event_;
};

}  // namespace Engine::UI
