#pragma once
// The life-cycle phase of a state-machine state.
#include <cstdint>

#include "platform/engine/TypeName.h"

namespace Qor::NewFsm {

enum class FSMStateType : std::int32_t {
    DefaultEnter = 0,  // not yet run; the machine's start state
    Idle = 1,          // not yet run; an ordinary state
    Enter = 2,         // its OnEnter is running
    Exit = 3,          // it has been exited
    Running = 4,       // entered and running
};

}  // namespace Qor::NewFsm

QOR_ENUM_NAMES(Qor::NewFsm::FSMStateType, "Qor.NewFsm.FSMStateType",
               {Qor::NewFsm::FSMStateType::DefaultEnter, "DefaultEnter"},
               {Qor::NewFsm::FSMStateType::Idle, "Idle"}, {Qor::NewFsm::FSMStateType::Enter, "Enter"},
               {Qor::NewFsm::FSMStateType::Exit, "Exit"}, {Qor::NewFsm::FSMStateType::Running, "Running"})
