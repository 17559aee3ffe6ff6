// Behaviour over frames on the manual clock: value tweens, animation clips, presses through the hit
// test, and per-label material copies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/DrawOrder.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layout.h"
#include "platform/ui/NodePath.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/RichLabel.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Tweens.h"
#include "tests/platform/ui/UiFixture.h"

using namespace Engine;
using namespace Engine::UI;
using ::testing::HasSubstr;

namespace {

// Instantiates a dialog layout for each test and checks how its controls behave as frames pass.
// Tweens and animation clips move only when Frames steps the runtime, so a test starts one, steps
// a known time and compares the value with the curve. Presses need no step: PointerInput runs the
// hit test and calls the listeners at once, and its result tells which control was reached or why
// none was. The aliases of the fixture only give the groups of tests their own suite names.
class Behaviour : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // The press points written as plain numbers in the tests rely on this size, whose centre
        // is {540, 960}.
        Screen::SetSize(1080, 1920);
        top = Layout::Instantiate(Layout::Load("UI/Dialog"));
        slider = NodePath::FindComponent<Slider>(top, "root/Panel/Slider");
    }
    // The step is real time, which the time scale still multiplies: Frames(3, 0.05) is 0.15 s at
    // scale 1 and 0.075 s at scale 0.5.
    void Frames(int n, double dt) {
        for (int i = 0; i < n; i++) rt.Step(dt);
    }
    // Both point into the instantiated tree, which owns the objects. A test that destroys the
    // slider must not use the pointer after that frame.
    SceneObject* top = nullptr;
    Slider* slider = nullptr;
};

using Tweening = Behaviour;

TEST_F(Tweening, SliderValueFollowsEaseOutQuadInScaledTime) {
    // The tween starts from the slider's current value, so it is set to 0 first, without calling
    // listeners.
    slider->SetValueWithoutNotify(0);
    Tweens::SliderValue(slider, 1, 0.3);
    Frames(3, 0.05);
    EXPECT_NEAR(Time::time(), 0.15, 1e-12);
    // Half the time of ease-out quadratic is three quarters of the way.
    EXPECT_NEAR(slider->value(), 0.75f, 1e-5);
    EXPECT_TRUE(Tweens::IsTweening(slider));
    Frames(3, 0.05);
    EXPECT_FLOAT_EQ(slider->value(), 1);
    EXPECT_FALSE(Tweens::IsTweening(slider)) << "over at its duration";
    // The fill is sized through its right anchor, which holds the value as a fraction of the bar.
    EXPECT_FLOAT_EQ(slider->fillRect->anchorMax.x, 1) << "the bar's fill follows";

    // Scaled time: at half speed 0.15 s of real time is 0.075 s of tween.
    slider->SetValueWithoutNotify(0);
    Time::setTimeScale(0.5);
    Tweens::SliderValue(slider, 1, 0.3);
    Frames(3, 0.05);
    // Ease-out quadratic is t * (2 - t). Here t = 0.075 / 0.3 = 0.25, which gives 0.4375.
    EXPECT_NEAR(slider->value(), 0.25f * (2 - 0.25f), 1e-5);
}

