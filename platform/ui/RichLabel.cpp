/*
 * Passing null to setMaterial empties own_, so drawing falls back to shared_ and the next
 * material() call clones it afresh.
 */
#include "platform/ui/RichLabel.h"

namespace Engine::UI {

RichLabel::RichLabel() : shared_(Material::Default()) {}

void RichLabel::setSharedMaterial(std::shared_ptr<Material> m) {
    shared_ = m ? std::move(m) : Material::Default();
    own_.reset();
}

std::shared_ptr<Material> RichLabel::material() {
    if (!own_) own_ = shared_->Clone();
    return own_;
}

void RichLabel::setMaterial(std::shared_ptr<Material> m) {
    own_ = std::move(m);
}

}  // namespace Engine::UI
