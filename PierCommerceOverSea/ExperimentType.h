#pragma once
// Kinds of A/B experiment; the number crosses to the native side.
#include <cstdint>

#include "platform/engine/TypeName.h"

namespace Pier {

enum class ExperimentType : std::int32_t { Function_Experiment = 0, Number_Experiment = 1 };

}  // namespace Pier

QOR_ENUM_NAMES(Pier::ExperimentType, "ExperimentType",
               {Pier::ExperimentType::Function_Experiment, "Function_Experiment"},
               {Pier::ExperimentType::Number_Experiment, "Number_Experiment"})
