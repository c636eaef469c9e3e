// kx_GunManager: slots, the three switch styles, quick actions, floor pickups and drops,
// the gun race's instant change and the match's blocking.
#include "weapons/kx_gun_manager.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/kx_event_handler.h"
#include "core/kx_game_data.h"
#include "input/kx_game_input.h"
#include "match/kx_gun_race.h"
#include "periphery/kx_crosshair.h"
#include "periphery/kx_weapon_hud.h"
#include "platform/engine/animator.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "player/kx_gun_pick_up_manager.h"
#include "weapons/i_gun_manager_links.h"
#include "weapons/i_weapon_owner.h"
#include "weapons/kx_gun.h"
#include "weapons/kx_weapon_match.h"

namespace {

// Keeps four weapon slots that point into the list of weapon models under the player, and decides
// which model is active. Ordinary switches run through changeGun and floor pickups that change the
// hand through switchToPickUpGun: both clear CanSwich, wait, deactivate every listed model,
// activate the new one and announce it. Quick melee, quick grenade and the instant change toggle
// models directly. All these paths share currentWeaponIndex and CanSwich, and the quick actions
// return through PreviousGun, so a change to one path must leave these fields right for the
// others. Awake fills the slots before Start sets the weapons up and takes one in hand.
int saturate(std::int64_t v, std::int64_t hi) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, hi));
}

}  // namespace

// [SECTION] creation

void kx_GunManager::Awake() {
    kx_Behaviour::Awake();
    if (!kx_WeaponMatch::OwnedHere(*this)) {  // a remote copy: its sync shows its weapons
        setEnabled(false);
        return;
    }
    pickupManager.reset(engine::FindObjectOfType<IGunPickUpManager>());
    if (!ASource) ASource = GetComponent<engine::AudioSource>();
    isGameStarted = kx_WeaponMatch::Get().MatchStarted();
    GunRace = kx_GunRace::Instance();
    if (!GunRace)
        engine::Log::Info(
            "Gun Race is not integrated in this map, just go to Korvo -> Addons -> Gun Race -> "
            "Integrate, with the map scene open).");
    // The list is gathered only when it is empty, and it must be complete before SetUpClasses,
    // which looks its weapon ids up here.
    if (AllGuns.empty())
        for (kx_Gun* gun : gameObject().GetComponentsInChildren<kx_Gun>(true))
            AllGuns.emplace_back(gun);
    SetUpClasses();
    // Only weapons in slots are initialised here; PickUpGun, ChangeTo, ChangeToInstant and the
    // race branch in Start call Initialized() before they put another weapon into a slot.
    for (int i = 0; i < kSlots; ++i)
        if (kx_Gun* gun = equipped(i)) gun->Initialized();
}

void kx_GunManager::Start() {
    for (int i = 0; i < kSlots; ++i)
        if (kx_Gun* gun = equipped(i)) gun->Setup(true);
    // Every listed model is switched off after Setup, so the weapon taken further down is the one
    // left active.
    deactivateAll();
    if (kx_WeaponHUD* hud = kx_WeaponHUD::Instance()) {
        hud->ClearSlots();
        for (int i = 0; i < kSlots; ++i)
            if (kx_Gun* gun = equipped(i)) hud->SetSlot(i, gun->Info().GunIcon, gun->Info().Name);
        hud->MarkSlot(currentWeaponIndex);
        hud->ShowSlotBar(true);
    }
    if (const kx_GameData* data = kx_GameData::Instance())
        EquipPickUpMode = data->switchToPickupWeapon;
    // The race's gun replaces the class weapon in slot 0 before the first take below. If its id is
    // not in AllGuns the class weapon stays.
    if (isGunRace && GunRace) {
        if (kx_Gun* raced = GetGunOnListById(GunRace->GetCurrentGun())) {
            raced->Initialized();
            PlayerEquip[0] = raced;
            currentWeaponIndex = 0;
        }
    }
    if (kx_Gun* gun = equipped(currentWeaponIndex)) {
        TakeWeapon(gun, false);
        raiseChange(gun);
    }
    // Runs after TakeWeapon, because that call activates the model and sets CanSwich to true,
    // which would undo the block. ReleaseWeapons lifts it.
    const IWeaponMatch& match = kx_WeaponMatch::Get();
    if (match.State() == MatchState::Waiting && !match.FirstSpawnDone()) BlockAllWeapons();
}