TEST_F(Tweening, ASecondTweenOnTheSameTargetReplacesTheFirst) {
    slider->SetValueWithoutNotify(0);
    bool firstCompleted = false;
    auto first = Tweens::SliderValue(slider, 1, 0.3).OnComplete([&] { firstCompleted = true; });
    Frames(3, 0.05);  // 0.75
    // The new tween begins where the first one left the slider, at 0.75, and not at the first
    // one's start or end.
    auto second = Tweens::SliderValue(slider, 0.25f, 0.3);
    // The old handle stays usable after the replacement and simply reports that its tween is over.
    EXPECT_FALSE(first.IsActive());
    EXPECT_TRUE(second.IsActive());
    EXPECT_EQ(Tweens::ActiveCount(), 1u);
    Frames(3, 0.05);
    // From 0.75 towards 0.25, three quarters of the way.
    EXPECT_NEAR(slider->value(), 0.75f - 0.5f * 0.75f, 1e-5);
    // Together with the three frames before, this is 0.35 s of a 0.3 s tween, so the value must
    // stop at the target and not run past it.
    Frames(4, 0.05);
    EXPECT_FLOAT_EQ(slider->value(), 0.25f);
    EXPECT_FALSE(firstCompleted) << "a replaced tween never completes";

    // Other targets are independent.
    float other = 0;
    Lifetime life;
    // The first argument is the key that says which tweens share a target. The address of this
    // variable differs from the slider, so neither tween replaces the other.
    Tweens::To(
        &other, life.guard(), [&] { return other; }, [&](float v) { other = v; }, 10, 0.1)
        .SetEase(Ease::Linear);
    Tweens::SliderValue(slider, 1, 0.1);
    Frames(1, 0.05);
    // Linear from 0 to 10 over 0.1 s, so one step of 0.05 s lands on 5.
    EXPECT_NEAR(other, 5, 1e-4);
    EXPECT_EQ(Tweens::ActiveCount(), 2u);
}

