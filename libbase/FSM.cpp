/*
 * Keeps the edge list and forwards frame and fixed-step calls to the running state. AddTransition
 * ties both end states to this machine before StartFSM can enter one of them. The code here only
 * clears the running state and never assigns one; while none is set, the forwards and ExitFSM do
 * nothing.
 */
#include "libbase/FSM.h"

#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Trace.h"

namespace Qor::NewFsm {

void FSM::Init() {
    mTransitions.clear();
    mRunState.reset();
}

void FSM::AddTransition(std::shared_ptr<Transition> transition) {
    if (!transition) throw std::invalid_argument("FSM::AddTransition: transition is null");
    const std::string& from = transition->FromState()->Name();
    const std::string& to = transition->ToState()->Name();
    // Runs before SetFSM, so a refused edge leaves its states' machine unchanged. A to B and B to
    // A count as different edges.
    for (const auto& t : mTransitions) {
        if (t->FromState()->Name() == from && t->ToState()->Name() == to) {
            Engine::Log::Error("==> AddTransition ERROR: 当前状态过渡已经存在");
            return;
        }
    }
    transition->FromState()->SetFSM(this);
    transition->ToState()->SetFSM(this);
    mTransitions.push_back(std::move(transition));
}

void FSM::StartFSM(std::any data) {
    for (const auto& t : mTransitions) {
        if (t->FromState()->StateType() == FSMStateType::DefaultEnter) {
            auto state = t->FromState();
            state->Enter(std::move(data));
            return;
        }
    }
    Engine::Log::Info("==>StartFSM:没有默认运行状态");
}

void FSM::ExitFSM() {
    auto state = mRunState;
    if (!state) return;
    // The phase changes first, so OnExit already sees Exit while the machine still reports this
    // state as running.
    state->mStateType = FSMStateType::Exit;
    if (Engine::Trace::isOpen())
        Engine::Trace::Write("fsm",
                             {{"machine", MachineName()}, {"event", "exit"}, {"state", state->Name()}});
    state->OnExit();
    mRunState.reset();
}

void FSM::Update() {
    // The local copy keeps the state alive if OnUpdate makes the machine drop it.
    if (auto state = mRunState) state->OnUpdate();
}

void FSM::OnFixedStep() {
    if (auto state = mRunState) state->OnFixUpdate();
}

std::string FSM::MachineName() const {
    if (!name.empty()) return name;
    return sceneObject() ? sceneObject()->name() : std::string();
}

}  // namespace Qor::NewFsm