void kx_GunManager::OnEnable() {
    kx_Behaviour::OnEnable();
    match::Links().gunManager.set(this, this);
    kx_EventHandler::onPickUpGun +=
        kx_EventHandler::PickUpWeapon::Bind<&kx_GunManager::PickUpGun>(this);
    kx_EventHandler::onMatchStart +=
        kx_EventHandler::VoidEvent::Bind<&kx_GunManager::onMatchStart>(this);
    kx_EventHandler::onGameSettingsChange +=
        kx_EventHandler::VoidEvent::Bind<&kx_GunManager::onGameSettingsChange>(this);
}

// Mirrors OnEnable binding for binding. A handler added there and not removed here would still be
// called on a disabled manager.
void kx_GunManager::OnDisable() {
    match::Links().gunManager.clear(this);
    kx_EventHandler::onPickUpGun -=
        kx_EventHandler::PickUpWeapon::Bind<&kx_GunManager::PickUpGun>(this);
    kx_EventHandler::onMatchStart -=
        kx_EventHandler::VoidEvent::Bind<&kx_GunManager::onMatchStart>(this);
    kx_EventHandler::onGameSettingsChange -=
        kx_EventHandler::VoidEvent::Bind<&kx_GunManager::onGameSettingsChange>(this);
    kx_Behaviour::OnDisable();
}

// The ids belong to slots by position, so {12, -1, 5, 7} leaves slot 1 empty. A selected loadout
// replaces the Assault ids as a whole and is not merged with them. A negative id skips the lookup
// and its warning; an id that is not listed logs the warning and also leaves the slot empty.
void kx_GunManager::SetUpClasses() {
    std::array<int, 4> ids = m_AssaultClass.ids;
    if (const auto* source = engine::FindObjectOfType<IClassLoadoutSource>()) {
        std::array<int, 4> chosen{};
        if (source->SelectedLoadout(chosen)) ids = chosen;
    }
    for (int i = 0; i < kSlots; ++i) {
        const int id = ids[static_cast<std::size_t>(i)];
        PlayerEquip[static_cast<std::size_t>(i)] = id >= 0 ? GetGunOnListById(id) : nullptr;
    }
}

void kx_GunManager::onGameSettingsChange() {
    kx_GameData* data = kx_GameData::Instance();
    auto* settings = data ? data->RuntimeSettings() : nullptr;
    if (!settings) return;
    // 55 is the fallback when the setting gives no number. Without game data or runtime settings
    // the weapons keep the field of view they have.
    const float fov = settings->GetSettingOf("Weapon FOV").asFloat(55.0f);
    for (int i = 0; i < kSlots; ++i)
        if (kx_Gun* gun = equipped(i)) gun->SetDefaultWeaponCameraFOV(fov);
}

// [SECTION] every frame

void kx_GunManager::OnUpdate() {
    if (engine::Cursor::lockState() != engine::CursorLockMode::Locked) return;
    readInput();
    // CurrentGun is a copy of the slot in hand, refreshed once a frame while the cursor is locked.
    // GetCurrentWeapon prefers this copy over the slot, so code that must be seen at once sets it
    // directly, as ChangeToInstant does.
    CurrentGun = equipped(currentWeaponIndex);
}

