/*
 * Drives a state machine through its transitions and checks states, callback order and log lines.
 * Recorder states write each entry and exit to a shared list, while the fixture collects log
 * messages with their type in front. Adding a transition binds its states to the machine; StartFSM
 * then enters the default state, and Finish follows the edge whose condition matches. Finish works
 * at once, whereas updates, delays and destruction need the runtime to be stepped.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libbase/FSM.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"

using namespace Qor::NewFsm;

namespace {

// Shared by all Recorder objects, so its order shows how the callbacks of different states
// interleave.
std::vector<std::string> events;

// A state that records its life and can be told to finish inside OnEnter.
class Recorder : public AFSMState {
  public:
    explicit Recorder(bool isDefault = false) : AFSMState(isDefault) {}
    // When set, the next OnEnter finishes the state with this condition; it is used up by that one
    // entry.
    std::shared_ptr<FSMTransitionCondition> finishOnEnter;
    // What the latest OnEnter received; it holds no value when the state was entered without data.
    std::any lastData;
    int updates = 0, fixedUpdates = 0;
    // The state type read inside OnEnter, straight after Finish returned.
    FSMStateType typeSeenAfterFinish = FSMStateType::Idle;

    void OnUpdate() override { ++updates; }
    void OnFixUpdate() override { ++fixedUpdates; }

  protected:
    void OnEnter(const std::any& data) override {
        AFSMState::OnEnter(data);
        lastData = data;
        events.push_back("enter " + Name());
        if (finishOnEnter) {
            // The field is emptied before Finish runs, so entering this state again does not
            // finish it a second time.
            auto c = std::exchange(finishOnEnter, nullptr);
            Finish(c, std::string("handed on"));
            typeSeenAfterFinish = StateType();
        }
    }
    void OnExit() override {
        AFSMState::OnExit();
        events.push_back("exit " + Name());
    }
};
// The machine tells states apart by their declared class name, so each state of a test needs a
// class of its own.
class StateA : public Recorder {
  public:
    using Recorder::Recorder;
};
class StateB : public Recorder {
  public:
    using Recorder::Recorder;
};
class StateC : public Recorder {
  public:
    using Recorder::Recorder;
};
// Has no QOR_CLASS_NAME line, which is what makes AddTransition refuse it.
class Undeclared : public AFSMState {
  public:
    Undeclared() : AFSMState(false) {}
};

}  // namespace

// The macros stand at global scope, so the unnamed namespace is closed before them and opened
// again afterwards.
QOR_CLASS_NAME(StateA, "StateA", "Tests.StateA")
QOR_CLASS_NAME(StateB, "StateB", "Tests.StateB")
QOR_CLASS_NAME(StateC, "StateC", "Tests.StateC")

namespace {

class FsmTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Runtime::Get().Reset();
        Engine::Log::setEcho(false);
        events.clear();
        Engine::Log::messageReceived().Add(
            [this](const std::string& m, const std::string&, Engine::LogType t) {
                logs.push_back(std::string(Engine::Log::TypeName(t)) + ": " + m);
            });
        fsm = Engine::SceneObject::Create("Machine")->AddComponent<FSM>();
        fsm->Init();
    }
    void TearDown() override {
        Engine::Log::messageReceived().Clear();
        Engine::Runtime::Get().Reset();
    }
    std::shared_ptr<FSMTransitionCondition> Named(const std::string& n) {
        return std::make_shared<FSMTransitionCondition>(n);
    }
    // Compares whole lines, so the argument needs the type prefix, as in "Log: " or "Error: ".
    int Count(const std::string& line) const {
        return static_cast<int>(std::count(logs.begin(), logs.end(), line));
    }

    FSM* fsm = nullptr;
    std::vector<std::string> logs;
};

TEST_F(FsmTest, RunsThroughDefaultEdgesDrivenByTheLoops) {
    auto a = std::make_shared<StateA>(true);
    auto b = std::make_shared<StateB>();
    fsm->AddTransition(std::make_shared<Transition>(a, b));
    EXPECT_EQ(a->StateType(), FSMStateType::DefaultEnter);
    EXPECT_EQ(b->StateType(), FSMStateType::Idle);
    EXPECT_EQ(b->Fsm(), fsm) << "adding an edge binds both states";

    fsm->StartFSM(42);
    EXPECT_EQ(a->StateType(), FSMStateType::Running);
    EXPECT_EQ(std::any_cast<int>(a->lastData), 42);
    EXPECT_TRUE(fsm->IsState<StateA>());
    EXPECT_TRUE(fsm->IsState<Recorder>()) << "a base class of the running state";
    EXPECT_FALSE(fsm->IsState<StateB>());
    EXPECT_EQ(Count("Log: ==>State OnEnter:StateA"), 1);

    Engine::Runtime::Get().Step(0.04);  // two fixed steps of 0.02 s and one frame
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(a->fixedUpdates, 0) << "fixed steps run before the component's first Start";
    // The component has started by now, so this step adds 0.04 / 0.02 = 2 fixed updates and one
    // frame update.
    Engine::Runtime::Get().Step(0.04);
    EXPECT_EQ(a->updates, 2);
    EXPECT_EQ(a->fixedUpdates, 2);

    // Finish without arguments uses the default condition, which matches the edge built without
    // one, and hands no data on.
    a->Finish();
    EXPECT_EQ(a->StateType(), FSMStateType::Exit);
    EXPECT_EQ(b->StateType(), FSMStateType::Running);
    EXPECT_FALSE(b->lastData.has_value());
    EXPECT_EQ(fsm->RunState(), b);
    EXPECT_EQ(events, (std::vector<std::string>{"enter StateA", "exit StateA", "enter StateB"}));
    EXPECT_EQ(Count("Log: ==>State OnExit:StateA"), 1);
    // Only the running state is updated: B gets its first frame while A stays at 2.
    Engine::Runtime::Get().Step(0.02);
    EXPECT_EQ(a->updates, 2);
    EXPECT_EQ(b->updates, 1);
}

TEST_F(FsmTest, FinishInsideOnEnterEntersTheNextStateFirst) {
    auto a = std::make_shared<StateA>(true);
    auto b = std::make_shared<StateB>();
    a->finishOnEnter = FSMTransitionCondition::MDefaultTransitionCondition();
    fsm->AddTransition(std::make_shared<Transition>(a, b));
    fsm->StartFSM();
    // The whole transition runs inside A's OnEnter: A records its entry, Finish exits A and enters
    // B, and only then does A's OnEnter return.
    EXPECT_EQ(events, (std::vector<std::string>{"enter StateA", "exit StateA", "enter StateB"}));
    EXPECT_EQ(a->typeSeenAfterFinish, FSMStateType::Exit);
    EXPECT_EQ(a->StateType(), FSMStateType::Running) << "set when A's Enter returns, after B was entered";
    // A and B both read Running at this point, so RunState is what tells which state the machine
    // is in.
    EXPECT_EQ(fsm->RunState(), b);
    EXPECT_EQ(std::any_cast<std::string>(b->lastData), "handed on");

    fsm->StartFSM();
    EXPECT_EQ(Count("Log: ==>StartFSM:没有默认运行状态"), 1) << "a start state marks the entry only once";
}

TEST_F(FsmTest, StatesAndConditionsMatchByName) {
    auto a = std::make_shared<StateA>(true);
    auto b = std::make_shared<StateB>();
    auto c = std::make_shared<StateC>();
    fsm->AddTransition(std::make_shared<Transition>(a, b));
    // An edge is identified by its two states, not by its condition, so this one is refused and
    // A's "Restart" stays free for the edge to C.
    fsm->AddTransition(std::make_shared<Transition>(a, Named("Restart"), b));
    EXPECT_EQ(Count("Error: ==> AddTransition ERROR: 当前状态过渡已经存在"), 1)
        << "same pair, other condition";
    fsm->AddTransition(std::make_shared<Transition>(a, Named("Restart"), c));
    // The edges kept are A to B and A to C.
    EXPECT_EQ(fsm->Transitions().size(), 2u);

    // Another object of class StateA is the same state; another "Restart" object the same condition.
    fsm->StartFSM();
    auto otherA = std::make_shared<StateA>();
    // otherA is in no transition, so it has to be given its machine by hand.
    otherA->SetFSM(fsm);
    // otherA was never entered, yet Finish is accepted because the running state has the same
    // class name.
    otherA->Finish(Named("Restart"), {});
    EXPECT_EQ(fsm->RunState(), c);
    EXPECT_EQ(otherA->StateType(), FSMStateType::Exit);

    c->Finish(Named("Nowhere"), {});
    EXPECT_EQ(Count("Log: ======ERROR:??????[StateC]??????[Nowhere]??????"), 1);
    EXPECT_EQ(fsm->RunState(), c) << "no edge: the state stays";
    EXPECT_EQ(c->StateType(), FSMStateType::Running);
}

TEST_F(FsmTest, AStateFinishesOnce) {
    // A second Finish of a state that has finished (a second press of a box's button, a routine
    // outliving its state) must not run what follows it twice.
    struct Case {
        const char* name;
        std::function<void(FSM*)> between;  // after A -> B, before A's second Finish
    };
    for (const auto& step :
         {Case{"B running", [](FSM*) {}}, Case{"machine idle", [](FSM* m) { m->ExitFSM(); }}}) {
        SCOPED_TRACE(step.name);
        // Init drops the edges of the previous pass; otherwise adding A to B again would be
        // refused as a duplicate.
        fsm->Init();
        auto a = std::make_shared<StateA>(true);
        auto b = std::make_shared<StateB>();
        auto c = std::make_shared<StateC>();
        fsm->AddTransition(std::make_shared<Transition>(a, b));
        fsm->AddTransition(std::make_shared<Transition>(b, c));
        fsm->StartFSM();
        a->Finish();  // A -> B
        step.between(fsm);
        // This is B in the first case and null in the second, so the check below covers a busy and
        // an idle machine.
        auto runningBefore = fsm->RunState();
        // The first Finish has already left its entries, so both lists are emptied to show what
        // the second one adds.
        events.clear();
        logs.clear();
        a->Finish();
        EXPECT_TRUE(events.empty()) << "no second exit of A, no second entry of B";
        EXPECT_EQ(fsm->RunState(), runningBefore);
        EXPECT_EQ(a->StateType(), FSMStateType::Exit);
        EXPECT_EQ(
            Count("Warning: ==>State StateA is not running: Finish(default_MFinishedTransitionCondition) "
                  "ignored"),
            1);
    }
}

TEST_F(FsmTest, ExitInitAndIdleMachine) {
    // With nothing running, ExitFSM does nothing, and even the base class of all states does not
    // match.
    fsm->ExitFSM();
    EXPECT_FALSE(fsm->IsState<AFSMState>());
    EXPECT_TRUE(events.empty());

    auto a = std::make_shared<StateA>(true);
    auto b = std::make_shared<StateB>();
    fsm->AddTransition(std::make_shared<Transition>(a, b));
    fsm->StartFSM();
    fsm->ExitFSM();
    EXPECT_EQ(a->StateType(), FSMStateType::Exit);
    EXPECT_FALSE(fsm->RunState());
    EXPECT_EQ(events.back(), "exit StateA");

    // Enters B directly, without StartFSM or an edge; B knows its machine from AddTransition.
    b->DefaultEnterState(7);
    EXPECT_EQ(fsm->RunState(), b);
    events.clear();
    fsm->Init();
    EXPECT_TRUE(fsm->Transitions().empty());
    EXPECT_FALSE(fsm->RunState());
    EXPECT_TRUE(events.empty()) << "Init gives the running state no OnExit";

    // Init removed the edges but B is still bound to the machine, so it can be entered again, and
    // its Exit leaves the machine idle.
    b->DefaultEnterState();
    b->Exit();
    EXPECT_EQ(b->StateType(), FSMStateType::Exit);
    EXPECT_FALSE(fsm->RunState());
}

TEST_F(FsmTest, DelayAndRoutinesRunOnTheMachineAndOutliveTheState) {
    auto a = std::make_shared<StateA>(true);
    auto b = std::make_shared<StateB>();
    fsm->AddTransition(std::make_shared<Transition>(a, b));
    fsm->StartFSM();
    int calls = 0;
    // The delay is counted on the machine, so A's exit does not cancel it: four steps of 0.1 s are
    // too short, the fifth reaches 0.5 s.
    a->Delay(0.5f, [&] { ++calls; });
    a->Finish();
    for (int i = 0; i < 4; ++i) Engine::Runtime::Get().Step(0.1);
    EXPECT_EQ(calls, 0) << "0.4 s of game time";
    Engine::Runtime::Get().Step(0.1);
    EXPECT_EQ(calls, 1) << "after the state has exited";
    // A further second of game time shows that the delay fires only once.
    for (int i = 0; i < 10; ++i) Engine::Runtime::Get().Step(0.1);
    EXPECT_EQ(calls, 1);

    // A has exited, but its machine still accepts a routine from it.
    a->Delay(0.1f, [&] { ++calls; });
    EXPECT_EQ(fsm->RunningRoutineCount(), 1u);
    // Destruction waits for the end of the next frame. That frame lasts 0.05 s, less than the 0.1
    // s delay, so the routine is still pending when its component goes; the 0.2 s step would
    // otherwise have fired it.
    Engine::Object::Destroy(fsm->sceneObject());
    Engine::Runtime::Get().Step(0.05);  // destroyed at the end of this frame
    Engine::Runtime::Get().Step(0.2);
    EXPECT_EQ(calls, 1) << "the routine ended with the machine's component";
    // The missing callback is reported even though B's machine has been destroyed by now.
    EXPECT_THROW(b->Delay(0.1f, nullptr), std::invalid_argument);
}

TEST_F(FsmTest, CallerErrorsAreExceptions) {
    auto a = std::make_shared<StateA>(true);
    EXPECT_THROW(std::make_shared<Transition>(a, nullptr), std::invalid_argument);
    EXPECT_THROW(Transition(a, nullptr, std::make_shared<StateB>()), std::invalid_argument);
    EXPECT_THROW(a->Finish(nullptr, {}), std::invalid_argument);
    // No transition has been added yet, so A is not bound to any machine.
    EXPECT_THROW(a->Finish(), std::logic_error) << "a state without a machine";
    // Undeclared classes would all share one name; they are refused.
    EXPECT_THROW(fsm->AddTransition(std::make_shared<Transition>(std::make_shared<Undeclared>(), a)),
                 std::logic_error);
}

}  // namespace
