// kx_Gun, life cycle and frame: creation and set-up, draw and put-away, the per-frame input,
// aim, upper-body state and spread.
#include "weapons/kx_gun.h"

#include <algorithm>

#include "core/kx_event_handler.h"
#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_object_pooling.h"
#include "input/kx_auto_weapon_fire.h"
#include "input/kx_game_input.h"
#include "input/kx_touch_helper.h"
#include "periphery/kx_crosshair.h"
#include "periphery/kx_weapon_hud.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/material.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "weapons/i_weapon.h"
#include "weapons/i_weapon_owner.h"
#include "weapons/kx_gun_manager.h"
#include "weapons/kx_recoil.h"
#include "weapons/kx_weapon_animation.h"
#include "weapons/kx_weapon_bob.h"
#include "weapons/kx_weapon_sway.h"
#include "weapons/kx_weapon_template.h"

using engine::Vector3;

namespace {
// Used when there are no runtime settings, and passed as the fallback for the setting itself.
constexpr float kDefaultWeaponFov = 55.0f;

// An absent sound becomes a null clip, which is why the code tests a clip before playing it.
engine::AudioClipRef clipOf(const kx_WeaponSound& s) {
    return s.present() ? engine::AudioClip::Create(s.name, s.length) : nullptr;
}
}  // namespace

// Has to run before Initialized, which keeps spreadMinMax as the unaimed range and fills the
// magazine and the spare ammo from the clip numbers copied here.
void kx_Gun::ApplyTemplate(const kx_WeaponTemplate& d) {
    GunID = d.GunID;
    BindInfo();
    CrossHairScale = d.CrossHairScale;
    bulletInstanceMethod = d.bulletInstanceMethod;
    BulletName = d.BulletName;
    AimPosition = d.AimPosition;
    DefaultPos = d.DefaultPos;
    // The gun starts at its hip position; updateAim later switches CurrentPos between this and
    // AimPosition.
    CurrentPos = d.DefaultPos;
    useSmooth = d.useSmooth;
    AimSmooth = d.AimSmooth;
    aimZoom = d.aimZoom;
    CanAuto = d.CanAuto;
    CanSemi = d.CanSemi;
    CanSingle = d.CanSingle;
    pelletsPerShot = d.pelletsPerShot;
    delayForSecondFireSound = d.delayForSecondFireSound;
    roundsPerBurst = d.roundsPerBurst;
    lagBetweenBurst = d.lagBetweenBurst;
    ThrowByAnimation = d.ThrowByAnimation;
    impactForce = d.impactForce;
    bulletSpeed = d.bulletSpeed;
    AutoReload = d.AutoReload;
    m_AllowQuickFire = d.m_AllowQuickFire;
    reloadPer = d.reloadPer;
    bulletsPerClip = d.bulletsPerClip;
    numberOfClips = d.numberOfClips;
    maxNumberOfClips = d.maxNumberOfClips;
    DelayFire = d.DelayFire;
    spreadMinMax = d.spreadMinMax;
    spreadAimMultiplier = d.spreadAimMultiplier;
    spreadPerSecond = d.spreadPerSecond;
    decreaseSpreadPerSec = d.decreaseSpreadPerSec;
    AimSwayAmount = d.AimSwayAmount;
    RecoilAmount = d.RecoilAmount;
    RecoilSpeed = d.RecoilSpeed;
    SoundReloadByAnim = d.SoundReloadByAnim;
    TakeSound = clipOf(d.TakeSound);
    FireSound = clipOf(d.FireSound);
    DryFireSound = clipOf(d.DryFireSound);
    ReloadSound = clipOf(d.ReloadSound);
    ReloadSound2 = clipOf(d.ReloadSound2);
    ReloadSound3 = clipOf(d.ReloadSound3);
    BlockAimFoV = d.BlockAimFoV;
    HaveInfinityAmmo = d.HaveInfinityAmmo;
    canBeTakenWhenIsEmpty = d.canBeTakenWhenIsEmpty;
}