void kx_GunManager::readInput() {
    // CanSwich is false during a running change, a quick action or a block, so this one test holds
    // back number keys, wheel and quick actions together. In the gun race the weapon comes from
    // the race and input never changes it.
    if (!CanSwich || isGunRace || !kx_GameInput::Accepting()) return;
    using engine::KeyCode;
    constexpr KeyCode keys[kSlots] = {KeyCode::Alpha1, KeyCode::Alpha2, KeyCode::Alpha3,
                                      KeyCode::Alpha4};
    for (int i = 0; i < kSlots; ++i)
        if (kx_GameInput::GetButton(keys[i], GameInputType::Down)) ChangeCurrentWeaponTo(i);
    if (kx_GameInput::GetButton(KeyCode::V, GameInputType::Down)) {
        // A quick action must not start from its own slot or during another one: PreviousGun would
        // then be overwritten with the quick slot, and OnReturnWeapon would go back to that
        // instead of the weapon held before.
        kx_Gun* melee = equipped(3);
        if (melee && melee->m_AllowQuickFire && currentWeaponIndex != 3 && !isFastFire)
            DoFastKnifeShot();
    }
    if (kx_GameInput::GetButton(KeyCode::G, GameInputType::Down)) {
        kx_Gun* lethal = equipped(2);
        if (lethal && lethal->AllowQuickFire() && currentWeaponIndex != 2 && !isFastFire)
            DoSingleGrenadeThrow();
    }
    const float wheel = engine::Input::GetAxis("Mouse ScrollWheel");
    if (wheel > 0.0f)
        SwitchNext();
    else if (wheel < 0.0f)
        SwitchPrevious();
}

// [SECTION] switching

kx_Gun* kx_GunManager::equipped(int slot) const {
    // An empty slot and an index outside 0..3 both give null, so callers need only one test and no
    // range check.
    return slot >= 0 && slot < kSlots ? PlayerEquip[static_cast<std::size_t>(slot)].get() : nullptr;
}

// Walks AllGuns and not the slots, because a weapon that was just replaced has already left its
// slot while its model may still be active.
void kx_GunManager::deactivateAll() {
    for (auto& gun : AllGuns)
        if (gun && gun->gameObject().activeSelf()) gun->gameObject().SetActive(false);
}

void kx_GunManager::raiseChange(const kx_Gun* gun) {
    // Listeners receive -1 when no weapon is in hand.
    kx_EventHandler::ChangeWeaponEvent(gun ? gun->GunID : -1);
}

void kx_GunManager::playHeadState(const char* state) {
    if (HeadAnimator && HeadAnimator->hasController() &&
        HeadAnimator->HasState(0, engine::Animator::StringToHash(state)))
        HeadAnimator->Play(state, 0, 0.0f);
}

// Refuses the slot already in hand, an empty slot, a weapon that cannot be taken, an open chat and
// a change already in progress. A refusal leaves the index and PreviousGun untouched.
void kx_GunManager::ChangeCurrentWeaponTo(int nextSlotID) {
    if (nextSlotID == currentWeaponIndex || !CanSwich) return;
    kx_Gun* next = equipped(nextSlotID);
    if (!next) return;
    const kx_GameData* data = kx_GameData::Instance();
    if ((data && data->isChating) || !next->CanBeTaken()) return;
    PreviousGun = currentWeaponIndex;
    // Read before the index moves; afterwards equipped(currentWeaponIndex) would be the new
    // weapon, and changeGun would hide the wrong one.
    kx_Gun* outgoing = equipped(currentWeaponIndex);
    currentWeaponIndex = nextSlotID;
    StartCoroutine(changeGun(outgoing, nextSlotID));
}

