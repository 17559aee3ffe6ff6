#pragma once
// The JNI environment of the calling thread. A thread that the machine does not know yet is attached
// on first use (as a daemon, so it never holds the machine's shutdown) and detached when it ends;
// threads that were attached by someone else (Java threads, the activity's thread) are left as they
// are. A JNIEnv belongs to its thread: never keep one and use it from another thread.
#include <jni.h>

namespace Java {

class ThreadEnv {
  public:
    // Any thread: the environment of this thread, attaching it if needed (starting the machine on the
    // desktop). Throws JavaError when the machine cannot be reached.
    static JNIEnv* Current();
    // The environment if this thread is attached now, else null; never attaches or starts anything.
    static JNIEnv* IfAttached();
    // Whether this thread was attached by us (and will be detached when it ends).
    static bool AttachedHere();
    // Detaches the calling thread now if we attached it (a thread about to block for long, or a test).
    static void DetachCurrent();
};

}  // namespace Java
