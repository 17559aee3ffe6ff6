#pragma once
// A state machine: an ordered list of edges between states, living as a component on a scene
// object so that the frame loop drives the running state's OnUpdate and the fixed-step loop its
// OnFixUpdate. Everything happens synchronously inside the call that causes it; there is no queue.
// The machine owns its edges, the edges share their states; the running state is kept alive by the
// machine while it runs. Main thread only.
#include <any>
#include <memory>
#include <vector>

#include "libbase/AFSMState.h"
#include "libbase/Transition.h"
#include "platform/engine/Component.h"

namespace Qor::NewFsm {

class FSM : public Engine::Component {
  public:
    FSM() = default;

    // Empties the edge list and forgets the running state (which gets no OnExit).
    void Init();
    // Appends the edge unless one between states of the same names exists (error line, dropped).
    void AddTransition(std::shared_ptr<Transition> transition);
    // Enters the from-state of the first edge whose from-state is still DefaultEnter.
    void StartFSM(std::any data = {});
    // A state is running and it is a T (or derives from T).
    template <class T>
    bool IsState() const {
        return mRunState && dynamic_cast<const T*>(mRunState.get()) != nullptr;
    }
    // Exits the running state, if any, without entering another.
    void ExitFSM();

    std::vector<std::shared_ptr<Transition>>& Transitions() { return mTransitions; }
    const std::shared_ptr<AFSMState>& RunState() const { return mRunState; }

    // The machine's name in the trace: `name` when set, else its scene object's name.
    std::string name;
    std::string MachineName() const;

    void Update() override;
    void OnFixedStep() override;

  private:
    friend class AFSMState;
    std::vector<std::shared_ptr<Transition>> mTransitions;
    std::shared_ptr<AFSMState> mRunState;
};

}  // namespace Qor::NewFsm

QOR_CLASS_NAME(Qor::NewFsm::FSM, "FSM", "Qor.NewFsm.FSM")
