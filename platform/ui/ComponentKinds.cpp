/*
 * Turns the component entries of a layout into live components. A process-wide map holds one
 * builder per kind, filled with the built-in ones on first use and open to additions through
 * Register. A built-in builder adds its component to the node, then reads the settings, with the
 * component's present value or the first choice as the usual default. Bad values throw
 * RecordError. Settings that point at another node are put off with build.Defer until the whole
 * tree exists.
 */
#include "platform/ui/ComponentKinds.h"

#include <map>
#include <memory>

#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutBuild.h"
#include "platform/ui/LayoutError.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichLabel.h"
#include "platform/ui/Slider.h"
#include "platform/ui/UIJson.h"

namespace Engine::UI {
namespace {

using Builder = ComponentKinds::Builder;

void ReadGraphic(Graphic& g, LayoutProperties& p) {
    g.color = p.ColorValue("color", g.color);
    g.raycastTarget = p.Bool("raycastTarget", g.raycastTarget);
}

void ReadText(TextLabel& t, LayoutProperties& p) {
    ReadGraphic(t, p);
    t.text = p.String("text", t.text);
    t.fontSize = p.Float("fontSize", t.fontSize);
    // The result of Choice is cast straight to TextAlignment, so the order of this list has to
    // match the order of the enum.
    static const std::vector<std::string> alignments{"UpperLeft",  "UpperCenter",  "UpperRight",
                                                     "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                     "LowerLeft",  "LowerCenter",  "LowerRight"};
    t.alignment =
        static_cast<TextAlignment>(p.Choice("alignment", alignments, static_cast<int>(t.alignment)));
    t.wrapping = p.Bool("wrapping", t.wrapping);
}

AnimatedProperty ReadProperty(const std::string& s) {
    if (s == "anchoredPosition") return AnimatedProperty::AnchoredPosition;
    if (s == "scale") return AnimatedProperty::Scale;
    if (s == "alpha") return AnimatedProperty::Alpha;
    throw RecordError("animated property \"" + s + "\" is not one of anchoredPosition, scale, alpha");
}

// The form of a key's value depends on the property, but it lands in one Vector3 either way: a
// position is read as a pair, alpha fills x alone, and a scale fills all three.
Keyframe ReadKey(AnimatedProperty prop, const Json& j) {
    LayoutProperties p(j);
    Keyframe k;
    k.time = p.Float("time", 0);
    const Json* v = p.Raw("value");
    if (!v) throw RecordError("a key frame needs a \"value\"");
    switch (prop) {
        case AnimatedProperty::AnchoredPosition:
            k.value = Vector3(UIJson::ReadVector2(*v));
            break;
        case AnimatedProperty::Scale:
            // A scale may be one number for all axes, a pair or a triple: 2 becomes (2, 2, 2) and
            // [2, 3] becomes (2, 3, 1). A pair sets z to 1 so that nothing is flattened along that
            // axis.
            if (v->is_number()) {
                float f = UIJson::ReadFloat(*v);
                k.value = {f, f, f};
            } else if (v->is_array() && v->size() == 2) {
                k.value = Vector3(UIJson::ReadVector2(*v));
                k.value.z = 1;
            } else {
                k.value = UIJson::ReadVector3(*v);
            }
            break;
        case AnimatedProperty::Alpha:
            k.value = {UIJson::ReadFloat(*v), 0, 0};
            break;
    }
    // Has to come after all the reads, since it reports entries that none of them asked for; this
    // is how a misspelt entry gets noticed.
    if (auto unread = p.Unread(); !unread.empty())
        throw RecordError("unknown key frame entry \"" + unread.front() + "\"");
    return k;
}

AnimationClip ReadClip(const Json& j) {
    if (!j.is_object()) throw RecordError("a clip is an object");
    LayoutProperties p(j);
    AnimationClip c;
    c.name = p.String("name", "");
    if (c.name.empty()) throw RecordError("every clip needs a \"name\"");
    // Without a "length", setLength is not called at all, so a clip that gives none is kept apart
    // from one that gives 0.
    if (p.Has("length")) {
        float len = p.Float("length", 0);
        if (len < 0) throw RecordError("a clip's length is not negative");
        c.setLength(len);
    }
    c.wrapMode = static_cast<WrapMode>(p.Choice("wrapMode", {"Once", "Loop", "ClampForever"}, 0));
    if (const Json* curves = p.Raw("curves")) {
        if (!curves->is_array()) throw RecordError("\"curves\" is a list");
        for (auto& cj : *curves) {
            if (!cj.is_object()) throw RecordError("a curve is an object");
            LayoutProperties cp(cj);
            AnimationCurve curve;
            curve.path = cp.String("path", "");
            // A curve without a property fails here as well, because ReadProperty accepts just its
            // three names.
            curve.property = ReadProperty(cp.String("property", ""));
            const Json* keys = cp.Raw("keys");
            if (!keys || !keys->is_array() || keys->empty())
                throw RecordError("a curve needs a list of \"keys\"");
            float last = -1;
            for (auto& kj : *keys) {
                auto k = ReadKey(curve.property, kj);
                // Equal times pass, falling ones do not: 0, 0.5, 0.5 is accepted, while 0, 0.5,
                // 0.2 throws.
                if (k.time < last) throw RecordError("key frames are in time order");
                last = k.time;
                curve.keys.push_back(k);
            }
            if (auto unread = cp.Unread(); !unread.empty())
                throw RecordError("unknown curve entry \"" + unread.front() + "\"");
            c.curves.push_back(std::move(curve));
        }
    }
    if (auto unread = p.Unread(); !unread.empty())
        throw RecordError("unknown clip entry \"" + unread.front() + "\"");
    return c;
}

std::map<std::string, std::unique_ptr<Builder>> BuiltIns() {
    std::map<std::string, std::unique_ptr<Builder>> m;
    auto add = [&](const std::string& kind, Builder b) { m[kind] = std::make_unique<Builder>(std::move(b)); };

    add("Canvas", [](SceneObject& node, LayoutProperties& p, LayoutBuild& build) {
        auto* c = node.AddComponent<Canvas>();
        // The choices stand in the order of the RenderMode enumerators, and 0 is
        // ScreenSpaceOverlay. A new mode has to go in at the same place in both.
        c->renderMode = static_cast<RenderMode>(
            p.Choice("renderMode", {"ScreenSpaceOverlay", "ScreenSpaceCamera", "WorldSpace"}, 0));
        c->planeDistance = p.Float("planeDistance", c->planeDistance);
        c->sortingOrder = p.Int("sortingOrder", c->sortingOrder);
        if (auto path = p.OptionalString("camera")) {
            Ref<Canvas> canvas(c);
            SceneObject* from = &node;
            // The camera's node may come later in the layout than this one, so the lookup waits
            // until the tree is built. The Ref reads null if the canvas is gone by then. The
            // closure holds build by reference and must run while that LayoutBuild is alive;
            // Layout::Instantiate sees to this by keeping its owner until the deferred work is
            // done.
            build.Defer([canvas, from, path = *path, &build] {
                auto* target = build.Resolve(from, path);
                auto* cam = target->GetComponent<Camera>();
                if (!cam) throw RecordError("\"camera\" node " + path + " has no Camera");
                if (auto* cv = canvas.get()) cv->worldCamera = Ref<Camera>(cam);
            });
        }
    });
    add("CanvasScaler", [](SceneObject& node, LayoutProperties& p, LayoutBuild&) {
        auto* s = node.AddComponent<CanvasScaler>();
        s->scaleMode =
            static_cast<ScaleMode>(p.Choice("scaleMode", {"ConstantPixelSize", "ScaleWithScreenSize"}, 0));
        s->scaleFactor = p.Float("scaleFactor", s->scaleFactor);
        s->referenceResolution = p.Vec2("referenceResolution", s->referenceResolution);
        s->matchWidthOrHeight = p.Float("matchWidthOrHeight", s->matchWidthOrHeight);
    });
    add("Camera", [](SceneObject& node, LayoutProperties& p, LayoutBuild&) {
        auto* c = node.AddComponent<Camera>();
        c->position = p.Vec3("position", c->position);
        c->orthographic = p.Bool("orthographic", c->orthographic);
        c->orthographicSize = p.Float("orthographicSize", c->orthographicSize);
        c->fieldOfView = p.Float("fieldOfView", c->fieldOfView);
    });
    add("Image", [](SceneObject& node, LayoutProperties& p, LayoutBuild&) {
        auto* i = node.AddComponent<Image>();
        ReadGraphic(*i, p);
        i->sprite = p.OptionalString("sprite");
    });
    add("Label", [](SceneObject& node, LayoutProperties& p, LayoutBuild&) {
        ReadText(*node.AddComponent<Label>(), p);
    });
    add("RichLabel", [](SceneObject& node, LayoutProperties& p, LayoutBuild&) {
        auto* l = node.AddComponent<RichLabel>();
        ReadText(*l, p);
        if (auto path = p.OptionalString("material")) {
            auto m = Material::LoadShared(*path);
            if (!m) throw RecordError("no material resource \"" + *path + "\"");
            l->setSharedMaterial(std::move(m));
        }
    });
    add("Button", [](SceneObject& node, LayoutProperties& p, LayoutBuild&) {
        auto* b = node.AddComponent<Button>();
        b->interactable = p.Bool("interactable", b->interactable);
    });
    add("Slider", [](SceneObject& node, LayoutProperties& p, LayoutBuild& build) {
        auto* s = node.AddComponent<Slider>();
        s->interactable = p.Bool("interactable", s->interactable);
        // The range and the whole-number mode go in before the value, so that the value is applied
        // under its final limits. In the other order, a value of 7 meant for a range of 0 to 10
        // would meet whatever maximum the slider starts with.
        s->setMinValue(p.Float("minValue", s->minValue()));
        s->setMaxValue(p.Float("maxValue", s->maxValue()));
        s->setWholeNumbers(p.Bool("wholeNumbers", s->wholeNumbers()));
        float value = p.Float("value", s->value());
        s->SetValueWithoutNotify(value);
        if (auto path = p.OptionalString("fill")) {
            Ref<Slider> slider(s);
            SceneObject* from = &node;
            build.Defer([slider, from, path = *path, &build] {
                auto* fill = RectTransform::Of(build.Resolve(from, path));
                if (auto* sl = slider.get()) {
                    sl->fillRect = Ref<RectTransform>(fill);
                    // The value was first set while fillRect was still unbound; setting the same
                    // value again lets the slider apply it with the fill in place.
                    sl->SetValueWithoutNotify(sl->value());
                }
            });
        }
    });
    add("Animation", [](SceneObject& node, LayoutProperties& p, LayoutBuild&) {
        auto* a = node.AddComponent<Animation>();
        if (const Json* clips = p.Raw("clips")) {
            if (!clips->is_array()) throw RecordError("\"clips\" is a list");
            for (auto& c : *clips) a->AddClip(ReadClip(c));
        }
        a->clip = p.String("clip", a->clip);
        // Has to follow the loop over the clips, as GetClip can find only what AddClip has added.
        // An empty name is allowed and selects no clip.
        if (!a->clip.empty() && !a->GetClip(a->clip)) throw RecordError("\"clip\" names no clip: " + a->clip);
        a->playAutomatically = p.Bool("playAutomatically", a->playAutomatically);
    });
    return m;
}

std::map<std::string, std::unique_ptr<Builder>>& Kinds() {
    // Built on first use, so Register works even from a static initialiser in another source file,
    // whatever the order. The map is never deleted, so code that runs during shutdown still finds
    // it alive.
    static auto* kinds = new std::map<std::string, std::unique_ptr<Builder>>(BuiltIns());
    return *kinds;
}

}  // namespace

void ComponentKinds::Register(const std::string& kind, Builder builder) {
    // Assigning over an existing kind destroys the old Builder at once, so a pointer from an
    // earlier Find dangles, and a builder must not register its own kind again while it runs.
    Kinds()[kind] = std::make_unique<Builder>(std::move(builder));
}

bool ComponentKinds::Has(const std::string& kind) {
    return Kinds().count(kind) != 0;
}

const ComponentKinds::Builder* ComponentKinds::Find(const std::string& kind) {
    auto& k = Kinds();
    // A lookup with operator[] would add an empty entry for an unknown kind, and Has would answer
    // true for it from then on.
    auto it = k.find(kind);
    return it == k.end() ? nullptr : it->second.get();
}

std::vector<std::string> ComponentKinds::Names() {
    std::vector<std::string> out;
    // The map is ordered, so the names come out sorted and not in order of registration: Button
    // before Camera, Camera before Canvas.
    for (auto& [name, b] : Kinds()) out.push_back(name);
    return out;
}

}  // namespace Engine::UI
