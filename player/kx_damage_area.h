// An area that burns whoever stands in it: a level hazard, or the fire of a thrown molotov
// (then the thrower's name goes with the damage). Each client burns its own player; bots
// burn only on the thrower's own copy of the fire.
#pragma once

#include <optional>
#include <vector>

#include "core/kx_behaviour.h"
#include "platform/engine/handle.h"
#include "player/damage_data.h"
#include "player/interface_ref.h"

class kx_PlayerHealthManager;
class IBotHealth;

enum class AreaType : int { Repeting = 0, OneTime = 1 };

class kx_DamageArea : public kx_Behaviour {
  public:
    AreaType m_Type = AreaType::OneTime;
    int Damage = 5;
    bool isPlayerCaused = false;
    std::optional<DamageData> cacheInformation;
    std::vector<engine::Handle<kx_PlayerHealthManager>> AllHitted;
    std::vector<InterfaceRef<IBotHealth>> AIHitted;
    bool isNetwork = false;

    void SetInfo(const std::string& from, bool networkCopy);

    void OnTriggerEnter(physics::Collider& other) override;
    void OnTriggerExit(physics::Collider& other) override;

  protected:
    void OnDisable() override;

  private:
    void markMolotov();
};