engine::Routine kx_GunManager::changeGun(kx_Gun* outgoingRaw, int newID) {
    engine::Handle<kx_Gun> outgoing(outgoingRaw);
    CanSwich = false;
    if (kx_WeaponHUD* hud = kx_WeaponHUD::Instance()) hud->MarkSlot(newID);
    const float hide = outgoing ? outgoing->DisableWeapon(false) : 0.0f;
    // The styles differ in how long the old weapon keeps the hand. With a hide time of 0.6 s and
    // the default SwichTime of 1.0 s, HideAndDraw waits 1.0 s, HideCompletelyAndThenDraw waits 0.6
    // s, and CounterStrike switches the old model off and does not wait.
    switch (changeWeaponStyle) {
        case ChangeWeaponStyle::HideAndDraw:
            playHeadState("SwichtGun");
            co_await engine::WaitForSeconds{SwichTime};
            break;
        case ChangeWeaponStyle::HideCompletelyAndThenDraw:
            playHeadState("SwichtGun");
            co_await engine::WaitForSeconds{hide};
            break;
        case ChangeWeaponStyle::CounterStrike:
            if (outgoing) outgoing->gameObject().SetActive(false);
            break;
    }
    deactivateAll();
    // The slot is read after the wait, so a weapon placed in it meanwhile is the one drawn.
    // TakeWeapon must be forced because CanSwich is still false here.
    kx_Gun* next = equipped(newID);
    if (next) TakeWeapon(next, true);
    // Set here as well as in TakeWeapon, so that a slot which has become empty does not leave
    // switching locked.
    CanSwich = true;
    raiseChange(next);
}

// Tries just the neighbouring slot, wrapping from 3 to 0; if that one is empty the weapon stays
// and no further slot is tried. The result is the slot after the attempt, since
// ChangeCurrentWeaponTo moves the index before its animation ends.
int kx_GunManager::SwitchNext() {
    const int target = (currentWeaponIndex + 1) % kSlots;
    if (equipped(target)) ChangeCurrentWeaponTo(target);
    return currentWeaponIndex;
}

int kx_GunManager::SwitchPrevious() {
    // The wrap is written out because (0 - 1) % 4 is -1 in C++, not 3.
    const int target = currentWeaponIndex == 0 ? kSlots - 1 : currentWeaponIndex - 1;
    if (equipped(target)) ChangeCurrentWeaponTo(target);
    return currentWeaponIndex;
}

void kx_GunManager::TakeWeapon(kx_Gun* gun, bool forced) {
    // Activates the given model without putting any other away, so the caller has to do that
    // first. Forced calls come from the change routines, which hold CanSwich false themselves.
    if (!gun || !(CanSwich || forced)) return;
    gun->gameObject().SetActive(true);
    CanSwich = true;
}

void kx_GunManager::ChangeTo(int gunID) {
    kx_Gun* gun = GetGunOnListById(gunID);
    if (!gun || !CanSwich) return;
    gun->Initialized();
    // The old weapon is read before its slot is overwritten. The index stays the same, so
    // changeGun hides the old model and then draws the new one from the same slot.
    kx_Gun* outgoing = equipped(currentWeaponIndex);
    PlayerEquip[static_cast<std::size_t>(currentWeaponIndex)] = gun;
    StartCoroutine(changeGun(outgoing, currentWeaponIndex));
}

// Unlike ChangeTo this neither waits nor tests CanSwich, so it also works while ordinary switching
// is locked. An unknown id changes nothing.
void kx_GunManager::ChangeToInstant(int gunID) {
    kx_Gun* gun = GetGunOnListById(gunID);
    if (!gun) return;
    gun->Initialized();
    // The old model goes off before the new one comes on. If both are the same weapon, this order
    // leaves it active.
    if (kx_Gun* inHand = equipped(currentWeaponIndex)) inHand->gameObject().SetActive(false);
    PlayerEquip[static_cast<std::size_t>(currentWeaponIndex)] = gun;
    gun->gameObject().SetActive(true);
    CurrentGun = gun;
    raiseChange(gun);
}

// [SECTION] match control