float kx_Gun::now() const { return engine::Time::time(); }

kx_GunManager* kx_Gun::gunManager() const { return manager_.get(); }

kx_ObjectPooling* kx_Gun::pooling() const { return kx_ObjectPooling::Instance(); }

// [SECTION] creation and set-up

void kx_Gun::Awake() {
    kx_GunBase::Awake();
    _anim = GetComponentInChildren<kx_WeaponAnimation>(true);
}

// Runs its body once. Owner and manager are searched upwards from the gun, while bob, sway and
// recoil are searched down from the root, inactive objects included. A gun without an owner still
// works, but gets no cameras from here.
void kx_Gun::Initialized() {
    if (isInitialized) return;
    owner_ = GetComponentInParent<IWeaponOwner>();
    manager_ = GetComponentInParent<kx_GunManager>();
    engine::Transform& root = transform().root();
    GunBob = root.gameObject().GetComponentInChildren<kx_WeaponBob>(true);
    SwayGun = root.gameObject().GetComponentInChildren<kx_WeaponSway>(true);
    RecoilManager = root.gameObject().GetComponentInChildren<kx_Recoil>(true);
    if (!Source) Source = GetComponent<engine::AudioSource>();
    // Shots get a source of their own when none is assigned, with playOnAwake off so that adding
    // it makes no sound.
    if (!FireSource) {
        auto& made = gameObject().AddComponent<engine::AudioSource>();
        made.playOnAwake = false;
        FireSource = &made;
    }
    if (owner_) {
        PlayerCamera = owner_->PlayerCamera();
        WeaponCamera = owner_->WeaponCamera();
    }
    if (!_anim) _anim = GetComponentInChildren<kx_WeaponAnimation>(true);
    // Saved before updateAim starts to rewrite spreadMinMax; this copy is the base that each
    // frame's range is derived from.
    defaultSpreadRange = spreadMinMax;
    spread = spreadMinMax.x;
    // Must be known before Setup, which uses it to decide whether spare ammo is counted in rounds
    // or in clips.
    if (const kx_GameData* data = kx_GameData::Instance()) AmmoType = data->AmmoType;
    if (kx_Crosshair* crosshair = kx_Crosshair::Instance()) crosshair->Block(false);
    // Keeps a muzzle that was saved earlier by OverrideMuzzlePoint, since muzzlePoint may already
    // be the override.
    if (!defaultMuzzlePoint) defaultMuzzlePoint = muzzlePoint;
    // Until this is set OnEnable plays no draw and OnUpdate does nothing.
    isInitialized = true;
    Setup(false);
    // Comes last so that the custom fire logic receives a gun that is fully set up.
    if (WeaponBinding) WeaponBinding->Initialitate(*this);
}

