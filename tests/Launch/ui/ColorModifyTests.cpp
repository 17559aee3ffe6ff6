/*
 * Checks that a label is recoloured through a material copy of its own, while the material shared
 * with other labels stays as it was. The fixture puts a label and the colour component on one
 * scene object, and the tests set switches and colours, then either call Modify directly or step
 * frames until the component applies itself. They compare the label's render material with the
 * shared one. The last tests reach the same component through layouts instead of building it by
 * hand.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Launch/LaunchTMP_ColorModify.h"
#include "Launch/UILoadingAsset.h"
#include "UiFixture.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Layout.h"
#include "platform/ui/LayoutError.h"
#include "platform/ui/Material.h"
#include "platform/ui/NodePath.h"
#include "platform/ui/RichLabel.h"

using ArtUtils::LaunchTMP_ColorModify;
using Engine::Color;
using Engine::UI::Material;
using Engine::UI::RichLabel;

namespace {

// Exact float comparison is enough here, because the colours are handed through and not
// calculated.
bool Same(Color a, Color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

class ColorModifyTest : public LaunchUiTest {
  protected:
    void SetUp() override {
        LaunchUiTest::SetUp();
        auto* obj = Engine::SceneObject::Create("Title");
        label = obj->AddComponent<RichLabel>();
        // The shared material already has an outline, so a test can tell whether the copy inherits
        // settings that the component was not asked to change.
        shared = Material::FromJson(
            "Outlined", {{"colors", {{"_OutlineColor", {0.2, 0.3, 0.4, 1}}}}, {"keywords", {"OUTLINE_ON"}}});
        label->setSharedMaterial(shared);
        modify = obj->AddComponent<LaunchTMP_ColorModify>();
    }
    RichLabel* label = nullptr;
    std::shared_ptr<Material> shared;
    LaunchTMP_ColorModify* modify = nullptr;
};

TEST_F(ColorModifyTest, NothingEnabledChangesNothing) {
    modify->Modify();
    // Time passes as well, so the component's automatic run is covered along with the direct call.
    Advance(0.1);
    EXPECT_FALSE(label->hasOwnMaterial());
    EXPECT_EQ(label->renderMaterial(), shared);
}

TEST_F(ColorModifyTest, UnderlayAloneKeepsTheOutlineOnTheLabelsOwnCopy) {
    modify->SetChangeOverLayColor(true);
    modify->SetOverlayColor(Color::black());
    Advance(1.0 / 60);  // starts this frame, applies itself in the next
    // Setting a switch or a colour does nothing by itself; after the first frame the label still
    // uses the shared material.
    EXPECT_FALSE(label->hasOwnMaterial());
    Advance(1.0 / 60);
    ASSERT_TRUE(label->hasOwnMaterial());
    auto own = label->renderMaterial();
    EXPECT_NE(own, shared);
    EXPECT_TRUE(own->IsKeywordEnabled("UNDERLAY_ON"));
    EXPECT_TRUE(Same(own->GetColor("_UnderlayColor"), Color::black()));
    // Only the underlay was switched on, so the outline must come over from the shared material
    // with its keyword and colour.
    EXPECT_TRUE(own->IsKeywordEnabled("OUTLINE_ON"));
    EXPECT_TRUE(Same(own->GetColor("_OutlineColor"), Color{0.2f, 0.3f, 0.4f, 1}));
    // The font's shared material is untouched.
    EXPECT_FALSE(shared->IsKeywordEnabled("UNDERLAY_ON"));
    EXPECT_FALSE(shared->HasColor("_UnderlayColor"));
}

TEST_F(ColorModifyTest, BothStepsAndAReRunMakeANewCopyWithTheNewColour) {
    // Starts from a material without keywords, so both keywords found below must come from the
    // component.
    label->setSharedMaterial(Material::Default());
    modify->SetChangeOutlineColor(true);
    modify->SetOutlineColor(Color::red());
    modify->SetChangeOverLayColor(true);
    modify->SetOverlayColor(Color{0, 0, 0, 0.5f});
    modify->Modify();
    auto first = label->renderMaterial();
    EXPECT_TRUE(first->IsKeywordEnabled("OUTLINE_ON"));
    EXPECT_TRUE(first->IsKeywordEnabled("UNDERLAY_ON"));
    EXPECT_TRUE(Same(first->GetColor("_OutlineColor"), Color::red()));
    EXPECT_TRUE(Same(first->GetColor("_UnderlayColor"), Color{0, 0, 0, 0.5f}));
    // The default material is shared too, so a keyword left on it would leak into other labels.
    EXPECT_TRUE(Material::Default()->keywords().empty());

    modify->SetOutlineColor(Color::blue());
    EXPECT_TRUE(Same(label->renderMaterial()->GetColor("_OutlineColor"), Color::red()));  // until Modify
    modify->Modify();
    auto second = label->renderMaterial();
    // A second run builds a fresh copy instead of recolouring the old one. The test still holds
    // the first, which therefore has to stay red.
    EXPECT_NE(second, first);
    EXPECT_TRUE(Same(second->GetColor("_OutlineColor"), Color::blue()));
    EXPECT_TRUE(Same(first->GetColor("_OutlineColor"), Color::red()));
}

TEST_F(ColorModifyTest, ALabelWithoutRichTextOnlyWarns) {
    auto* plain = Engine::SceneObject::Create("Plain")->AddComponent<LaunchTMP_ColorModify>();
    plain->SetChangeOutlineColor(true);
    plain->Modify();
    // The second call must stay silent, so repeated runs do not flood the log.
    plain->Modify();
    int warnings = 0;
    // The comparison yields 0 or 1, so the sum counts the log lines that begin with this prefix.
    for (auto& l : logs) warnings += l.rfind("Warning: LaunchTMP_ColorModify", 0) == 0;
    EXPECT_EQ(warnings, 1);
}

TEST_F(ColorModifyTest, TheLoadingPageTitleGetsItsColoursFromTheLayout) {
    auto* page = UILoadingAsset::OpenPage("UI/UI_LoadingAsset1");
    auto* title =
        Engine::UI::NodePath::FindComponent<RichLabel>(page->sceneObject(), "root/LoadingPanel/logo/title");
    ASSERT_TRUE(title);
    auto* m = title->sceneObject()->GetComponent<LaunchTMP_ColorModify>();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->ChangeOutlineColor() && m->ChangeOverLayColor());
    // One frame starts the component and the next applies the colours; three leave one to spare.
    Advance(3.0 / 60);
    ASSERT_TRUE(title->hasOwnMaterial());
    EXPECT_TRUE(title->renderMaterial()->IsKeywordEnabled("OUTLINE_ON"));
    EXPECT_TRUE(title->renderMaterial()->IsKeywordEnabled("UNDERLAY_ON"));
    EXPECT_NEAR(title->renderMaterial()->GetColor("_UnderlayColor").a, 0.45f, 1e-6);
    EXPECT_FALSE(title->sharedMaterial()->IsKeywordEnabled("OUTLINE_ON"));
    // Settings other than the colours, such as the outline width, are carried over unchanged.
    EXPECT_EQ(title->renderMaterial()->GetFloat("_OutlineWidth"),
              title->sharedMaterial()->GetFloat("_OutlineWidth"));
}

}  // namespace

namespace {

TEST_F(ColorModifyTest, AnyLayoutMayUseTheKindFromTheStart) {
    // The setting names in the JSON have a leading underscore. The underlay switch is left out and
    // must count as off, so only the outline appears.
    auto layout = Engine::UI::Layout::Parse(
        "Inline", nlohmann::json::parse(R"({"version": 1, "node": {"name": "Badge", "components": [
            {"kind": "RichLabel", "text": "New!"},
            {"kind": "LaunchTMP_ColorModify", "_changeOutlineColor": true, "_outlineColor": "#FF0000"}]}})"));
    auto* top = layout->Instantiate();
    Advance(2.0 / 60);
    auto* badge = top->GetComponent<RichLabel>();
    ASSERT_TRUE(badge->hasOwnMaterial());
    EXPECT_TRUE(Same(badge->renderMaterial()->GetColor("_OutlineColor"), Color::red()));
    EXPECT_FALSE(badge->renderMaterial()->IsKeywordEnabled("UNDERLAY_ON"));
    // A misspelt setting is refused, as for the interface's own kinds.
    auto bad = Engine::UI::Layout::Parse(
        "Misspelt", nlohmann::json::parse(R"({"version": 1, "node": {"name": "Badge", "components": [
            {"kind": "RichLabel"}, {"kind": "LaunchTMP_ColorModify", "_outlineColour": "#FF0000"}]}})"));
    // Parse accepts the unknown setting; the error comes when the layout is instantiated and the
    // component reads its settings.
    EXPECT_THROW(bad->Instantiate(), Engine::UI::LayoutError);
}

}  // namespace