void kx_GunManager::BlockAllWeapons() {
    // Only the models go dark; the slots and the index are kept so that ReleaseWeapons can bring
    // the same weapon back.
    for (int i = 0; i < kSlots; ++i)
        if (kx_Gun* gun = equipped(i)) gun->gameObject().SetActive(false);
    if (kx_Crosshair* crosshair = kx_Crosshair::Instance()) {
        crosshair->Show(false);
        crosshair->Block(true);
    }
    CanSwich = false;
    if (auto* owner = GetComponentInParent<IWeaponOwner>()) owner->SetWeaponBlocked(true);
}

void kx_GunManager::ReleaseWeapons(bool takeFirst) {
    // Must come before TakeWeapon below, which is called unforced and would do nothing while
    // CanSwich is false.
    CanSwich = true;
    if (kx_Crosshair* crosshair = kx_Crosshair::Instance()) {
        crosshair->Block(false);
        crosshair->Show(true);
    }
    if (takeFirst) currentWeaponIndex = 0;
    TakeWeapon(equipped(currentWeaponIndex), false);
    if (auto* owner = GetComponentInParent<IWeaponOwner>()) owner->SetWeaponBlocked(false);
}

void kx_GunManager::UnEquipEverything() {
    for (int i = 0; i < kSlots; ++i) {
        if (kx_Gun* gun = equipped(i)) gun->gameObject().SetActive(false);
        PlayerEquip[static_cast<std::size_t>(i)] = nullptr;
    }
    // Cleared along with the slots, since GetCurrentWeapon would otherwise still return the weapon
    // held before. AllGuns is kept, so a later pickup can fill the slots again.
    CurrentGun = nullptr;
    if (kx_Crosshair* crosshair = kx_Crosshair::Instance()) {
        crosshair->Show(false);
        crosshair->Block(true);
    }
    raiseChange(nullptr);
    if (kx_WeaponHUD* hud = kx_WeaponHUD::Instance()) hud->ShowSlotBar(false);
}

// [SECTION] pickups and drops

bool kx_GunManager::slotAccepts(GunType type, int slot) const {
    const kx_GameData* data = kx_GameData::Instance();
    // Without a slot ruler every weapon fits every slot.
    if (!data || !data->weaponSlotRuler) return true;
    return data->weaponSlotRuler->CanBeOnSlot(type, slot);
}

std::array<int, 2> kx_GunManager::DropInfo(const kx_Gun& gun) const {
    // With Bullets ammunition numberOfClips counts single rounds, so the spare is turned into
    // magazines for the drop; SetUpPickUpWeapon multiplies it back into rounds.
    const int spare =
        gun.AmmoType == AmmunitionType::Bullets ? gun.GetCompactClips() : gun.numberOfClips;
    return {spare, gun.bulletsLeft};
}

namespace {
// The map's floor-weapon manager of the current world, found at each drop: it is a scene
// object that may come and go with the map, so nothing of it is kept.
class MapFloorWeapons final : public IGunPickUpManager {
  public:
    void ThrowGun(int gunID, engine::Vector3 point, std::array<int, 2> info,
                  bool autoDestroy) override {
        if (kx_GunPickUpManager* floor = kx_GunPickUpManager::Instance())
            floor->ThrowGun(gunID, point, info, autoDestroy);
    }
};
}  // namespace

IGunPickUpManager* kx_GunManager::floorWeapons() const {
    if (IGunPickUpManager* own = pickupManager.get()) return own;
    // The adapter holds no state, so one shared instance is enough. The null result tells callers
    // that there is nowhere to drop a weapon.
    static MapFloorWeapons map;
    return kx_GunPickUpManager::Instance() ? &map : nullptr;
}

engine::Vector3 kx_GunManager::throwPoint() const {
    return TrowPoint ? TrowPoint->position() : transform().position();
}

