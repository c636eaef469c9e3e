// The in-process event hub of the local client: one callback list per game event, raised
// by whoever detects the event and heard by the views and controllers that react. Nothing
// here crosses the network. Each world has its own lists.
#pragma once

#include <string>

#include "core/enums.h"
#include "core/event_records.h"
#include "core/kx_event_list.h"
#include "platform/engine/math.h"
#include "platform/engine/ui/ui_event.h"

class KorvoPlayer;

class kx_EventHandler {
  public:
    kx_EventHandler() = delete;

    // [SECTION] callback types
    using ItemsPickUpEvent = kx_Delegate<int>;               // Amount
    using EventAirDrop = kx_Delegate<engine::Vector3, int>;  // position, kit type
    using EventAmmoKit = kx_Delegate<int, int, int>;         // bullets, projectiles, gunID
    using LocalKillEvent = kx_Delegate<const KillInfo&>;
    using LocalPlayerShakeEvent = kx_Delegate<const ShakerPresent&, const std::string&, float>;
    using EffectChange =
        kx_Delegate<bool, bool, bool, bool, bool>;  // chrab, anti, bloom, ssao, motionb
    using PickUpWeapon = kx_Delegate<const GunPickUpData&>;
    using EventChangeWeapon = kx_Delegate<int>;  // GunID
    using RemotePlayerEvent = kx_Delegate<KorvoPlayer*>;
    using RemoteActorEvent = kx_Delegate<const std::string&, KorvoPlayer*, bool>;
    using BoolEvent = kx_Delegate<bool>;
    using IntEvent = kx_Delegate<int>;
    using StringEvent = kx_Delegate<const std::string&>;
    using VoidEvent = kx_Delegate<>;
    // An argument-less event bound in scene data (a pickup's onPickUp, a dialog's onConfirm).
    using UEvent = engine::ui::UiEvent<>;

    // [SECTION] event lists, in declared order
    static kx_WorldEvent<int> onPickUpHealth;
    static kx_WorldEvent<engine::Vector3, int> onAirKit;
    static kx_WorldEvent<int, int, int> onAmmoPickUp;
    static kx_WorldEvent<const KillInfo&> onLocalKill;
    static kx_WorldEvent<> onRoundEnd;
    static kx_WorldEvent<> onPlayerLand;
    static kx_WorldEvent<> onLocalPlayerDeath;
    static kx_WorldEvent<KorvoPlayer*> onRemotePlayerDeath;
    static kx_WorldEvent<> onLocalPlayerSpawn;
    static kx_WorldEvent<const ShakerPresent&, const std::string&, float> onLocalPlayerShake;
    static kx_WorldEvent<bool, bool, bool, bool, bool> onEffectChange;
    static kx_WorldEvent<const GunPickUpData&> onPickUpGun;
    static kx_WorldEvent<int> onChangeWeapon;
    static kx_WorldEvent<const std::string&, KorvoPlayer*, bool> onRemoteActorChange;
    static kx_WorldEvent<> onMatchStart;
    static kx_WorldEvent<bool> onLocalAimChanged;
    static kx_WorldEvent<> onGameSettingsChange;
    static kx_WorldEvent<bool> onGamePause;
    static kx_WorldEvent<const std::string&> onBotDeath;
    static kx_WorldEvent<> onBotsInitializated;  // raised directly by the bot manager
    static kx_WorldEvent<> onPlayerClassChanged;
    static kx_WorldEvent<int> onLocalPlayerFire;
    static kx_WorldEvent<const std::string&> onLocalPlayerHitEnemy;

    // [SECTION] raise operations
    static void DispatchPickUpHealth(int health);
    static void DispatchDropEvent(engine::Vector3 position, int type);
    static void OnAmmo(int bullets, int projectiles, int gunID);
    static void DispatchLocalKillEvent(const KillInfo& killInfo);
    static void DispatchRoundEndEvent();
    static void DispatchPlayerLandEvent();
    static void DispatchPlayerLocalDeathEvent();
    static void DispatchRemotePlayerDeath(KorvoPlayer* player);
    static void DispatchPlayerLocalSpawnEvent();
    static void DoPlayerCameraShake(const ShakerPresent& present, const std::string& key,
                                    float influence);
    static void SetEffectChange(bool chrab, bool anti, bool bloom, bool ssao, bool motionb);
    static void PlayerLocalSpawnEvent(bool chrab, bool anti, bool bloom, bool ssao, bool motionb);
    static void PickUpGunEvent(const GunPickUpData& e);
    static void ChangeWeaponEvent(int GunID);
    // A despawn (spawning false) never carries a record, whatever the caller passes.
    static void OnRemoteActorChange(const std::string& actorName, KorvoPlayer* playerData,
                                    bool spawning);
    static void CallOnMatchStart();
    static void DispatchLocalAimEvent(bool isAiming);
    static void DispatchGameSettingsChange();
    static void DispatchGamePauseEvent(bool paused);
    static void EventBotDeath(const std::string& botName);
    // The class is not passed on: listeners read the saved class themselves.
    static void DispatchPlayerClassChange(PlayerClass newClass);
    static void DispatchLocalPlayerFire(int gunID);
    static void DispatchLocalPlayerHitEnemy(const std::string& enemyName);
};
