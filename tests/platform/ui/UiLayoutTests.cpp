// Layouts from the built-in resources: the tree, its paths, inactive nodes, settings, refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/engine/SceneObject.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ComponentKinds.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layout.h"
#include "platform/ui/LayoutError.h"
#include "platform/ui/NodePath.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichLabel.h"
#include "platform/ui/Slider.h"
#include "tests/platform/ui/UiFixture.h"

using namespace Engine;
using namespace Engine::UI;
using ::testing::HasSubstr;

namespace {

using LayoutLoader = UiTest;

// The expected values below mirror the Dialog layout in the test resources, so a change to that
// resource has to be matched here.
TEST_F(LayoutLoader, BuildsTheTreeWithPathsComponentsAndSettings) {
    auto layout = Layout::Load("UI/Dialog");
    // ASSERT guards each pointer that is dereferenced later, so an absent node fails the test
    // instead of crashing the run.
    ASSERT_TRUE(layout);
    SceneObject* top = Layout::Instantiate(layout);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->name(), "Dialog");
    EXPECT_EQ(top->parent(), nullptr);

    struct Case {
        const char* path;
        bool activeSelf;
    };
    // The flag compared is the node's own, not the one combined with its ancestors. Both inactive
    // nodes must still be built and be reachable by path.
    for (auto c : {Case{"root", true}, Case{"root/Panel", true}, Case{"root/Panel/Title", true},
                   Case{"root/Panel/btn_root/btn_ok", true}, Case{"root/Panel/btn_root/btn_ok/text", true},
                   Case{"root/Panel/btn_root/btn_ignore", false}, Case{"root/mask", false}}) {
        SceneObject* node = NodePath::Find(top, c.path);
        ASSERT_TRUE(node) << c.path;
        EXPECT_EQ(node->activeSelf(), c.activeSelf) << c.path;
        EXPECT_TRUE(RectTransform::Of(node)) << c.path << " has a rectangle";
        // Of with a second argument undoes Find: the path stops below that node and leaves its
        // name out, so it starts with "root" and not "Dialog".
        EXPECT_EQ(NodePath::Of(node, top), c.path);
    }
    EXPECT_FALSE(NodePath::Find(top, "root/Panel/btn_root/btn_cancel"));
    EXPECT_FALSE(NodePath::Find(top, "Panel")) << "paths are relative to the node, not searched";
    // Paths can be taken in steps: finding "root/Panel" and then the rest from there arrives at
    // the same node as the full path.
    EXPECT_EQ(NodePath::Find(NodePath::Find(top, "root/Panel"), "btn_root/btn_ok"),
              NodePath::Find(top, "root/Panel/btn_root/btn_ok"));

    auto* panelRect = RectTransform::Of(NodePath::Find(top, "root/Panel"));
    EXPECT_EQ(panelRect->sizeDelta, (Vector2{600, 400}));
    auto* ok = NodePath::Find(top, "root/Panel/btn_root/btn_ok");
    EXPECT_EQ(RectTransform::Of(ok)->anchoredPosition, (Vector2{-120, 0}));
    EXPECT_TRUE(ok->GetComponent<Button>());
    auto* okText = NodePath::FindComponent<TextLabel>(top, "root/Panel/btn_root/btn_ok/text");
    ASSERT_TRUE(okText);
    EXPECT_EQ(okText->text, "OK");
    EXPECT_FALSE(okText->raycastTarget);