// Tries three outcomes in order: ammunition for a weapon already carried, an empty slot that fits,
// then a replacement. Without a floor manager, or with an id that is not in AllGuns, it logs a
// warning and changes nothing.
void kx_GunManager::PickUpGun(const GunPickUpData& e) {
    if (!floorWeapons()) {
        engine::Log::Warning("Need a 'Pick Up Manager' in the scene!");
        return;
    }
    kx_Gun* gun = nullptr;
    for (auto& g : AllGuns)
        if (g && g->GunID == e.ID) gun = g.get();
    if (!gun) {
        engine::Log::Warning("The weapon " + std::to_string(e.ID) +
                             " is not listed in this player prefab.");
        return;
    }
    gun->Initialized();

    // Already carried: the pickup is ammunition for it, full magazines of its own size.
    for (int i = 0; i < kSlots; ++i) {
        kx_Gun* held = equipped(i);
        if (!held || held->GunID != e.ID) continue;
        // Multiplied in 64 bits because the count comes from an event and could overflow an int.
        // Three magazines of 30 give 90 rounds; a negative count gives none.
        const std::int64_t rounds = std::int64_t{std::max(0, e.Clips)} * held->bulletsPerClip;
        held->OnPickUpAmmo(saturate(rounds, std::numeric_limits<int>::max()), 1, e.ID);
        return;
    }

    const GunType type = gun->Info().Type;
    const bool switchOnEmpty = EquipPickUpMode == AutoChangeOnPickup::Always ||
                               EquipPickUpMode == AutoChangeOnPickup::OnlyOnEmptySlots;
    const bool switchOnReplace = EquipPickUpMode == AutoChangeOnPickup::Always ||
                                 EquipPickUpMode == AutoChangeOnPickup::OnlyOnReplacements;

    // An empty slot that takes the weapon's family.
    for (int i = 0; i < kSlots; ++i) {
        if (equipped(i) || !slotAccepts(type, i)) continue;
        SetUpPickUpWeapon(e, *gun, i);
        if (switchOnEmpty) {
            kx_Gun* inHand = equipped(currentWeaponIndex);
            // The weapon in hand is put away here and null is passed to the routine as the current
            // one, because the routine drops whatever current weapon it is given and this one
            // stays in its slot.
            if (inHand) inHand->DisableWeapon(false);
            PreviousGun = currentWeaponIndex;
            currentWeaponIndex = i;
            StartCoroutine(switchToPickUpGun(nullptr, gun, {0, 0}, i));
        }
        return;
    }

    // Every fitting slot is taken: replace.
    if (!slotAccepts(type, currentWeaponIndex)) {
        for (int i = 0; i < kSlots; ++i) {
            if (!slotAccepts(type, i)) continue;
            kx_Gun* old = equipped(i);
            // The old weapon's ammunition is recorded now, before it is put away and the pickup
            // delay passes, and travels with the routine to the drop.
            const std::array<int, 2> info = old ? DropInfo(*old) : std::array<int, 2>{0, 0};
            SetUpPickUpWeapon(e, *gun, i);
            if (switchOnReplace) {
                currentWeaponIndex = i;
                StartCoroutine(switchToPickUpGun(old, gun, info, i));
            } else if (old) {
                // Without a switch there is no routine to drop the old weapon, so it is thrown at
                // once and the hand stays as it is.
                floorWeapons()->ThrowGun(old->GunID, throwPoint(), info, false);
            }
            return;
        }
    }
    kx_Gun* old = equipped(currentWeaponIndex);
    const std::array<int, 2> info = old ? DropInfo(*old) : std::array<int, 2>{0, 0};
    SetUpPickUpWeapon(e, *gun, currentWeaponIndex);
    // Runs whatever EquipPickUpMode says: the weapon in hand has just lost its slot, so the new
    // one has to be drawn.
    StartCoroutine(switchToPickUpGun(old, gun, info, currentWeaponIndex));
}

