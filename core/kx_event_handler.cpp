// The event hub's lists and raise operations.
#include "core/kx_event_handler.h"

// Holds one callback list per game event and the static raise operations that feed them. Listeners
// subscribe on a list with += and leave with -=, while the code that detects an event calls a
// raise operation, which hands its arguments to that list's Invoke. Delivery is a direct call: the
// listeners run in subscription order before the raise returns, and an exception from one of them
// reaches the raiser. The lists belong to a world, so a raise is heard only by listeners
// subscribed in the same world.
kx_WorldEvent<int> kx_EventHandler::onPickUpHealth;
kx_WorldEvent<engine::Vector3, int> kx_EventHandler::onAirKit;
kx_WorldEvent<int, int, int> kx_EventHandler::onAmmoPickUp;
kx_WorldEvent<const KillInfo&> kx_EventHandler::onLocalKill;
kx_WorldEvent<> kx_EventHandler::onRoundEnd;
kx_WorldEvent<> kx_EventHandler::onPlayerLand;
kx_WorldEvent<> kx_EventHandler::onLocalPlayerDeath;
kx_WorldEvent<KorvoPlayer*> kx_EventHandler::onRemotePlayerDeath;
kx_WorldEvent<> kx_EventHandler::onLocalPlayerSpawn;
// The two references are handed on without a copy, so a listener that needs the preset or the key
// after its callback returns must copy them.
kx_WorldEvent<const ShakerPresent&, const std::string&, float> kx_EventHandler::onLocalPlayerShake;
// Five bools in a row are told apart by position alone: chrab, anti, bloom, ssao, motionb. A
// listener or raiser that swaps two still compiles.
kx_WorldEvent<bool, bool, bool, bool, bool> kx_EventHandler::onEffectChange;
kx_WorldEvent<const GunPickUpData&> kx_EventHandler::onPickUpGun;
kx_WorldEvent<int> kx_EventHandler::onChangeWeapon;
kx_WorldEvent<const std::string&, KorvoPlayer*, bool> kx_EventHandler::onRemoteActorChange;
kx_WorldEvent<> kx_EventHandler::onMatchStart;
kx_WorldEvent<bool> kx_EventHandler::onLocalAimChanged;
kx_WorldEvent<> kx_EventHandler::onGameSettingsChange;
kx_WorldEvent<bool> kx_EventHandler::onGamePause;
kx_WorldEvent<const std::string&> kx_EventHandler::onBotDeath;
kx_WorldEvent<> kx_EventHandler::onBotsInitializated;
kx_WorldEvent<> kx_EventHandler::onPlayerClassChanged;
kx_WorldEvent<int> kx_EventHandler::onLocalPlayerFire;
kx_WorldEvent<const std::string&> kx_EventHandler::onLocalPlayerHitEnemy;

void kx_EventHandler::DispatchPickUpHealth(int health) { onPickUpHealth.Invoke(health); }
void kx_EventHandler::DispatchDropEvent(engine::Vector3 position, int type) {
    onAirKit.Invoke(position, type);
}
// All three values are ints, so callers must keep the order bullets, projectiles, gunID; the
// compiler cannot catch a swap.
void kx_EventHandler::OnAmmo(int bullets, int projectiles, int gunID) {
    onAmmoPickUp.Invoke(bullets, projectiles, gunID);
}
void kx_EventHandler::DispatchLocalKillEvent(const KillInfo& killInfo) {
    onLocalKill.Invoke(killInfo);
}
void kx_EventHandler::DispatchRoundEndEvent() { onRoundEnd.Invoke(); }
void kx_EventHandler::DispatchPlayerLandEvent() { onPlayerLand.Invoke(); }
void kx_EventHandler::DispatchPlayerLocalDeathEvent() { onLocalPlayerDeath.Invoke(); }
// The pointer is not checked here, so a null one reaches the listeners as it is.
void kx_EventHandler::DispatchRemotePlayerDeath(KorvoPlayer* player) {
    onRemotePlayerDeath.Invoke(player);
}
void kx_EventHandler::DispatchPlayerLocalSpawnEvent() { onLocalPlayerSpawn.Invoke(); }
void kx_EventHandler::DoPlayerCameraShake(const ShakerPresent& present, const std::string& key,
                                          float influence) {
    onLocalPlayerShake.Invoke(present, key, influence);
}
void kx_EventHandler::SetEffectChange(bool chrab, bool anti, bool bloom, bool ssao, bool motionb) {
    onEffectChange.Invoke(chrab, anti, bloom, ssao, motionb);
}
// Raises the same list as SetEffectChange. Listeners of onLocalPlayerSpawn hear nothing from this
// call; DispatchPlayerLocalSpawnEvent is what reaches them.
void kx_EventHandler::PlayerLocalSpawnEvent(bool chrab, bool anti, bool bloom, bool ssao,
                                            bool motionb) {
    onEffectChange.Invoke(chrab, anti, bloom, ssao, motionb);
}
void kx_EventHandler::PickUpGunEvent(const GunPickUpData& e) { onPickUpGun.Invoke(e); }
void kx_EventHandler::ChangeWeaponEvent(int GunID) { onChangeWeapon.Invoke(GunID); }
void kx_EventHandler::OnRemoteActorChange(const std::string& actorName, KorvoPlayer* playerData,
                                          bool spawning) {
    // With spawning false, a call with a valid record still delivers nullptr and false. With
    // spawning true the caller's pointer goes through unchecked, so a listener should test it in
    // both cases.
    onRemoteActorChange.Invoke(actorName, spawning ? playerData : nullptr, spawning);
}
void kx_EventHandler::CallOnMatchStart() { onMatchStart.Invoke(); }
void kx_EventHandler::DispatchLocalAimEvent(bool isAiming) { onLocalAimChanged.Invoke(isAiming); }
void kx_EventHandler::DispatchGameSettingsChange() { onGameSettingsChange.Invoke(); }
// Pausing and resuming share this list, so a listener has to look at the flag and not take the
// call itself as a pause.
void kx_EventHandler::DispatchGamePauseEvent(bool paused) { onGamePause.Invoke(paused); }
void kx_EventHandler::EventBotDeath(const std::string& botName) { onBotDeath.Invoke(botName); }
// The parameter is unnamed because it is dropped. The new class must be saved before this call, or
// listeners that read the saved class will pick up the previous one.
void kx_EventHandler::DispatchPlayerClassChange(PlayerClass) { onPlayerClassChanged.Invoke(); }
void kx_EventHandler::DispatchLocalPlayerFire(int gunID) { onLocalPlayerFire.Invoke(gunID); }
void kx_EventHandler::DispatchLocalPlayerHitEnemy(const std::string& enemyName) {
    onLocalPlayerHitEnemy.Invoke(enemyName);
}
