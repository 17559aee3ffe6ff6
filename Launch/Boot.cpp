/*
 * Settles the frame rate and play mode, then passes the mode to a new LaunchScene through its open
 * data.
 */
#include "Launch/Boot.h"

#include "Launch/LaunchScene.h"
#include "libbase/SettingReader.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"

void Boot::Start() {
    Engine::Application::setFrameRate(60);
    MPlayMode = Assets::PlayMode::Host;
    auto settings = Qor::SettingReader::Codex();
    // Without a settings record the mode stays Host.
    if (settings && settings->isOffLine) MPlayMode = Assets::PlayMode::Offline;
    auto* launch = Engine::SceneObject::Create("Launch")->AddComponent<LaunchScene>();
    LaunchScene::LaunchSceneOpenData openData;
    openData.PlayMode = MPlayMode;
    launch->OnEnter(openData);
}
