// kx_GunManager: the local player's weapons on the weapon root. Every weapon model the
// player carries, the four equipped slots (primary, secondary, lethal, melee), which one is
// in hand, and every change of weapon: number keys and wheel, quick melee and quick
// grenade, floor pickups, the gun race's forced weapon, the drop on death, and blocking
// while the match waits. Only the owner's copy of a player has one.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/enums.h"
#include "core/event_records.h"
#include "core/kx_behaviour.h"
#include "input/touch_links.h"
#include "match/match_links.h"
#include "platform/engine/audio.h"
#include "platform/engine/handle.h"
#include "platform/engine/routine.h"
#include "player/interface_ref.h"
#include "weapons/i_gun_manager_links.h"
#include "weapons/weapon_enums.h"

namespace engine {
class Animator;
class Transform;
}  // namespace engine

class IWeaponOwner;
class kx_Gun;
class kx_GunRace;

// A class's four weapon ids, slots 0..3.
struct kx_ClassLoadout {
    std::array<int, 4> ids{-1, -1, -1, -1};
};

class kx_GunManager : public kx_Behaviour, public IMatchGunManager, public ITouchGunManager {
  public:
    static constexpr int kSlots = 4;

    std::vector<engine::Handle<kx_Gun>> AllGuns;
    std::array<engine::Handle<kx_Gun>, kSlots> PlayerEquip;
    kx_ClassLoadout m_AssaultClass, m_EngineerClass, m_ReconClass, m_SupportClass;
    int currentWeaponIndex = 0;
    float SwichTime = 1.0f;
    float PickUpTime = 2.5f;
    ChangeWeaponStyle changeWeaponStyle = ChangeWeaponStyle::HideAndDraw;
    engine::Handle<engine::Animator> HeadAnimator;
    engine::Handle<engine::Transform> TrowPoint;
    engine::AudioClipRef SwitchFireAudioClip;
    engine::Handle<kx_Gun> CurrentGun;
    bool CanSwich = true;
    bool isGameStarted = false;
    AutoChangeOnPickup EquipPickUpMode = AutoChangeOnPickup::OnlyOnEmptySlots;
    // A floor-weapon manager of the scene's own; none means the map's kx_GunPickUpManager.
    InterfaceRef<IGunPickUpManager> pickupManager;
    int PreviousGun = 0;
    bool isFastFire = false;
    engine::Handle<engine::AudioSource> ASource;
    bool isGunRace = false;
    engine::Handle<kx_GunRace> GunRace;

    // [SECTION] switching
    void ChangeCurrentWeaponTo(int nextSlotID);
    int SwitchNext();
    int SwitchPrevious();
    // Puts the weapon with that weapon id into the current slot, with or without the switch.
    void ChangeTo(int gunID);
    void ChangeToInstant(int gunID);
    void TakeWeapon(kx_Gun* gun, bool forced);
    // The gun race's next gun, put in hand at once.
    void SwitchToGun(int gunId) override { ChangeToInstant(gunId); }
    // The touch HUD's weapon switcher: its arrows and the icon of the gun in hand.
    int TouchCurrentGunID() const override { return GetCurrentGunID(); }
    int TouchSwitch(bool forward) override { return forward ? SwitchNext() : SwitchPrevious(); }
    int TouchGunIDInSlot(int slot) const override;

    // [SECTION] match control
    void BlockAllWeapons();
    void ReleaseWeapons(bool takeFirst);
    void UnEquipEverything();

    // [SECTION] pickups and drops
    void PickUpGun(const GunPickUpData& e);
    void SetUpPickUpWeapon(const GunPickUpData& data, kx_Gun& gun, int slot);
    void ThrwoCurrent(bool AutoDestroy);
    void ThrwoCurrent(bool AutoDestroy, engine::Vector3 throwPosition);

    // [SECTION] quick actions
    void DoFastKnifeShot();
    void DoSingleGrenadeThrow();
    void OnReturnWeapon();

    // [SECTION] queries and helpers
    void SetInfinityAmmoToAllEquippeds(bool infinity);
    kx_Gun* GetCurrentWeapon() const;
    int GetCurrentGunID() const;
    kx_Gun* GetGunOnListById(int id) const;
    void HeadAnimation(int state, float speed);
    void PlaySound(int id);
    // Fills the slots from the selected class loadout, else the default Assault loadout.
    void SetUpClasses();
    // [spare magazines, rounds in the magazine] of a weapon being dropped.
    std::array<int, 2> DropInfo(const kx_Gun& gun) const;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

  private:
    engine::Routine changeGun(kx_Gun* outgoing, int newID);
    engine::Routine switchToPickUpGun(kx_Gun* currentGun, kx_Gun* nextGun, std::array<int, 2> info,
                                      int newSlotID);
    void deactivateAll();
    void raiseChange(const kx_Gun* gun);
    bool slotAccepts(GunType type, int slot) const;
    void playHeadState(const char* state);
    void onMatchStart() { isGameStarted = true; }
    void onGameSettingsChange();
    void readInput();
    engine::Vector3 throwPoint() const;
    // Where dropped weapons go: the scene's own floor-weapon manager, else the map's.
    IGunPickUpManager* floorWeapons() const;
    kx_Gun* equipped(int slot) const;
};