    auto* title = NodePath::FindComponent<RichLabel>(top, "root/Panel/Title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->alignment, TextAlignment::MiddleCenter);
    EXPECT_EQ(title->fontSize, 40);
    EXPECT_EQ(title->sharedMaterial()->name(), "Fonts/Outlined");
    EXPECT_EQ(title->sharedMaterial()->GetColor("_OutlineColor").a, 1);

    auto* panelImage = NodePath::FindComponent<Image>(top, "root/Panel");
    // Colours are written in hexadecimal and held as fractions of 255, so 0x20 is 32 / 255, about
    // 0.125, and 0xE0 is 224 / 255, about 0.878. The tolerance covers single against double
    // precision.
    EXPECT_NEAR(panelImage->color.r, 0x20 / 255.0, 1e-6);
    EXPECT_NEAR(panelImage->color.a, 0xE0 / 255.0, 1e-6);
    EXPECT_FALSE(panelImage->sprite.has_value());

    auto* slider = NodePath::FindComponent<Slider>(top, "root/Panel/Slider");
    ASSERT_TRUE(slider);
    EXPECT_FLOAT_EQ(slider->value(), 0.25f);
    ASSERT_TRUE(slider->fillRect);
    // The layout names the fill by path, and the slider must end up pointing at the rectangle
    // built in this very tree.
    EXPECT_EQ(slider->fillRect.get(), RectTransform::Of(NodePath::Find(top, "root/Panel/Slider/Fill")));
    EXPECT_FLOAT_EQ(slider->fillRect->anchorMax.x, 0.25f) << "the fill follows the value from the start";

    auto* anim = NodePath::FindComponent<Animation>(top, "root/Panel");
    ASSERT_TRUE(anim);
    EXPECT_TRUE(anim->GetClip("ani_page_open"));
    EXPECT_TRUE(anim->GetClip("ani_page_close"));
    EXPECT_EQ(top->GetComponent<Canvas>()->sortingOrder, 10);
}

TEST_F(LayoutLoader, InactiveNodesStayInactiveAndTheirComponentsDoNotRun) {
    SceneObject* top = Layout::Instantiate(Layout::Load("UI/Dialog"));
    auto* ignore = NodePath::Find(top, "root/Panel/btn_root/btn_ignore");
    // A frame runs first, so that components have had their chance to start before the inactive
    // ones are checked.
    rt.Step(0.02);
    EXPECT_FALSE(ignore->activeInHierarchy());
    EXPECT_FALSE(ignore->GetComponent<Button>()->IsInteractable());
    EXPECT_EQ(SceneObject::Find("btn_ignore"), nullptr) << "inactive nodes are found by path only";
    // The active sibling is the control: the search by name does work in this tree, so the null
    // for btn_ignore comes from its being inactive.
    EXPECT_EQ(SceneObject::Find("btn_ok"), NodePath::Find(top, "root/Panel/btn_root/btn_ok"));
}

TEST_F(LayoutLoader, EachInstantiationIsItsOwnTree) {
    auto layout = Layout::Load("UI/Dialog");
    SceneObject* parent = SceneObject::Create("Host");
    // One loaded layout can be instantiated repeatedly, here under a given parent. Siblings may
    // share a name, since both trees are called "Dialog".
    SceneObject* a = layout->Instantiate(parent);
    SceneObject* b = layout->Instantiate(parent);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->parent(), parent);
    NodePath::FindComponent<Label>(a, "root/Panel/Text")->text = "changed";
    // Writing to the first tree must leave the second with the layout's own text, so component
    // settings are not shared between instances.
    EXPECT_EQ(NodePath::FindComponent<Label>(b, "root/Panel/Text")->text, "A new version is out.");
    // Without a node to stop at, the path runs from the top of the scene and includes the host and
    // the layout's top node.
    EXPECT_EQ(NodePath::Of(NodePath::Find(b, "root/mask")), "Host/Dialog/root/mask");
}

TEST_F(LayoutLoader, MissingResourceReadsAsAbsentAndCannotBeInstantiated) {
    auto layout = Layout::Load("UI/NoSuchLayout");
    EXPECT_EQ(layout, nullptr);
    // A null layout is an accepted argument that raises LayoutError, which is why callers can
    // chain Load and Instantiate without a check in between.
    EXPECT_THROW(Layout::Instantiate(layout), LayoutError);
}

TEST_F(LayoutLoader, RefusalsNameTheLayoutAndWhereItWentWrong) {
    struct Case {
        const char* layout;
        std::vector<std::string> says;
    };
    // Each fragment is looked for separately, so the messages may change their wording and order
    // as long as they name the layout, the node path from the top node's name, and the offending
    // word.
    for (const auto& c :
         {Case{"UI/UnknownKind", {"UI/UnknownKind", "Top/Glow", "unknown component kind \"Sparkle\""}},
          Case{"UI/MisspeltSetting", {"UI/MisspeltSetting", "Top/Caption", "Label", "\"txet\""}}}) {
        try {
            Layout::Instantiate(Layout::Load(c.layout));
            // Reached only if nothing was thrown. It records a failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << c.layout << " was accepted";
        } catch (const LayoutError& e) {
            for (auto& s : c.says) EXPECT_THAT(e.what(), HasSubstr(s)) << c.layout;
        }
    }
}

TEST_F(LayoutLoader, MalformedTreesAreRefusedBeforeAnythingIsBuilt) {
    struct Case {
        const char* what;
        const char* json;
        const char* says;
    };
    // These are all well-formed JSON with the wrong shape, so the refusal has to come from
    // Layout::Parse. Checks are strict: version 2 is refused, and an "active" of 1 is not taken
    // for true.
    const Case cases[] = {
        {"no version", R"({"node": {"name": "A"}})", "\"version\""},
        {"a future version", R"({"version": 2, "node": {"name": "A"}})", "\"version\""},
        {"a nameless child", R"({"version": 1, "node": {"name": "A", "children": [{}]}})", "\"name\""},
        {"a name with a slash", R"({"version": 1, "node": {"name": "A/B"}})", "\"name\""},
        {"an unknown node entry", R"({"version": 1, "node": {"name": "A", "visible": true}})", "\"visible\""},
        {"a component without kind", R"({"version": 1, "node": {"name": "A", "components": [{}]}})",
         "\"kind\""},
        {"an active flag of the wrong kind", R"({"version": 1, "node": {"name": "A", "active": 1}})",
         "\"active\""},
    };
    for (auto& c : cases) {
        // Counted anew for each case, so objects left behind by one case are not blamed on the
        // next.
        std::size_t before = rt.AllObjects().size();
        try {
            Layout::Parse("UI/Bad", Json::parse(c.json));
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const LayoutError& e) {
            EXPECT_THAT(e.what(), HasSubstr("UI/Bad")) << c.what;
            EXPECT_THAT(e.what(), HasSubstr(c.says)) << c.what;
        }
        EXPECT_EQ(rt.AllObjects().size(), before) << c.what;
    }
}

