/*
 * Hands out the instances that the module's own compiled code obtains.
 */
#include "SingletonProbe.h"

extern "C" void* ProbeServiceFromModule() {
    return ProbeService::Instance();
}
extern "C" void* ProbePlainFromModule() {
    return ProbePlain::Instance();
}
