#pragma once
// Readable stack texts for errors: one "   at symbol (object+0xoffset)" line per frame of the
// calling thread. Code modules loaded from memory have no useful file name, so the runtime names
// their mappings here. Any thread; the object names are guarded by a lock.
#include <string>

namespace HotCode {

class StackText {
  public:
    // The current thread's frames, leaving out the innermost `skip` frames (Capture itself always).
    static std::string Capture(int skip = 0);
    // Shows `label` for frames inside the object whose load base is `base`.
    static void NameObject(const void* base, std::string label);
};

}  // namespace HotCode