TEST_F(Tweening, EndsWithItsTargetAndWithAFailingSetterAlone) {
    Tweens::SliderValue(slider, 1, 0.3);
    // Destruction is deferred, so the slider still exists during the next step, and its tween has
    // to be dropped once the slider is gone.
    Object::Destroy(slider);
    Frames(1, 0.05);  // destroyed at the end of this frame
    Frames(2, 0.05);  // the tween must not touch the freed slider (the sanitizer run checks)
    EXPECT_EQ(Tweens::ActiveCount(), 0u);

    int logged = 0;
    Log::messageReceived().Add([&](const std::string&, const std::string&, LogType t) {
        if (t == LogType::Exception) logged++;
    });
    Lifetime life;
    float a = 0, b = 0;
    // This tween is added before the one for b, so b reaching its end shows that an exception in
    // one setter does not keep the other from being updated.
    Tweens::To(
        &a, life.guard(), [] { return 0.0f; }, [](float) { throw std::runtime_error("bad setter"); }, 1, 0.1);
    Tweens::To(
        &b, life.guard(), [] { return 0.0f; }, [&](float v) { b = v; }, 1, 0.1);
    // Three steps would call the throwing setter more than once if its tween lived on, so a single
    // log entry shows it ended at the first throw.
    Frames(3, 0.05);
    EXPECT_EQ(logged, 1) << "logged once, then that tween ended";
    EXPECT_FLOAT_EQ(b, 1);
    life.End();
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

using Animating = Behaviour;

TEST_F(Animating, ClipLengthPlayingStateAndPoses) {
    auto* panel = NodePath::Find(top, "root/Panel");
    auto* anim = panel->GetComponent<Animation>();
    ASSERT_NEAR(anim->GetClip("ani_page_open")->length(), 0.25f, 1e-6) << "the last key frame's time";
    ASSERT_NEAR(anim->GetClip("ani_page_close")->length(), 0.2f, 1e-6) << "the given length";
    EXPECT_FALSE(anim->IsPlaying());
    // An unknown clip name returns false and starts nothing.
    EXPECT_FALSE(anim->Play("ani_page_spin"));
    EXPECT_FALSE(anim->IsPlaying());

    // Moves the clock off zero before playing, so the clip has to count from its own start and not
    // from the game's.
    Frames(1, 0.05);
    ASSERT_TRUE(anim->Play("ani_page_open"));
    auto* rect = RectTransform::Of(panel);
    EXPECT_FLOAT_EQ(rect->localScale.x, 0.5f) << "the first pose at once";
    EXPECT_TRUE(anim->IsPlaying("ani_page_open"));
    // Now 0.1 s into a 0.25 s clip, two fifths of the way from 0.5 to 1, which is 0.7.
    Frames(2, 0.05);
    EXPECT_NEAR(rect->localScale.x, 0.7f, 1e-5);
    EXPECT_TRUE(anim->IsPlaying());
    Frames(3, 0.05);  // 0.25 s
    EXPECT_FALSE(anim->IsPlaying()) << "a clip played once ends at its length";
    EXPECT_FLOAT_EQ(rect->localScale.x, 1) << "and keeps its end pose";

    // Alpha of the node's graphic; after the last key the value holds to the clip's end.
    anim->Play("ani_page_close");
    Frames(1, 0.05);
    EXPECT_NEAR(panel->GetComponent<Image>()->color.a, 0.5f, 1e-5);
    // At 0.15 s the alpha has already reached 0, but the clip's length, not its last key, decides
    // when it stops.
    Frames(2, 0.05);
    EXPECT_FLOAT_EQ(panel->GetComponent<Image>()->color.a, 0);
    EXPECT_TRUE(anim->IsPlaying()) << "0.15 s of a 0.2 s clip";
    // The fourth frame brings the clip to 0.2 s, its full length.
    Frames(1, 0.05);
    EXPECT_FALSE(anim->IsPlaying());

    // Time scale 0 holds a clip.
    anim->Play("ani_page_open");
    // Set after Play, which has already applied the first pose. Ten steps then add no scaled time,
    // so the clip neither moves nor ends.
    Time::setTimeScale(0);
    Frames(10, 0.05);
    EXPECT_TRUE(anim->IsPlaying());
    EXPECT_FLOAT_EQ(rect->localScale.x, 0.5f);
}

using Pressing = Behaviour;

TEST_F(Pressing, PressesReachTheButtonUnderThePointAndOnlyIt) {
    int ok = 0;
    auto* btnOk = NodePath::FindComponent<Button>(top, "root/Panel/btn_root/btn_ok");
    btnOk->onClick.AddListener([&] { ok++; });
    auto r = PointerInput::PressPath(top, "root/Panel/btn_root/btn_ok");
    // The result converts to bool as whether a control took the press; the reason is printed if it
    // did not.
    EXPECT_TRUE(r) << r.reason;
    EXPECT_EQ(r.control, btnOk);
    // A press at a screen point inside the button, on its caption (not a raycast target).
    auto c = RectTransform::Of(btnOk->sceneObject())->GetScreenCorners();
    // Corners 0 and 2 are opposite each other, so half their sum is the button's centre.
    EXPECT_TRUE(PointerInput::Press((c[0] + c[2]) / 2));
    EXPECT_EQ(ok, 2);
    // On the panel's background: a raycast target without a control swallows the press.
    auto miss = PointerInput::Press({540, 960 + 150});
    EXPECT_FALSE(miss);
    EXPECT_THAT(miss.reason, HasSubstr("root/Panel"));
    EXPECT_FALSE(PointerInput::Press({5, 5})) << "nothing there";
    EXPECT_EQ(ok, 2);

    btnOk->onClick.RemoveAllListeners();
    // A button without listeners still takes the press: success means the control was reached, not
    // that a handler ran.
    EXPECT_TRUE(PointerInput::PressPath(top, "root/Panel/btn_root/btn_ok"));
    EXPECT_EQ(ok, 2);
}

TEST_F(Pressing, AMaskInFrontAndAnInactiveOrDisabledButtonRefuseThePress) {
    int ok = 0, ignore = 0;
    NodePath::FindComponent<Button>(top, "root/Panel/btn_root/btn_ok")->onClick.AddListener([&] { ok++; });
    auto* btnIgnore = NodePath::FindComponent<Button>(top, "root/Panel/btn_root/btn_ignore");
    btnIgnore->onClick.AddListener([&] { ignore++; });

    // The layout starts with this button inactive, which is reported before any hit test result.
    auto inactive = PointerInput::PressPath(top, "root/Panel/btn_root/btn_ignore");
    EXPECT_FALSE(inactive);
    EXPECT_EQ(inactive.reason, "inactive");
    // Kept for two checks: at first nothing pressable is there, and later the mask lies over the
    // same point.
    auto point = RectTransform::Of(btnIgnore->sceneObject())->ScreenCenter();
    EXPECT_FALSE(PointerInput::Press(point)) << "an inactive button is not under any point";

    auto* mask = NodePath::Find(top, "root/mask");
    mask->SetActive(true);
    auto masked = PointerInput::PressPath(top, "root/Panel/btn_root/btn_ok");
    EXPECT_FALSE(masked);
    // The reason gives the full path including the root's name, while the paths passed in are
    // relative to the root.
    EXPECT_THAT(masked.reason, HasSubstr("blocked by Dialog/root/mask"));
    EXPECT_EQ(masked.hit, mask);
    EXPECT_FALSE(PointerInput::Press(point));
    // Hidden again, since the mask would otherwise block the presses that follow.
    mask->SetActive(false);

    auto* btnOk = NodePath::FindComponent<Button>(top, "root/Panel/btn_root/btn_ok");
    btnOk->interactable = false;
    auto off = PointerInput::PressPath(top, "root/Panel/btn_root/btn_ok");
    EXPECT_FALSE(off);
    EXPECT_EQ(off.reason, "not interactable");
    // Once active, this button takes presses although its neighbour is switched off; being
    // interactable is decided per button.
    btnIgnore->sceneObject()->SetActive(true);
    EXPECT_TRUE(PointerInput::PressPath(top, "root/Panel/btn_root/btn_ignore"));
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(ignore, 1);
    // A path that leads to no node gives a failed result and does not throw.
    EXPECT_FALSE(PointerInput::PressPath(top, "root/Panel/btn_root/btn_cancel"));

    // Another control drawn over it takes the press at its centre.
    btnOk->interactable = true;
    // Moves the other button over the centre of this one. It is drawn later, so the hit test meets
    // it first.
    RectTransform::Of(btnIgnore->sceneObject())->anchoredPosition = {-120, 0};
    auto covered = PointerInput::PressPath(top, "root/Panel/btn_root/btn_ok");
    EXPECT_FALSE(covered);
    // A control in front is reported as "covered by", while a node without a control, such as the
    // mask, is reported as "blocked by".
    EXPECT_THAT(covered.reason, HasSubstr("covered by Dialog/root/Panel/btn_root/btn_ignore"));
    EXPECT_EQ(ok, 0);
}

TEST_F(Pressing, ASliderPressSetsTheValueWhereItLandsAndDrawOrderListsItsFill) {
    auto* node = slider->sceneObject();
    auto c = RectTransform::Of(node)->GetScreenCorners();
    // A value outside the slider's range, so the check below fails if the listener is never
    // called.
    float heard = -1;
    slider->onValueChanged.AddListener([&](float v) { heard = v; });
    // Corner 0 is the bottom left, 1 the top left and 3 the bottom right. The point is three
    // quarters along the bottom edge and half the height up, so the expected value is 0.75.
    Vector2 at = c[0] + (c[3] - c[0]) * 0.75f + (c[1] - c[0]) * 0.5f;
    EXPECT_TRUE(PointerInput::Press(at));
    EXPECT_NEAR(slider->value(), 0.75f, 1e-4);
    EXPECT_NEAR(heard, 0.75f, 1e-4);

    std::vector<std::string> drawn;
    for (auto& item : DrawOrder::Collect()) drawn.push_back(NodePath::Of(item.node, top));
    // The order runs from back to front: a parent comes before its children, so a caption lies
    // over its button. The inactive mask and second button are not listed.
    EXPECT_EQ(drawn, (std::vector<std::string>{
                         "root/Panel", "root/Panel/Title", "root/Panel/Text", "root/Panel/btn_root/btn_ok",
                         "root/Panel/btn_root/btn_ok/text", "root/Panel/Slider", "root/Panel/Slider/Fill"}));
    auto fill = NodePath::Find(top, "root/Panel/Slider/Fill");
    auto f = RectTransform::Of(fill)->GetScreenCorners();
    EXPECT_NEAR(f[2].x - f[0].x, (c[2].x - c[0].x) * 0.75f, 1e-2) << "the fill covers three quarters";
}

TEST(SliderRange, ValueStaysInItsRange) {
    // There is no fixture here, so the test clears the shared runtime itself, before and after.
    Runtime::Get().Reset();
    auto* s = SceneObject::Create("S")->AddComponent<Slider>();
    struct Case {
        float min, max, set, want;
    };
    // The same slider goes through all cases. Passing from 0..1 to 10..20 sets the minimum first,
    // so for a moment it lies above the maximum and the setters must cope with that.
    for (auto c : {Case{0, 1, 2, 1}, Case{0, 1, -1, 0}, Case{10, 20, 15, 15}, Case{10, 20, 0, 10}}) {
        s->setMinValue(c.min);
        s->setMaxValue(c.max);
        s->setValue(c.set);
        EXPECT_EQ(s->value(), c.want) << c.min << ".." << c.max << " set " << c.set;
    }
    // The last case left the range at 10..20, so 15 is accepted as it is and only the new maximum
    // pulls it down.
    s->setValue(15);
    s->setMaxValue(12);
    EXPECT_EQ(s->value(), 12) << "narrowing the range clamps the value";
    s->setWholeNumbers(true);
    // Whole numbers are rounded, not cut: 10.6 becomes 11, which is still within 10..12.
    s->setValue(10.6f);
    EXPECT_EQ(s->value(), 11);
    Runtime::Get().Reset();
}

using Materials = Behaviour;

TEST_F(Materials, WritingOneLabelsMaterialCopiesItAndLeavesTheSharedOneUntouched) {
    auto* title = NodePath::FindComponent<RichLabel>(top, "root/Panel/Title");
    // A second instance of the same layout shows whether a change to one label leaks into another
    // that uses the same resource.
    auto second = Layout::Instantiate(Layout::Load("UI/Dialog"));
    auto* other = NodePath::FindComponent<RichLabel>(second, "root/Panel/Title");
    auto shared = title->sharedMaterial();
    ASSERT_EQ(shared, other->sharedMaterial()) << "one shared material per resource";
    // Reading sharedMaterial makes no copy.
    EXPECT_FALSE(title->hasOwnMaterial());

    // Calling material() is what makes the label's own copy, even if nothing is written to it.
    // Code that only reads should use renderMaterial() or sharedMaterial() to keep the sharing.
    auto own = title->material();
    EXPECT_NE(own, shared);
    EXPECT_EQ(title->material(), own) << "the copy is made once";
    own->SetColor("_OutlineColor", Color::red());
    own->EnableKeyword("OUTLINE_ON");
    own->SetColor("_UnderlayColor", Color::black());
    own->EnableKeyword("UNDERLAY_ON");

    // Drawing uses the label's own material once it has one, and the shared one until then, as the
    // other label does below.
    EXPECT_EQ(title->renderMaterial(), own);
    EXPECT_EQ(title->renderMaterial()->GetColor("_OutlineColor").r, 1);
    EXPECT_EQ(shared->GetColor("_OutlineColor").r, 0);
    EXPECT_FALSE(shared->IsKeywordEnabled("OUTLINE_ON"));
    EXPECT_FALSE(shared->HasColor("_UnderlayColor"));
    EXPECT_EQ(other->renderMaterial(), shared);
    EXPECT_EQ(own->GetFloat("_OutlineWidth"), 0.2f) << "the copy starts as the shared one";

    // A copy of a copy, made the label's material, is separate again.
    auto next = title->renderMaterial()->Clone();
    // The keyword is turned off on the clone only; the material it was cloned from must keep it
    // on.
    next->DisableKeyword("UNDERLAY_ON");
    title->setMaterial(next);
    EXPECT_FALSE(title->renderMaterial()->IsKeywordEnabled("UNDERLAY_ON"));
    EXPECT_TRUE(own->IsKeywordEnabled("UNDERLAY_ON"));

    // A label made without a layout falls back to the one default material, which every such label
    // would share.
    auto* plain = SceneObject::Create("L")->AddComponent<RichLabel>();
    EXPECT_EQ(plain->sharedMaterial(), Material::Default());
    plain->material()->SetColor("_FaceColor", Color::red());
    EXPECT_EQ(Material::Default()->GetColor("_FaceColor").r, 1);
    // Green is the telling channel: red has r = 1 as the default does, but g = 0, so a write that
    // reached the default would show here.
    EXPECT_EQ(Material::Default()->GetColor("_FaceColor").g, 1);
}

}  // namespace