void kx_Gun::Setup(bool initial) {
    bulletsLeft = bulletsPerClip;
    // The transform's actual place wins over the position given by the template.
    DefaultPos = transform().localPosition();
    CurrentPos = DefaultPos;
    float weaponFov = kDefaultWeaponFov;
    if (kx_GameData* data = kx_GameData::Instance())
        if (auto* settings = data->RuntimeSettings())
            weaponFov = settings->GetSettingOf("Weapon FOV").asFloat(kDefaultWeaponFov);
    SetDefaultWeaponCameraFOV(weaponFov);
    if (!initial) {
        if (SwayGun) {
            // Kept because updateAim overwrites the sway's values while aiming and needs these to
            // restore them.
            m_defaultSwaySmooth = SwayGun->Smoothness;
            m_defaultSwayAmount = SwayGun->delayAmplitude;
        }
        if (AmmoType == AmmunitionType::Bullets) {
            // In Bullets mode numberOfClips changes meaning from clips to spare rounds: 5 clips of
            // 30 become 150. The product is taken in 64 bits and capped, so large values cannot
            // overflow an int. A second pass would multiply again, 150 to 4500, so this must run
            // once per gun.
            const long long spare = static_cast<long long>(numberOfClips) * bulletsPerClip;
            numberOfClips = static_cast<int>(std::clamp<long long>(spare, 0, 1'000'000'000));
        }
    }
    m_canAim = true;
    BindInfo();
    const GunType type = Info().Type;
    // Only shotguns and snipers keep the reload style they were given; other types always change a
    // whole magazine.
    if (type != GunType::Shotgun && type != GunType::Sniper) reloadPer = ReloadPer::Magazine;
}

void kx_Gun::SetDefaultWeaponCameraFOV(float fov) {
    if (WeaponCamera) WeaponCamera->fieldOfView = fov;
}

// [SECTION] draw and put-away

void kx_Gun::OnEnable() {
    kx_GunBase::OnEnable();
    // Comes before the initialization check, so touch buttons are bound even on an enable that
    // stops at the next line.
    if (world().isTouch()) subscribeTouch();
    if (!isInitialized) return;
    if (Source && TakeSound) Source->PlayOneShot(TakeSound);
    // Firing is locked until DrawComplete, which runs after the draw animation, or at once when
    // there is none or it has no length.
    m_canFire = false;
    UpdateUI();
    if (_anim) {
        const float draw = _anim->DrawWeapon();
        if (draw > 0.0f)
            Invoke(
                "DrawComplete", [this] { DrawComplete(); }, draw);
        else
            DrawComplete();
    } else {
        DrawComplete();
    }
    subscribe();
    if (kx_Crosshair* crosshair = kx_Crosshair::Instance())
        crosshair->SetupCrosshairForWeapon(CrossHairScale);
    if (kx_WeaponHUD* hud = kx_WeaponHUD::Instance()) {
        hud->SetFireType(FireTypeLabel());
        hud->SetWeaponName(Info().Name);
    }
    const kx_GameData* data = kx_GameData::Instance();
    if (owner_ && data && data->doSpawnHandMeshEffect) {
        // The renderer list is gathered once and then reused by later draws and by
        // SetWeaponRendersActive.
        if (weaponRenders.empty())
            weaponRenders = gameObject().GetComponentsInChildren<engine::Renderer>(true);
        owner_->DoSpawnWeaponRenderEffect(weaponRenders);
    }
    showAmmoLaunchers(bulletsLeft > 0);
}

void kx_Gun::DrawComplete() {
    m_canFire = true;
    m_canAim = true;
    // inReloadMode marks a reload cut short by putting the gun away; it starts anew 0.2 s after
    // the draw ends.
    if (inReloadMode)
        Invoke(
            "ResumeReload", [this] { Reload(0.0f); }, 0.2f);
}

void kx_Gun::OnDisable() {
    unsubscribe();
    unsubscribeTouch();
    alreadyKnife = false;
    StopAllCoroutines();
    // Routines stopped mid-way leave no state behind: a reload resumes on the next draw, and
    // a burst or throw cut short does not block the next one.
    if (isReloading) {
        inReloadMode = true;
        isReloading = false;
    }
    // Stopped routines never reach their own clean-up, so their running flags are cleared by hand.
    reloadRunning_ = false;
    isBursting = false;
    grenadeFired = false;
    isAiming = false;
    isFiring = false;
    lastAimState = false;
    // A muzzle override lasts no longer than the draw it was set in.
    ResetDefaultMuzzlePoint();
    kx_GunBase::OnDisable();
}

kx_Gun::kx_Gun() = default;
kx_Gun::~kx_Gun() = default;  // IWeapon is complete here

// The subscription flags make these calls harmless when OnDisable has already removed the
// handlers. Handlers left behind would call into a destroyed gun.
void kx_Gun::OnDestroy() {
    unsubscribe();
    unsubscribeTouch();
    kx_GunBase::OnDestroy();
}

// Locks aim and fire at once, then returns the hide animation's value, or 0 without an animation,
// in which case there is nothing to wait for.
float kx_Gun::DisableWeapon(bool isFastKill) {
    m_canAim = false;
    m_canFire = false;
    // An unfinished reload is remembered here so that DrawComplete can take it up on the next
    // draw.
    if (isReloading) {
        inReloadMode = true;
        isReloading = false;
    }
    if (manager_) manager_->HeadAnimation(0, 1.0f);
    // On a fast kill the running routines are left alone here; OnDisable stops them when the gun
    // is switched off.
    if (!isFastKill) {
        StopAllCoroutines();
        reloadRunning_ = false;
        isBursting = false;
    }
    return _anim ? _anim->HideWeapon() : 0.0f;
}

// The flag keeps repeated enables from binding twice, which would make one ammo pick-up count
// twice.
void kx_Gun::subscribe() {
    if (subscribed_) return;
    subscribed_ = true;
    kx_EventHandler::onAmmoPickUp +=
        kx_EventHandler::EventAmmoKit::Bind<&kx_Gun::OnPickUpAmmo>(this);
    kx_EventHandler::onRoundEnd += kx_EventHandler::VoidEvent::Bind<&kx_Gun::onRoundEnd>(this);
}

void kx_Gun::unsubscribe() {
    if (!subscribed_) return;
    subscribed_ = false;
    // Removal has to name the same method and object as the binding in subscribe.
    kx_EventHandler::onAmmoPickUp -=
        kx_EventHandler::EventAmmoKit::Bind<&kx_Gun::OnPickUpAmmo>(this);
    kx_EventHandler::onRoundEnd -= kx_EventHandler::VoidEvent::Bind<&kx_Gun::onRoundEnd>(this);
}

// Touch has a flag of its own because it is bound on enables that never get as far as subscribe.
void kx_Gun::subscribeTouch() {
    if (touchSubscribed_) return;
    touchSubscribed_ = true;
    kx_TouchHelper::OnFireClick += kx_TouchHelper::ButtonEvent::Bind<&kx_Gun::OnFire>(this);
    kx_TouchHelper::OnReload += kx_TouchHelper::ButtonEvent::Bind<&kx_Gun::OnReload>(this);
}

void kx_Gun::unsubscribeTouch() {
    if (!touchSubscribed_) return;
    touchSubscribed_ = false;
    kx_TouchHelper::OnFireClick -= kx_TouchHelper::ButtonEvent::Bind<&kx_Gun::OnFire>(this);
    kx_TouchHelper::OnReload -= kx_TouchHelper::ButtonEvent::Bind<&kx_Gun::OnReload>(this);
}

// Three answers: no value means automatic fire is not in use and the player's buttons decide; true
// or false means the assistant decides and the fire button is ignored. A gun without a manager
// counts as in a started game.
std::optional<bool> kx_Gun::autoFireDecision() {
    const kx_GameData* data = kx_GameData::Instance();
    if (!data || !data->AutoWeaponFire) return std::nullopt;
    kx_AutoWeaponFire* assistant = kx_AutoWeaponFire::Instance();
    if (!assistant || !assistant->isActiveAndEnabled()) return std::nullopt;
    const bool started = manager_ ? manager_->isGameStarted : true;
    return started && kx_GameInput::Accepting() && assistant->Fire();
}

// OnUpdate returns at its first check while this is false, so input, aim and spread all stand
// still.
void kx_Gun::onRoundEnd() { m_enable = false; }

// [SECTION] gates

bool kx_Gun::CanFire() const {
    if (bulletsLeft <= 0 || !m_canFire || isReloading) return false;
    const kx_GameData* data = kx_GameData::Instance();
    const bool running = owner_ && owner_->ControllerState() == PlayerState::Running;
    // Running blocks fire unless the game data allows it. Missing game data counts as not allowed,
    // a missing owner as not running.
    return (data && data->CanFireWhileRunning) || !running;
}

bool kx_Gun::CanAiming() const {
    const GunType type = Info().Type;
    const bool running = owner_ && owner_->ControllerState() == PlayerState::Running;
    // Grenades and knives cannot aim, and starting to run ends an aim even while the button is
    // still held.
    return type != GunType::Grenade && type != GunType::Knife && m_canAim && !running;
}

bool kx_Gun::CanReload() const {
    const bool running = owner_ && owner_->ControllerState() == PlayerState::Running;
    // Refuses a full magazine, empty reserves, a running player and a reload already under way.
    if (bulletsLeft >= bulletsPerClip || numberOfClips <= 0 || running || isReloading) return false;
    return Info().Type != GunType::Knife || nextFireTime >= now();
}

bool kx_Gun::AllowQuickFire() const {
    // nextFireTime is again the time of the last shot: with FireRate 0.1 and a shot at 5.0, 5.05
    // is too early and 5.2 is allowed.
    return m_AllowQuickFire && bulletsLeft > 0 && Info().FireRate < now() - nextFireTime;
}

bool kx_Gun::CanBeTaken() const {
    return canBeTakenWhenIsEmpty || bulletsLeft > 0 || numberOfClips > 0;
}

// Turns spare rounds back into whole clips: 95 rounds with 30 per clip give 3, the rest being
// dropped. The size test avoids a division by zero.
int kx_Gun::GetCompactClips() const {
    return bulletsPerClip > 0 ? numberOfClips / bulletsPerClip : 0;
}

// [SECTION] every frame

kx_Gun::FrameInput kx_Gun::readInput() const {
    FrameInput in;
    const bool started = manager_ ? manager_->isGameStarted : true;
    // Leaves before any key is read, so nothing pressed before the start or while input is blocked
    // reaches the gun.
    if (!started || !kx_GameInput::Accepting()) return in;
    in.firePressed = engine::Input::GetKeyDown(engine::KeyCode::Mouse0);
    in.fireHeld = engine::Input::GetKey(engine::KeyCode::Mouse0);
    in.aimHeld = engine::Input::GetKey(engine::KeyCode::Mouse1);
    in.reloadPressed = kx_GameInput::Reload(GameInputType::Down);
    in.fireModePressed = engine::Input::GetKeyDown(engine::KeyCode::B);
    if (world().isTouch()) {
        // Taps arrive through the OnFireClick event, so a mouse press must not count as a second
        // trigger here.
        in.firePressed = false;
        in.fireHeld = owner_ && owner_->TouchFireHeld();
        in.aimHeld = owner_ && owner_->TouchAiming();
    }
    return in;
}

// The order matters: shots first, then aim, reload and fire mode, and last the pose and spread,
// which build on the isAiming and isFiring values settled above them.
void kx_Gun::OnUpdate() {
    if (!m_enable || !isInitialized) return;
    const FrameInput in = readInput();
    const GunType type = Info().Type;
    const bool touch = world().isTouch();

    std::optional<bool> autoFire;
    if (touch) {
        // An empty result falls through to the held-button branch; a value, even false, keeps that
        // branch out.
        autoFire = autoFireDecision();
        if (autoFire) {
            if (*autoFire && CanFire()) {
                if (type == GunType::Machinegun)
                    LoopFire();
                else
                    SingleFire();
            }
        } else if (type == GunType::Machinegun && in.fireHeld && CanFire()) {
            // Only machine guns fire from a held touch button; the other types rely on the click
            // event.
            LoopFire();
        }
    } else {
        if (CanFire()) {
            // A key just pressed is also held, so both calls can run in the same frame.
            if (in.firePressed) SingleFire();
            if (in.fireHeld) LoopFire();
        } else if (in.firePressed && bulletsLeft <= 0 && !isReloading && type != GunType::Knife) {
            // The empty click sounds once per press, not while the button is held.
            if (Source && DryFireSound) Source->PlayOneShot(DryFireSound);
        }
        // Fire during a reload asks the animation to break it off, but only with a round already
        // in the gun to shoot.
        if (in.firePressed && isReloading && bulletsLeft > 0 &&
            (type == GunType::Sniper || type == GunType::Shotgun) && _anim)
            _anim->CancelReload();
    }

    // Worked out anew each frame, so aim ends by itself as soon as CanAiming refuses it.
    isAiming = in.aimHeld && CanAiming();
    if (kx_GameInput::Accepting())
        if (kx_Crosshair* crosshair = kx_Crosshair::Instance()) crosshair->OnAim(isAiming);
    if (in.reloadPressed && CanReload()) Reload(0.2f);
    if (in.fireModePressed &&
        (type == GunType::Machinegun || type == GunType::Burst || type == GunType::Pistol))
        ChangeFireMode();

    if (type != GunType::Grenade && type != GunType::Knife) {
        // From here isFiring only drives the pose and the spread; the shots themselves were made
        // above.
        if (autoFire) {
            isFiring = *autoFire;
        } else if (touch) {
            isFiring = in.fireHeld && CanFire();
        } else if (type == GunType::Machinegun) {
            isFiring = in.fireHeld && CanFire();
        } else if (in.firePressed && CanFire()) {
            isFiring = true;
            // A single shot shows as firing for 0.12 s. Dropping the pending timer lets a second
            // shot 0.1 s later hold the flag until 0.22 s instead of losing it at 0.12 s.
            CancelInvoke("CancelFiring");
            Invoke(
                "CancelFiring", [this] { cancelFiring(); }, 0.12f);
        }
    }

    // Comes before updateSpread, which clamps to the range this call sets.
    updateAim(engine::Time::deltaTime());
    updateUpperBodyState();
    updateSpread();
}

void kx_Gun::cancelFiring() { isFiring = false; }

void kx_Gun::updateAim(float dt) {
    float zoom = 0.0f;
    // A reload lowers the gun and restores the normal zoom even with aim held; isAiming stays
    // true, so no aim event is sent for it.
    if (isAiming && !isReloading) {
        CurrentPos = AimPosition;
        zoom = aimZoom;
        if (GunBob) GunBob->Intensitity = 0.01f;
        if (SwayGun) {
            // Scaled from the saved default, not from the current value, which would grow with
            // each frame.
            SwayGun->Smoothness = m_defaultSwaySmooth * 2.5f;
            SwayGun->Amount = AimSwayAmount;
        }
        // Also derived from the saved range: 2 to 6 with a multiplier of 0.5 gives 1 to 3, however
        // long the aim lasts.
        spreadMinMax = defaultSpreadRange * spreadAimMultiplier;
    } else {
        CurrentPos = DefaultPos;
        zoom = owner_ ? owner_->DefaultCameraFOV() : 60.0f;
        if (GunBob) GunBob->Intensitity = 1.0f;
        if (SwayGun) {
            SwayGun->Smoothness = m_defaultSwaySmooth;
            SwayGun->Amount = m_defaultSwayAmount;
        }
        spreadMinMax = defaultSpreadRange;
    }
    currentZoom = zoom;
    engine::Transform& t = transform();
    // The same step means two things. With 0.02 s and AimSmooth 8 it is 0.16: Lerp covers 16
    // percent of the remaining way, MoveTowards moves at most 0.16 units.
    const float step = dt * AimSmooth;
    t.setLocalPosition(useSmooth ? Vector3::Lerp(t.localPosition(), CurrentPos, step)
                                 : Vector3::MoveTowards(t.localPosition(), CurrentPos, step));
    if (!BlockAimFoV && PlayerCamera) {
        const float target = zoom + (owner_ ? owner_->RunFov() : 0.0f);
        PlayerCamera->fieldOfView = engine::Mathf::Lerp(PlayerCamera->fieldOfView, target, step);
    }
    // The event goes out only when the state changes, not on each frame of an aim.
    if (isAiming != lastAimState) {
        lastAimState = isAiming;
        if (GunBob) GunBob->isAim = isAiming;
        kx_EventHandler::DispatchLocalAimEvent(isAiming);
    }
}

// Jumps without smoothing to the position updateAim chose last, which is the hip position when not
// aiming.
void kx_Gun::SetToAim() { transform().setLocalPosition(CurrentPos); }

// The first match wins: firing, aiming, reloading, running, idle. Aim held during a reload is
// therefore reported as aiming, and firing never shows during a reload.
void kx_Gun::updateUpperBodyState() {
    const bool running = owner_ && owner_->ControllerState() == PlayerState::Running;
    if (isFiring && !isReloading)
        FPState = isAiming ? PlayerFPState::FireAiming : PlayerFPState::Firing;
    else if (isAiming)
        FPState = PlayerFPState::Aiming;
    else if (isReloading)
        FPState = PlayerFPState::Reloading;
    else if (running)
        FPState = PlayerFPState::Running;
    else
        FPState = PlayerFPState::Idle;
    if (owner_) owner_->SetFPState(FPState);
}

void kx_Gun::updateSpread() {
    const bool crouch = owner_ && owner_->IsCrouching();
    // Per frame, not per second: the authored amounts are tuned to the frame.
    if (isFiring)
        spread += crouch ? spreadPerSecond * 0.5f : spreadPerSecond;
    else
        spread -= decreaseSpreadPerSec;
    // Crouching halves the lower bound as well as the growth, so a crouched player settles at a
    // tighter spread.
    const float base = crouch ? spreadMinMax.x * 0.5f : spreadMinMax.x;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. When aiming shrinks the range to 1 to 3, a spread of 5 drops to 3 in that same
    // frame.
    spread = std::clamp(spread, base, std::max(base, spreadMinMax.y));
}

// [SECTION] muzzle, renders, HUD

void kx_Gun::OverrideMuzzlePoint(engine::Transform* point) {
    // Only the first override saves the original; a later one must not store another override as
    // the default.
    if (!defaultMuzzlePoint) defaultMuzzlePoint = muzzlePoint;
    muzzlePoint = point;
}

void kx_Gun::ResetDefaultMuzzlePoint() {
    // Without a saved default the current muzzle stays, rather than being cleared.
    if (defaultMuzzlePoint) muzzlePoint = defaultMuzzlePoint;
}

void kx_Gun::SetWeaponRendersActive(bool active) {
    if (weaponRenders.empty())
        weaponRenders = gameObject().GetComponentsInChildren<engine::Renderer>(true);
    for (engine::Renderer* r : weaponRenders)
        if (r) r->enabled = active;
}

// Shows or hides the objects that stand for loaded ammo; OnEnable calls it so that an empty gun is
// drawn without them.
void kx_Gun::showAmmoLaunchers(bool shown) {
    for (auto& object : OnAmmoLauncher)
        if (object) object->SetActive(shown);
}

// Types without a fire mode, such as knives and grenades, show dashes.
std::string_view kx_Gun::FireTypeLabel() const {
    switch (Info().Type) {
        case GunType::Machinegun:
            return kx_GameTexts::FireTypeAuto;
        case GunType::Burst:
            return kx_GameTexts::FireTypeSemi;
        case GunType::Shotgun:
        case GunType::Sniper:
        case GunType::Pistol:
            return kx_GameTexts::FireTypeSingle;
        default:
            return "--";
    }
}

void kx_Gun::UpdateUI() {
    kx_WeaponHUD* hud = kx_WeaponHUD::Instance();
    // Only an enabled gun may write, so ammo changes on a gun put away do not overwrite the
    // numbers of the one in hand.
    if (!hud || !isActiveAndEnabled()) return;
    if (Info().Type == GunType::Knife)
        hud->SetAmmoText("--");
    else
        hud->SetAmmo(bulletsLeft, numberOfClips);
}
