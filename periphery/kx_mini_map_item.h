// kx_MiniMapItem: what puts a world object (a player, a bot, a strike's target) on the
// minimap. The item sits on the object; its marker is a UI element the minimap makes and
// moves. Each item is shown or hidden on its own: enemies while they fire, all of them
// under a friendly spy plane, team mates always.
#pragma once

#include <string>

#include "core/kx_behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"

namespace engine {
class GameObject;
}

class kx_MiniMapItem : public kx_Behaviour {
  public:
    std::string Icon = "minimap.player";  // the marker's sprite
    engine::Color IconColor = engine::Color::white();
    float Size = 18.0f;  // the marker's side, in HUD units

    void ShowItem();
    void HideItem();
    // Shown by ShowItem, and the item is enabled on an active object.
    bool isShown() const { return shown_ && isActiveAndEnabled(); }
    void SetIcon(std::string sprite);
    void SetIconColor(engine::Color color);
    // The marker on the minimap; none until a minimap exists.
    engine::GameObject* Marker() const { return marker_.get(); }

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    friend class kx_MiniMap;
    void applyToMarker();
    bool shown_ = true;
    engine::Handle<engine::GameObject> marker_;
};
