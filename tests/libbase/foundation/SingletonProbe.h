#pragma once
#include "libbase/MonoSingleton.h"
#include "libbase/Singleton.h"

// Singletons known to the test host and to the probe module alike.
struct ProbeService : Qor::Utils::MonoSingleton<ProbeService> {
    int inits = 0;
    int disposes = 0;
    void Init() override { inits++; }
    void Dispose() override { disposes++; }
};
QOR_CLASS_NAME(ProbeService, "ProbeService", "ProbeService")

struct ProbePlain : Qor::Utils::Singleton<ProbePlain> {
    int inits = 0;
    void Init() override { inits++; }
    void Dispose() override {}
};
