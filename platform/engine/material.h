// Material colour records and the renderers that hold them: what the game tints (team
// colours of arms, the spawn colour effect) and reads back.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace engine {

class Material {
  public:
    static constexpr const char* kMainColor = "_Color";

    explicit Material(std::string name = "Material", Color color = Color::white())
        : name_(std::move(name)) {
        colors_[kMainColor] = color;
    }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    Color color() const { return GetColor(kMainColor); }
    void setColor(Color c) { colors_[kMainColor] = c; }

    bool HasProperty(std::string_view property) const {
        return colors_.find(property) != colors_.end() || floats_.find(property) != floats_.end();
    }
    void SetColor(std::string_view property, Color c) {
        colors_.insert_or_assign(std::string(property), c);
    }
    // A missing colour reads as black, as an unset shader colour does.
    Color GetColor(std::string_view property) const {
        auto it = colors_.find(property);
        return it == colors_.end() ? Color::black() : it->second;
    }
    void SetFloat(std::string_view property, float v) {
        floats_.insert_or_assign(std::string(property), v);
    }
    float GetFloat(std::string_view property) const {
        auto it = floats_.find(property);
        return it == floats_.end() ? 0.0f : it->second;
    }
    // A material without a main colour (a property list set by data, say).
    void removeProperty(std::string_view property) {
        if (auto it = colors_.find(property); it != colors_.end()) colors_.erase(it);
        if (auto it = floats_.find(property); it != floats_.end()) floats_.erase(it);
    }

  private:
    std::string name_;
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, float, std::less<>> floats_;
};
using MaterialRef = std::shared_ptr<Material>;

// Shared materials are the authored ones; the first read of material()/materials() gives
// this renderer its own copies ("Name (Instance)"), so tinting one object leaves the others.
class Renderer : public Component {
  public:
    bool enabled = true;

    const std::vector<MaterialRef>& sharedMaterials() const { return shared_; }
    MaterialRef sharedMaterial() const { return shared_.empty() ? nullptr : shared_.front(); }
    void setSharedMaterials(std::vector<MaterialRef> materials) {
        shared_ = std::move(materials);
        instanced_ = false;
    }
    void setSharedMaterial(MaterialRef m) { setSharedMaterials({std::move(m)}); }

    const std::vector<MaterialRef>& materials() {
        instance();
        return shared_;
    }
    MaterialRef material() {
        instance();
        return shared_.empty() ? nullptr : shared_.front();
    }

  private:
    void instance() {
        if (instanced_) return;
        instanced_ = true;
        for (MaterialRef& m : shared_) {
            if (!m) continue;
            auto copy = std::make_shared<Material>(*m);
            copy->setName(m->name() + " (Instance)");
            m = std::move(copy);
        }
    }
    std::vector<MaterialRef> shared_;
    bool instanced_ = false;
};

}  // namespace engine
