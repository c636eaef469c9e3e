// The health of one copy of a player: who may damage it (admission on the client that saw
// the hit), "SyncDamage" through the server to every copy, application and death on each
// copy, the kill credit on the killer's client, falls, suicides, repeating damage,
// regeneration, pickups, the late joiner's health, the HUD and spawn protection.
//
// [SECTION] index: fields; operations; remote calls; per-frame; death and credit
// (kx_player_health_death.cpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/enums.h"
#include "core/event_records.h"
#include "core/kx_behaviour.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/gradient.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/net/client_types.h"
#include "platform/physics/character_controller.h"
#include "player/damage_data.h"
#include "player/scene_lookup.h"

class kx_BodyPartManager;
class kx_PlayerNetwork;
class kx_PlayerReferences;
class kx_GameData;
class kx_PlayerHUD;

class kx_PlayerHealthManager : public kx_Behaviour {
  public:
    // Weapon id of a fall: no weapon of the table.
    static constexpr int kFallWeaponID = 103;
    static constexpr int kSuicideDamage = 500;

    // [SECTION] fields, in declared order
    float health = 100.0f;
    float maxHealth = 100.0f;
    float StartRegenerateIn = 4.0f;
    float RegenerationSpeed = 3.0f;
    int RegenerateUpTo = 100;
    float DeathIconShowTime = 5.0f;
    std::string DeathIcon = "deathicon";
    engine::Gradient HealthColorGradient;
    engine::Color CurColor = engine::Color::white();
    ShakerPresent damageShakerPresent;
    std::vector<engine::AudioClipRef> HitsSound;
    std::vector<engine::AudioClipRef> InjuredSounds;
    std::string KillCamPrefab;  // template name
    engine::Handle<kx_BodyPartManager> BodyManager;
    bool m_HealthRegeneration = true;
    engine::Handle<engine::ui::Text> HealthTextUI;
    engine::Handle<engine::ui::Image> HealthBar;
    engine::Handle<physics::CharacterController> m_CharacterController;
    bool isDead = false;
    std::string lastDamageGiverActor;
    engine::Handle<kx_PlayerNetwork> PlayerSync;
    float TimeToRegenerate = 4.0f;
    bool isSuscribed = false;
    int protecTime = 0;
    int m_RepetingDamage = 1;
    std::optional<DamageData> RepetingDamageInfo;
    engine::Handle<engine::ui::CanvasGroup> DamageAlpha;
    float damageAlphaValue = 0.0f;
    Team thisPlayerTeam = Team::None;
    bool showIndicator = true;
    float nextHealthSend = 0.0f;
    engine::Handle<kx_PlayerReferences> playerReferences;

    // [SECTION] operations
    // Admission on the client that detected the hit, against its copy of the victim.
    void GetDamage(const DamageData& e);
    // The local player's landing from a height.
    void GetFallDamage(int damage);
    // Application on this copy: the remote call's arguments and its stamp.
    void SyncDamage(int damage, const std::string& killer, DamageCause cause,
                    engine::Vector3 m_direction, bool isHeatShot, int weaponID,
                    net::PlayerRef m_sender, const net::MessageInfo& info);
    void Suicide();
    void DoRepetingDamage(int damage, float each, const std::optional<DamageData>& info);
    void CancelRepetingDamage();
    void OnPickUp(int amount);
    void PickUpHealth(float amount, const net::MessageInfo& info);
    void RpcSyncHealth(float value, const net::MessageInfo& info);
    // Protected now: by the server clock against the object's server spawn time when in a
    // room (the same on every client), by the local count otherwise.
    bool isProtectionEnable() const;
    bool DamageEnabled() const { return damageEnabled_; }
    void SetDamageEnabled(bool enabled) { damageEnabled_ = enabled; }
    bool HealthRegeneration() const { return m_HealthRegeneration; }
    void SetHealthRegeneration(bool on) { m_HealthRegeneration = on; }
    void UpdateUI();
    void OnRoundEnd();

    void OnUpdate() override;

  protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void registerCalls();
    bool acceptSyncDamageFrom(const std::string& killer, DamageCause cause,
                              const net::MessageInfo& info) const;
    bool protectedAt(std::uint32_t serverTime) const;
    bool fromOwner(const net::MessageInfo& info, const char* call) const;
    void sendSyncDamage(int damage, const std::string& from, DamageCause cause,
                        engine::Vector3 direction, bool headShot, int gunID);
    void MakeDamageRepeting();
    void OnProtectCount();
    void probeSpawn();
    std::string probeName() const;
    float indicatorAngle(engine::Vector3 from) const;
    engine::GameObject* copyOwnedBy(net::ActorNumber actor) const;
    void OnNexoPlayerConnected(const net::Player& player);
    void updateOverlay();
    void playHitSound(DamageCause cause);
    void Die(const std::string& killer, bool headShot, DamageCause cause, int gunID,
             engine::Vector3 direction, net::ActorNumber sender);
    void AddKill(bool headShot, const std::string& killMethod, int gunID);
    void AddDeath();
    engine::Routine DestroyThis();
    net::ActorNumber localActor() const;
    bool sentByMe(const net::MessageInfo& info) const;

    bool damageEnabled_ = true;
    float repeatEach_ = 1.0f;
    int shownHealth_ = -1;
    kx_GameData* gameData_ = nullptr;
    SceneLookup<kx_PlayerHUD> hud_;
};

// The static local-player helper (the room menu and death zones): the local player's
// suicide, with the warnings counted and the match left after too many.
namespace kx_Korvo::LocalPlayer {
void Suicide(bool increaseWarnings);
}
