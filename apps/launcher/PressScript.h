#pragma once
// The --press options: each frame, every button path that still has presses left is tried once
// through the interface layer's hit test at the button's centre, exactly as a player's tap; a press
// that the hit test refuses (the button is hidden, inactive, not interactable or under a mask)
// does not count and is tried again next frame; the trace gets its refusal once per reason, not
// once per frame. Main thread.
#include <string>
#include <vector>

#include "LauncherOptions.h"

class PressScript {
  public:
    explicit PressScript(std::vector<LauncherOptions::Press> presses);
    // Tries the pending presses; returns how many went through this frame.
    int Step();
    // Game time of the last press that went through (or of the start).
    double lastPressTime() const { return lastPress_; }
    bool pending() const;
    // Whether a press still to come has its button shown now (found and active, if refused for
    // the moment); a press whose button is not shown cannot hold a run that waits in a box.
    bool shownPending() const;

  private:
    struct Entry {
        LauncherOptions::Press press;
        int done = 0;
        std::string refusal;  // why the last try was refused; empty after a press went through
    };
    std::vector<Entry> entries_;
    double lastPress_ = 0;
};