void kx_GunManager::SetUpPickUpWeapon(const GunPickUpData& data, kx_Gun& gun, int slot) {
    // Read before Setup(true), so that it reflects the rounds the weapon had before this pickup.
    const bool hadOne = gun.bulletsLeft > 0;
    PlayerEquip[static_cast<std::size_t>(slot)] = &gun;
    gun.Setup(true);
    if (gun.Info().Type == GunType::Grenade) {
        // A picked-up grenade is always ready to throw. If one was ready before, the new one is
        // added to the spares instead.
        gun.bulletsLeft = std::max(1, gun.bulletsLeft);
        if (hadOne)
            gun.numberOfClips =
                saturate(std::int64_t{gun.numberOfClips} + 1, std::numeric_limits<int>::max());
    } else {
        // The values come from the dropping client's event: kept within the weapon's own
        // magazine and cap. The spare is the dropped full magazines of this weapon's size.
        gun.bulletsLeft = std::clamp(data.Bullets, 0, gun.bulletsPerClip);
        const int clips = std::max(0, data.Clips);
        if (gun.AmmoType == AmmunitionType::Bullets) {
            // Here the cap is in rounds: with 30 per magazine and at most 4 magazines it is 120,
            // so 6 dropped magazines (180 rounds) are cut to 120. In the other branch the spare
            // counts magazines, and the same drop gives 4.
            const std::int64_t cap = std::int64_t{gun.bulletsPerClip} * gun.maxNumberOfClips;
            gun.numberOfClips = saturate(std::int64_t{clips} * gun.bulletsPerClip, cap);
        } else {
            gun.numberOfClips = std::min(clips, gun.maxNumberOfClips);
        }
    }
    if (kx_WeaponHUD* hud = kx_WeaponHUD::Instance())
        hud->SetSlot(slot, gun.Info().GunIcon, gun.Info().Name);
}

engine::Routine kx_GunManager::switchToPickUpGun(kx_Gun* currentRaw, kx_Gun* nextRaw,
                                                 std::array<int, 2> info, int newSlotID) {
    // Both weapons are used again after the wait, when they may be gone. The handles can be tested
    // then; the raw pointers could not.
    engine::Handle<kx_Gun> current(currentRaw);
    engine::Handle<kx_Gun> next(nextRaw);
    CanSwich = false;
    playHeadState("TakeGun");
    if (current) current->DisableWeapon(false);
    if (kx_WeaponHUD* hud = kx_WeaponHUD::Instance()) hud->MarkSlot(newSlotID);
    co_await engine::WaitForSeconds{PickUpTime};
    deactivateAll();
    if (next) TakeWeapon(next.get(), true);
    // The old weapon reaches the floor only after the delay, and the floor manager is looked up
    // then, not before it. For a pickup into an empty slot current is null and nothing is thrown.
    if (IGunPickUpManager* floor = floorWeapons(); current && floor)
        floor->ThrowGun(current->GunID, throwPoint(), info, false);
    raiseChange(next.get());
    if (kx_WeaponHUD* hud = kx_WeaponHUD::Instance()) hud->ShowSlotBar(true);
    CanSwich = true;
}

void kx_GunManager::ThrwoCurrent(bool AutoDestroy) { ThrwoCurrent(AutoDestroy, throwPoint()); }

// Passes the id and ammunition of the weapon in hand to the floor manager. The slot, the model and
// the index are left as they are.
void kx_GunManager::ThrwoCurrent(bool AutoDestroy, engine::Vector3 throwPosition) {
    kx_Gun* gun = equipped(currentWeaponIndex);
    IGunPickUpManager* floor = floorWeapons();
    if (!gun || !floor) return;
    floor->ThrowGun(gun->GunID, throwPosition, DropInfo(*gun), AutoDestroy);
}

// [SECTION] quick actions

