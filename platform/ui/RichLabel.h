#pragma once
// The rich text label: a plain label's settings plus a material. The material is shared (with
// every label on the same font material) until this label writes it: material() hands out a
// private copy, made on first use, and every later call returns that copy; sharedMaterial() stays
// the shared one. setMaterial makes a given material this label's own. What it draws with is
// renderMaterial(): its own copy if it has one, else the shared material. Main thread.
#include <memory>

#include "platform/ui/Material.h"
#include "platform/ui/TextLabel.h"

namespace Engine::UI {

class RichLabel : public TextLabel {
  public:
    RichLabel();

    std::shared_ptr<Material> sharedMaterial() const { return shared_; }
    // Drops this label's own copy, if any, and shares m (null: the default material).
    void setSharedMaterial(std::shared_ptr<Material> m);
    // This label's own material, copied from the shared one on first use.
    std::shared_ptr<Material> material();
    void setMaterial(std::shared_ptr<Material> m);
    bool hasOwnMaterial() const { return static_cast<bool>(own_); }
    std::shared_ptr<Material> renderMaterial() const { return own_ ? own_ : shared_; }

  private:
    std::shared_ptr<Material> shared_;
    std::shared_ptr<Material> own_;
};

}  // namespace Engine::UI
