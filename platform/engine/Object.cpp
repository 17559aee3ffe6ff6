/*
 * Ties each object to a shared flag that outside references check, and sends a destruction request
 * to the runtime for scene objects and components, while other objects are marked at once.
 */
#include "platform/engine/Object.h"

#include "platform/engine/Component.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"

namespace Engine {

Object::Object(std::string name) : name_(std::move(name)), life_(std::make_shared<Life>()) {}
Object::~Object() {
    // A holder of life() can outlast the object, so the flag is set here too.
    life_->destroyed = true;
}

void Object::Destroy(Object* obj) {
    if (!obj || obj->IsDestroyed()) return;
    if (auto* go = dynamic_cast<SceneObject*>(obj)) {
        Runtime::Get().RequestDestroy(go);
    } else if (auto* c = dynamic_cast<Component*>(obj)) {
        Runtime::Get().RequestDestroy(c);
    } else {
        obj->MarkDestroyed();
    }
}

}  // namespace Engine
