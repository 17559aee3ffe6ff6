#pragma once
// The component on the first scene's object that starts everything: when the engine first runs
// it, it fixes the frame rate, chooses the play mode (host, or offline when the launch settings
// say so) and creates the "Launch" object with the launch component, whose sequence it runs at once.
// Main thread only.
#include "platform/assets/PlayMode.h"
#include "platform/engine/Component.h"
#include "platform/engine/TypeName.h"

class Boot : public Engine::Component {
  public:
    // Overwritten at start-up: a value set beforehand has no effect.
    Assets::PlayMode MPlayMode = Assets::PlayMode::Host;

    void Start() override;
};

QOR_CLASS_NAME(Boot, "Boot", "Boot")