void kx_GunManager::DoFastKnifeShot() {
    kx_Gun* knife = equipped(3);
    if (!knife || knife->Info().Type != GunType::Knife) return;
    isFastFire = true;
    // PreviousGun is saved before the index moves to 3. From slot 0, PreviousGun becomes 0 and the
    // index 3, until OnReturnWeapon sets the index back to 0.
    PreviousGun = currentWeaponIndex;
    currentWeaponIndex = 3;
    if (kx_Gun* previous = equipped(PreviousGun)) previous->gameObject().SetActive(false);
    // The knife must be active before QuickMelee, which starts a coroutine on it.
    knife->gameObject().SetActive(true);
    knife->QuickMelee([this] { OnReturnWeapon(); });
    CanSwich = false;
}

// Same course as the quick knife, through slot 2; fastGrenade runs the callback once its throw is
// over.
void kx_GunManager::DoSingleGrenadeThrow() {
    kx_Gun* lethal = equipped(2);
    if (!lethal || lethal->Info().Type != GunType::Grenade) return;
    isFastFire = true;
    PreviousGun = currentWeaponIndex;
    currentWeaponIndex = 2;
    if (kx_Gun* previous = equipped(PreviousGun)) previous->gameObject().SetActive(false);
    lethal->gameObject().SetActive(true);
    lethal->FastGrenadeFire([this] { OnReturnWeapon(); });
    CanSwich = false;
}

// Ends both quick actions, and throwGrenade also calls it when the last grenade is spent. It is
// the step that unlocks CanSwich and isFastFire after a quick action, so each quick routine has to
// reach its callback.
void kx_GunManager::OnReturnWeapon() {
    if (kx_Gun* inHand = equipped(currentWeaponIndex)) inHand->gameObject().SetActive(false);
    currentWeaponIndex = PreviousGun;
    kx_Gun* back = equipped(currentWeaponIndex);
    if (back) back->gameObject().SetActive(true);
    CanSwich = true;
    isFastFire = false;
    raiseChange(back);
}

// [SECTION] queries and helpers

void kx_GunManager::SetInfinityAmmoToAllEquippeds(bool infinity) {
    // Covers every listed weapon and not just the slots, so one picked up later has the setting
    // too.
    for (auto& gun : AllGuns)
        if (gun) gun->SetInifinityAmmo(infinity);
}

kx_Gun* kx_GunManager::GetCurrentWeapon() const {
    if (CurrentGun) return CurrentGun.get();
    return equipped(currentWeaponIndex);
}

int kx_GunManager::TouchGunIDInSlot(int slot) const {
    const kx_Gun* gun = equipped(slot);
    return gun ? gun->GunID : -1;
}

int kx_GunManager::GetCurrentGunID() const {
    const kx_Gun* gun = GetCurrentWeapon();
    return gun ? gun->GunID : -1;
}

kx_Gun* kx_GunManager::GetGunOnListById(int id) const {
    for (const auto& gun : AllGuns)
        if (gun && gun->GunID == id) return gun.get();
    engine::Log::Warning("The FPWeapon: " + std::to_string(id) +
                         " has not been added on this player prefab.");
    return nullptr;
}

// States 0 to 2 go to the Reload parameter and restore normal speed, which state 3 may have
// changed. State 3 fades into Insert at the given speed, with 1 used for zero or a negative value.
// Other states do nothing.
void kx_GunManager::HeadAnimation(int state, float speed) {
    if (!HeadAnimator || !HeadAnimator->hasController()) return;
    if (state >= 0 && state <= 2) {
        if (HeadAnimator->HasParameter("Reload")) HeadAnimator->SetInteger("Reload", state);
        HeadAnimator->speed = 1.0f;
    } else if (state == 3) {
        HeadAnimator->speed = speed > 0.0f ? speed : 1.0f;
        if (HeadAnimator->HasState(0, engine::Animator::StringToHash("Insert")))
            HeadAnimator->CrossFadeInFixedTime("Insert", 0.2f, 0);
    }
}

void kx_GunManager::PlaySound(int id) {
    if (id == 0 && ASource && SwitchFireAudioClip) ASource->PlayOneShot(SwitchFireAudioClip);
}
