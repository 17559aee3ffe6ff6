#pragma once
// The prompt table is indexed once per process; every case of this binary shares that one Init.
#include "Launch/PromptInfoConfig.h"

inline void EnsurePromptTexts() {
    static const bool ready = (PromptInfoConfig::Init(), true);
    (void)ready;
}
