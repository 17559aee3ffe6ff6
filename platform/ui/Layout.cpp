/*
 * Checks a layout's JSON and builds scene objects from it. Parse tests the form of the whole tree
 * first, so a malformed layout fails before any object exists. Instantiate then works in two
 * passes: Build creates the nodes from the top down, and the deferred actions left behind by
 * builders link nodes to one another. A bad setting surfaces as a LayoutError that names the
 * layout and, where known, the node, and a failed build destroys the tree it had begun.
 */
#include "platform/ui/Layout.h"

#include <set>

#include "platform/engine/Resources.h"
#include "platform/ui/ComponentKinds.h"
#include "platform/ui/LayoutBuild.h"
#include "platform/ui/LayoutError.h"
#include "platform/ui/LayoutProperties.h"
#include "platform/ui/NodePath.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UIJson.h"

namespace Engine::UI {
namespace {

constexpr int kFormatVersion = 1;

[[noreturn]] void Fail(const std::string& layout, const std::string& where, const std::string& what) {
    throw LayoutError("layout " + layout + (where.empty() ? "" : ": " + where) + ": " + what);
}

// Checks a node's form and its component kinds, so that only settings can fail later.
void CheckNode(const std::string& layout, const Json& node, const std::string& parentPath) {
    static const std::set<std::string> keys{"name", "active", "rect", "components", "children"};
    if (!node.is_object()) Fail(layout, parentPath, "a node is an object, found " + node.dump());
    auto name = node.find("name");
    // A '/' is barred because it joins names into paths: "a/b" could otherwise mean one node or a
    // node b under a. The failure names the parent, since this node has no usable path yet.
    if (name == node.end() || !name->is_string() || name->get<std::string>().empty() ||
        name->get<std::string>().find('/') != std::string::npos)
        Fail(layout, parentPath, "every node needs a \"name\": a text without '/'");
    std::string path =
        parentPath.empty() ? name->get<std::string>() : parentPath + "/" + name->get<std::string>();
    for (auto& [key, value] : node.items())
        if (!keys.count(key)) Fail(layout, "node " + path, "unknown entry \"" + key + "\"");
    if (auto a = node.find("active"); a != node.end() && !a->is_boolean())
        Fail(layout, "node " + path, "\"active\" is true or false");
    if (auto r = node.find("rect"); r != node.end() && !r->is_object())
        Fail(layout, "node " + path, "\"rect\" is an object");
    if (auto cs = node.find("components"); cs != node.end()) {
        if (!cs->is_array()) Fail(layout, "node " + path, "\"components\" is a list");
        for (auto& c : *cs) {
            if (!c.is_object() || !c.contains("kind") || !c["kind"].is_string())
                Fail(layout, "node " + path, "every component is an object with a \"kind\"");
            auto kind = c["kind"].get<std::string>();
            if (kind == "RectTransform")
                Fail(layout, "node " + path, "the rectangle goes in \"rect\", not in a component");
            // Kinds are looked up when the layout is parsed, so a higher layer has to register its
            // own before loading, not just before instantiating.
            if (!ComponentKinds::Has(kind))
                Fail(layout, "node " + path, "unknown component kind \"" + kind + "\"");
        }
    }
    if (auto ch = node.find("children"); ch != node.end()) {
        if (!ch->is_array()) Fail(layout, "node " + path, "\"children\" is a list");
        for (auto& c : *ch) CheckNode(layout, c, path);
    }
}

void ApplyRect(RectTransform& rt, const Json& rect) {
    LayoutProperties p(rect);
    rt.anchorMin = p.Vec2("anchorMin", rt.anchorMin);
    rt.anchorMax = p.Vec2("anchorMax", rt.anchorMax);
    rt.pivot = p.Vec2("pivot", rt.pivot);
    rt.anchoredPosition = p.Vec2("anchoredPosition", rt.anchoredPosition);
    rt.sizeDelta = p.Vec2("sizeDelta", rt.sizeDelta);
    // A single number is a turn about z: 90 becomes (0, 0, 90).
    if (auto* r = p.Raw("rotation"))
        rt.localEulerAngles = r->is_number() ? Vector3{0, 0, UIJson::ReadFloat(*r)} : UIJson::ReadVector3(*r);
    if (auto* s = p.Raw("scale")) {
        // Takes the same three forms as a scale key frame: one number for all axes, a pair with z
        // set to 1, or a triple.
        if (s->is_number()) {
            float f = UIJson::ReadFloat(*s);
            rt.localScale = {f, f, f};
        } else if (s->is_array() && s->size() == 2) {
            auto v = UIJson::ReadVector2(*s);
            rt.localScale = {v.x, v.y, 1};
        } else {
            rt.localScale = UIJson::ReadVector3(*s);
        }
    }
    if (auto unread = p.Unread(); !unread.empty())
        throw RecordError("unknown rect entry \"" + unread.front() + "\"");
}

SceneObject* Build(const std::string& layout, const Json& node, SceneObject* parent, LayoutBuild*& build,
                   std::unique_ptr<LayoutBuild>& owner) {
    auto* obj = SceneObject::Create(node["name"].get<std::string>());
    // The parent is set before the path is taken below, because the path is read off the
    // hierarchy.
    if (parent) obj->SetParent(parent);
    // True just for the top node, in the first call. build and owner refer to locals of
    // Instantiate, so the top object is known there even when a deeper call throws.
    if (!owner) {
        owner = std::make_unique<LayoutBuild>(layout, obj);
        build = owner.get();
    }
    // Taken relative to the parent of the top node, so the path starts with the top node's own
    // name and leaves out whatever it is placed under.
    std::string where = "node " + NodePath::Of(obj, build->top()->parent());
    auto* rt = obj->AddComponent<RectTransform>();
    try {
        if (auto r = node.find("rect"); r != node.end()) ApplyRect(*rt, *r);
    } catch (const RecordError& e) {
        Fail(layout, where, e.what());
    }
    if (auto cs = node.find("components"); cs != node.end())
        for (auto& c : *cs) {
            auto kind = c["kind"].get<std::string>();
            const auto* builder = ComponentKinds::Find(kind);
            if (!builder) Fail(layout, where, "unknown component kind \"" + kind + "\"");
            LayoutProperties settings(c);
            try {
                (*builder)(*obj, settings, *build);
                // Checked after the builder has returned, because only then is it known which
                // settings it reads.
                if (auto unread = settings.Unread(); !unread.empty())
                    throw RecordError("unknown setting \"" + unread.front() + "\"");
            } catch (const LayoutError&) {
                // Passed on as it is, so that the message does not get a second layout and node
                // prefix from the handler below.
                throw;
            } catch (const std::exception& e) {
                // A higher layer's builder may throw anything; say where it happened.
                Fail(layout, where + ": " + kind, e.what());
            }
        }
    // Children are created after this node's own components, so a setting that refers to a child
    // cannot be resolved inside the builder and has to be deferred.
    if (auto ch = node.find("children"); ch != node.end())
        for (auto& c : *ch) Build(layout, c, obj, build, owner);
    // Comes last, so that components and children are added before the node is switched off.
    if (auto a = node.find("active"); a != node.end()) obj->SetActive(a->get<bool>());
    return obj;
}

}  // namespace

std::shared_ptr<const Layout> Layout::Load(const std::string& path) {
    auto json = Resources::LoadJson(path);
    if (!json) return nullptr;
    return Parse(path, *json);
}

std::shared_ptr<const Layout> Layout::Parse(const std::string& name, const Json& json) {
    if (!json.is_object()) Fail(name, "", "a layout is an object with \"version\" and \"node\"");
    for (auto& [key, value] : json.items())
        if (key != "version" && key != "node") Fail(name, "", "unknown entry \"" + key + "\"");
    auto v = json.find("version");
    // The type is tested before the value is read: 1.0 and "1" are refused, and only the integer 1
    // passes.
    if (v == json.end() || !v->is_number_integer() || v->get<long long>() != kFormatVersion)
        Fail(name, "", "\"version\" must be " + std::to_string(kFormatVersion));
    auto node = json.find("node");
    if (node == json.end()) Fail(name, "", "no \"node\"");
    CheckNode(name, *node, "");
    return std::shared_ptr<const Layout>(new Layout(name, *node));
}

SceneObject* Layout::Instantiate(SceneObject* parent) const {
    LayoutBuild* build = nullptr;
    std::unique_ptr<LayoutBuild> owner;
    SceneObject* top = nullptr;
    try {
        top = Build(name_, node_, parent, build, owner);
        // Every node exists by now, so references to later siblings can be resolved. owner is
        // still in scope and keeps alive the LayoutBuild that the deferred closures refer to.
        build->RunDeferred();
    } catch (const RecordError& e) {
        // build is null when the failure came before the LayoutBuild was made, and then there is
        // no top to destroy. Deferred actions run outside Build's handlers, so a RecordError from
        // one gets the layout's name here, without a node.
        if (build) Object::Destroy(build->top());
        Fail(name_, "", e.what());
    } catch (...) {
        if (build) Object::Destroy(build->top());
        throw;
    }
    return top;
}

SceneObject* Layout::Instantiate(const std::shared_ptr<const Layout>& layout, SceneObject* parent) {
    // Load returns null when the resource is not found, so its result can be passed straight in
    // and a missing layout is reported here.
    if (!layout) throw LayoutError("cannot instantiate a layout that was not found");
    return layout->Instantiate(parent);
}

}  // namespace Engine::UI