TEST_F(LayoutLoader, BadSettingsAreRefusedAndThePartlyBuiltTreeGoes) {
    struct Case {
        const char* what;
        const char* component;
        const char* says;
    };
    // Faults that only building a component brings out. For example, 1e39 is an ordinary double
    // but exceeds the largest float, about 3.4e38, and "#12345" has five digits, which fits no
    // colour form.
    const Case cases[] = {
        {"a colour of three strings", R"({"kind": "Image", "color": ["a", "b", "c"]})", "number"},
        {"a bad hex colour", R"({"kind": "Image", "color": "#12345"})", "colour"},
        {"an unknown alignment", R"({"kind": "Label", "alignment": "Centre"})", "Centre"},
        {"a size beyond single precision", R"({"kind": "Label", "fontSize": 1e39})", "single precision"},
        {"a fill outside the layout", R"({"kind": "Slider", "fill": "Nowhere"})", "Nowhere"},
        {"a missing material", R"({"kind": "RichLabel", "material": "Fonts/None"})", "Fonts/None"},
        {"a default clip that does not exist", R"({"kind": "Animation", "clip": "spin"})", "spin"},
        {"key frames out of order",
         R"({"kind": "Animation", "clips": [{"name": "a", "curves": [{"property": "alpha",
             "keys": [{"time": 1, "value": 0}, {"time": 0.5, "value": 1}]}]}]})",
         "time order"},
    };
    for (auto& c : cases) {
        // The component goes on a child, so at least the top node precedes it in the tree and a
        // failure has something to clean up.
        auto json = Json::parse(
            R"({"version": 1, "node": {"name": "Top", "children": [{"name": "Part", "components": [)" +
            std::string(c.component) + "]}]}}");
        // Parse stays outside the try on purpose: it must accept these layouts, and an exception
        // from it would fail the test. Settings are judged only when the tree is instantiated.
        auto layout = Layout::Parse("UI/Settings", json);
        try {
            layout->Instantiate();
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const LayoutError& e) {
            EXPECT_THAT(e.what(), HasSubstr("UI/Settings")) << c.what;
            EXPECT_THAT(e.what(), HasSubstr(c.says)) << c.what;
        }
    }
    // The check follows a frame step, by which time the destruction of the partial trees must be
    // complete. The scene started empty, so a single leftover from any case shows up here.
    rt.Step(0.02);
    EXPECT_TRUE(rt.AllObjects().empty()) << "every partly built tree was destroyed";
}

struct Glow : Component {
    // The initial 0 differs from the builder's fallback of 1 and from the 3 in the layout, so
    // reading 3 proves that the setting itself arrived.
    float strength = 0;
};

TEST_F(LayoutLoader, HigherLayersRegisterTheirOwnKinds) {
    // The builder adds the component to the node itself and reads its settings through the
    // properties object; the second argument of Float is the value used when the entry is absent.
    ComponentKinds::Register("Glow", [](SceneObject& node, LayoutProperties& p, LayoutBuild&) {
        node.AddComponent<Glow>()->strength = p.Float("strength", 1);
    });
    auto layout = Layout::Parse("UI/Glowing", Json::parse(R"({"version": 1, "node": {"name": "Top",
        "components": [{"kind": "Glow", "strength": 3}]}})"));
    EXPECT_EQ(layout->Instantiate()->GetComponent<Glow>()->strength, 3);

    // Registering a kind again replaces its builder. The layout parsed earlier is reused below and
    // meets the new one, so kinds are looked up at instantiation and not fixed by Parse.
    ComponentKinds::Register("Glow", [](SceneObject&, LayoutProperties&, LayoutBuild&) {
        throw std::invalid_argument("no glow today");
    });
    try {
        // A builder may throw an ordinary standard exception. It must reach the caller as a
        // LayoutError that adds the layout's name and puts the kind before the original message.
        layout->Instantiate();
        ADD_FAILURE() << "a throwing builder was accepted";
    } catch (const LayoutError& e) {
        EXPECT_THAT(e.what(), HasSubstr("UI/Glowing"));
        EXPECT_THAT(e.what(), HasSubstr("Glow: no glow today"));
    }
}

}  // namespace
