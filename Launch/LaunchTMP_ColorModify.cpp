/*
 * Recolours a rich label's outline and underlay through material copies of its own, set up from
 * layout properties or setters. Start only schedules the work; a frame later Modify looks up the
 * label and runs the enabled steps, outline first. The steps chain: the underlay step clones
 * whatever material the label renders with by then, so it builds on the outline step's result.
 */
#include "Launch/LaunchTMP_ColorModify.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/ComponentKinds.h"
#include "platform/ui/Material.h"

namespace ArtUtils {

namespace {
// Known to layouts as soon as the library is loaded, so a game's own layouts may use it too.
const bool kLayoutKindRegistered = (LaunchTMP_ColorModify::RegisterLayoutKind(), true);
}  // namespace

void LaunchTMP_ColorModify::Start() {
    StartRoutine(ModifyNextFrame());
}

// Flags and colours are read after the wait, so setters called between Start and the next frame
// still take effect.
Engine::Routine LaunchTMP_ColorModify::ModifyNextFrame() {
    co_await Engine::NextFrame{};
    Modify();
}

void LaunchTMP_ColorModify::Modify() {
    // The lookup repeats while no label is held, so one added later is picked up by the next call.
    if (!_tmpText) _tmpText = sceneObject()->GetComponent<Engine::UI::RichLabel>();
    auto* label = _tmpText.get();
    if (!label) {
        if ((_changeOutlineColor || _changeOverLayColor) && !warnedNoLabel_)
            Engine::Log::Warning("LaunchTMP_ColorModify: no rich label on " + sceneObject()->name());
        warnedNoLabel_ = true;
        return;
    }
    if (_changeOutlineColor) OutlineStep(*label);
    if (_changeOverLayColor) UnderlayStep(*label);
}

void LaunchTMP_ColorModify::OutlineStep(Engine::UI::RichLabel& label) {
    // Cloned before writing, because other labels may render with the same material.
    auto copy = label.renderMaterial()->Clone();
    copy->SetColor("_OutlineColor", _outlineColor);
    if (!copy->IsKeywordEnabled("OUTLINE_ON")) copy->EnableKeyword("OUTLINE_ON");
    label.setMaterial(std::move(copy));
}

void LaunchTMP_ColorModify::UnderlayStep(Engine::UI::RichLabel& label) {
    auto copy = label.renderMaterial()->Clone();
    if (!copy->IsKeywordEnabled("UNDERLAY_ON")) copy->EnableKeyword("UNDERLAY_ON");
    copy->SetColor("_UnderlayColor", _overlayColor);
    label.setMaterial(std::move(copy));
}

void LaunchTMP_ColorModify::RegisterLayoutKind() {
    if (Engine::UI::ComponentKinds::Has("LaunchTMP_ColorModify")) return;
    Engine::UI::ComponentKinds::Register(
        "LaunchTMP_ColorModify",
        [](Engine::SceneObject& node, Engine::UI::LayoutProperties& p, Engine::UI::LayoutBuild&) {
            // Each property falls back to the member's default, so a layout that names none gets
            // both flags off and Modify leaves the label alone.
            auto* m = node.AddComponent<LaunchTMP_ColorModify>();
            m->_changeOutlineColor = p.Bool("_changeOutlineColor", m->_changeOutlineColor);
            m->_outlineColor = p.ColorValue("_outlineColor", m->_outlineColor);
            m->_changeOverLayColor = p.Bool("_changeOverLayColor", m->_changeOverLayColor);
            m->_overlayColor = p.ColorValue("_overlayColor", m->_overlayColor);
        });
}

}  // namespace ArtUtils
