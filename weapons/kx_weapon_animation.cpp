// kx_WeaponAnimation: each timed operation plays in the model's mode (a named clip or an
// animator state) and answers with the clip's length over its speed; the per-bullet reload
// is a routine that hands bullets to the gun one by one.
#include "weapons/kx_weapon_animation.h"

#include <algorithm>

#include "platform/engine/animation.h"
#include "platform/engine/animator.h"
#include "platform/engine/game_object.h"
#include "platform/engine/particles.h"
#include "platform/engine/random.h"
#include "platform/engine/world.h"
#include "weapons/kx_gun.h"
#include "weapons/kx_gun_manager.h"
#include "weapons/kx_weapon_bob.h"
#include "weapons/kx_weapon_template.h"

namespace {

// Plays a weapon's operations through one of two players, chosen by ApplyClips: named clips on an
// Animation, or the states of an Animator whose controller is built here. The firing, drawing and
// hiding calls start playback and return its length in seconds. Clip events end in callHook either
// way, through delayed invokes for clips and through handlers for states. OnEnable reads the mode
// and may give UpdateAnimated to the bob, which then switches between idle, walk and run;
// splitReload runs as a routine and feeds the gun bullet by bullet.
constexpr const char* kSpeed = "Speed";

// A clip of 1.2 seconds at speed 1.5 lasts 0.8. An absent clip or a speed of zero or less gives 0,
// which also avoids the division by zero.
float lengthOver(const kx_WeaponClip& clip, float speed) {
    return clip.present() && speed > 0.0f ? clip.length / speed : 0.0f;
}

// A length of zero or less gives a default clip without a name, which the present() checks then
// tell apart from a real one.
kx_WeaponClip named(const char* name, float length) {
    return length > 0.0f ? kx_WeaponClip{name, length} : kx_WeaponClip{};
}

}  // namespace

// [SECTION] set-up

void kx_WeaponAnimation::ApplyClips(const kx_WeaponClips& c) {
    m_AnimationType = c.type;
    DrawName = named("Draw", c.Draw);
    TakeOut = named("Hide", c.Hide);
    FireAnimations.clear();
    // Lengths of 0.5 and 0.4 become the clips Fire and Fire2.
    for (std::size_t i = 0; i < c.Fire.size(); ++i)
        FireAnimations.push_back(named(i == 0 ? "Fire" : "Fire2", c.Fire[i]));
    // Animator mode has a single Fire state, built from the first length, so its duration is
    // answered from this clip.
    SoloFireClip = FireAnimations.empty() ? kx_WeaponClip{} : FireAnimations.front();
    FireAimAnimation = named("AimFire", c.FireAim);
    ReloadName = named("Reload", c.Reload);
    IdleClip = named("Idle", c.Idle);
    StartReloadAnim = named("StartReload", c.StartReload);
    InsertAnim = named("Insert", c.Insert);
    AfterReloadAnim = named("AfterReload", c.AfterReload);
    QuickFireAnim = named("QuickFire", c.QuickFire);
    FireSpeed = c.FireSpeed;
    DrawSpeed = c.DrawSpeed;
    HideSpeed = c.HideSpeed;
    InsertSpeed = c.InsertSpeed;
    DrawAfterFire = c.DrawAfterFire;
    AnimatedMovements = c.AnimatedMovements;
    clipEvents.clear();
    // The data says FireAim where the clip is called AimFire. scheduleEvents compares names, so
    // without this change the events of the aimed shot would not be found.
    for (const kx_WeaponClipEvent& e : c.events)
        clipEvents.push_back(
            {e.clip == "FireAim" ? "AimFire" : e.clip, e.time, e.function, e.intParameter});
    if (m_AnimationType == AnimationType::Animator) {
        engine::Animator* a = GetComponent<engine::Animator>();
        if (!a) a = &gameObject().AddComponent<engine::Animator>();
        // The controller is built from the untouched data, so there the events are still looked up
        // under FireAim.
        a->setController(BuildWeaponAnimatorController(gameObject().name(), c));
        // These are the names callHook answers to. A new hook needs an entry in both places to
        // work in animator mode.
        for (const char* hook : {"FireAudio", "ReloadSound", "PlayThrow", "ThrowProjectile",
                                 "PlayParticle", "StopParticle"})
            a->addEventHandler(hook,
                               [this, name = std::string(hook)](const engine::AnimationEvent& e) {
                                   callHook(name, e.intParameter);
                               });
    } else {
        engine::Animation* a = GetComponent<engine::Animation>();
        if (!a) a = &gameObject().AddComponent<engine::Animation>();
        a->playAutomatically = false;
        // Clips without a length are not added, and playClip refuses them in turn.
        for (const kx_WeaponClip* clip :
             {&DrawName, &TakeOut, &FireAimAnimation, &ReloadName, &IdleClip, &StartReloadAnim,
              &InsertAnim, &AfterReloadAnim, &QuickFireAnim})
            if (clip->present()) a->AddClip(clip->name, clip->length);
        for (const kx_WeaponClip& clip : FireAnimations)
            if (clip.present()) a->AddClip(clip.name, clip.length);
    }
}

// Builds one layer that starts in Idle. All its states take their rate from the same parameter, so
// setting it changes whichever state is playing, not one state alone.
std::shared_ptr<const engine::AnimatorController> BuildWeaponAnimatorController(
    const std::string& name, const kx_WeaponClips& c) {
    auto controller = std::make_shared<engine::AnimatorController>();
    controller->name = name;
    controller->parameters.push_back(
        {kSpeed, engine::AnimatorControllerParameterType::Float, 1.0f, 0, false});
    engine::AnimatorLayerDef layer;
    layer.name = "Base";
    layer.defaultState = "Idle";
    const auto add = [&](const char* state, float length, bool loop, const char* clipName) {
        engine::AnimatorStateDef s;
        s.name = state;
        // A state exists even when the weapon has no such clip, so playing it by name still works;
        // its 0.01 seconds make it end almost at once.
        s.length = length > 0.0f ? length : 0.01f;
        s.loop = loop;
        s.speedParameter = kSpeed;
        // The name in the data can differ from the state's: AimFire takes the events of FireAim,
        // and EndReload those of AfterReload.
        for (const kx_WeaponClipEvent& e : c.events)
            if (e.clip == clipName)
                s.events.push_back({e.time, e.function, "", 0.0f, e.intParameter});
        layer.states.push_back(std::move(s));
    };
    add("Idle", c.Idle, true, "Idle");
    add("Draw", c.Draw, false, "Draw");
    add("Hide", c.Hide, false, "Hide");
    add("Fire", c.Fire.empty() ? 0.0f : c.Fire.front(), false, "Fire");
    add("AimFire", c.FireAim, false, "FireAim");
    add("QuickFire", c.QuickFire, false, "QuickFire");
    add("Reload", c.Reload, false, "Reload");
    add("StartReload", c.StartReload, false, "StartReload");
    // Loops because splitReload decides how long it stays here, once per bullet.
    add("Insert", c.Insert, true, "Insert");
    add("AfterReload", c.AfterReload, false, "AfterReload");
    add("EndReload", c.AfterReload, false, "AfterReload");
    add("Walk", c.Walk, true, "Walk");
    add("Run", c.Run, true, "Run");
    // Every one-shot clip falls back to idle when it ends.
    for (const char* from :
         {"Draw", "Fire", "AimFire", "QuickFire", "Reload", "AfterReload", "EndReload"}) {
        // Hide, StartReload and Insert have no way back to Idle: a weapon put away stays down, and
        // the reload routine chooses the next state itself.
        engine::AnimatorTransitionDef t;
        t.from = from;
        t.to = "Idle";
        t.hasExitTime = true;
        // Exit time is measured in clip lengths, so at 1 the blend starts when the clip has played
        // through.
        t.exitTime = 1.0f;
        t.duration = 0.1f;
        layer.transitions.push_back(std::move(t));
    }
    controller->layers.push_back(std::move(layer));
    return controller;
}

// Fills in the links that are still empty and keeps those already set. The bob on the manager's
// own object is preferred, and the parents are searched when that gives none. Awake and OnEnable
// both call this, so a link not found at first is tried again on enabling.
void kx_WeaponAnimation::findParts() {
    if (!ParentGun) ParentGun = GetComponentInParent<kx_Gun>();
    if (!GunManager) GunManager = GetComponentInParent<kx_GunManager>();
    if (!GunBob && GunManager) GunBob = GunManager->GetComponent<kx_WeaponBob>();
    if (!GunBob) GunBob = GetComponentInParent<kx_WeaponBob>();
}

void kx_WeaponAnimation::Awake() {
    findParts();
    if (!m_source) m_source = GetComponent<engine::AudioSource>();
    if (!m_source) {
        auto& source = gameObject().AddComponent<engine::AudioSource>();
        source.playOnAwake = false;
        m_source = &source;
    }
}

void kx_WeaponAnimation::OnEnable() {
    findParts();
    if (m_AnimationType == AnimationType::Animation) {
        // Clips stop at their end by default; splitReload sets the insert clip to loop on its own
        // state.
        if (engine::Animation* a = clipPlayer()) a->wrapMode = engine::WrapMode::Once;
    } else if (GunBob) {
        if (AnimatedMovements) {
            GunBob->AnimatedThis([this](PlayerState s) { UpdateAnimated(s); }, true);
            // 4 is none of the movement codes (0 idle, 1 walk, 2 run), so the next UpdateAnimated
            // that gets past its checks sees a change and starts its state directly.
            TempState = 4;
        } else {
            GunBob->AnimatedThis(nullptr, false);
        }
    }
}

engine::Animation* kx_WeaponAnimation::clipPlayer() const {
    return GetComponent<engine::Animation>();
}

engine::Animator* kx_WeaponAnimation::animator() const { return GetComponent<engine::Animator>(); }

// [SECTION] playing

void kx_WeaponAnimation::playClip(const kx_WeaponClip& clip, float speed, bool crossFade,
                                  float fade) {
    engine::Animation* a = clipPlayer();
    if (!a || !clip.present()) return;
    // The speed stays with the clip's state, so it is set at each play; Reload, for one, asks for
    // a different speed as its time changes.
    if (engine::AnimationState* s = a->state(clip.name)) s->speed = speed;
    if (crossFade) {
        a->CrossFade(clip.name, fade);
    } else {
        // Rewinding first lets a repeated shot begin at the start of the clip even while the last
        // one is still running.
        a->Rewind(clip.name);
        a->Play(clip.name);
    }
    scheduleEvents(clip.name, speed);
}

void kx_WeaponAnimation::playState(const char* state, float speed, float fade) {
    engine::Animator* a = animator();
    if (!a || !a->hasController()) return;
    // Set before the state starts, since all states read this one parameter and the previous
    // operation left its own rate there.
    a->SetFloat(kSpeed, speed);
    if (fade > 0.0f)
        a->CrossFadeInFixedTime(state, fade, 0);
    else
        a->Play(state, 0, 0.0f);
}

void kx_WeaponAnimation::scheduleEvents(const std::string& clip, float speed) {
    for (const kx_WeaponClipHook& e : clipEvents) {
        if (e.clip != clip) continue;
        // The pointer leads into clipEvents, so that list has to stay as it is until the event has
        // run.
        const kx_WeaponClipHook* hook = &e;
        // The delay shrinks with the speed, as the clip does: an event at 0.6 seconds in a clip
        // played at 2 comes after 0.3.
        Invoke(
            "ClipEvent", [this, hook] { callHook(hook->function, hook->intParameter); },
            speed > 0.0f ? e.time / speed : e.time);
    }
}

// A name not listed here is passed over without effect.
void kx_WeaponAnimation::callHook(const std::string& function, int value) {
    if (function == "FireAudio")
        FireAudio();
    else if (function == "ReloadSound")
        ReloadSound(value);
    else if (function == "PlayThrow")
        PlayThrow();
    else if (function == "ThrowProjectile")
        ThrowProjectile();
    else if (function == "PlayParticle")
        PlayParticle(value);
    else if (function == "StopParticle")
        StopParticle(value);
}

void kx_WeaponAnimation::headAnimation(int state, float speed) {
    if (GunManager) GunManager->HeadAnimation(state, speed);
}

float kx_WeaponAnimation::DrawWeapon() {
    if (m_AnimationType == AnimationType::Animation) {
        if (!DrawName.present()) return 0.0f;
        playClip(DrawName, DrawSpeed);
    } else {
        // The state is played even when the draw has no length, and the time returned is then 0.
        playState("Draw", DrawSpeed);
    }
    return lengthOver(DrawName, DrawSpeed);
}

float kx_WeaponAnimation::HideWeapon() {
    if (m_AnimationType == AnimationType::Animation) {
        if (!TakeOut.present()) return 0.0f;
        playClip(TakeOut, HideSpeed);
    } else if (engine::Animator* a = animator(); a && a->hasController()) {
        // Rebinding puts the animator back in its default state, so the quarter-second fade into
        // Hide starts from Idle and not from the middle of a shot or reload.
        a->Rebind();
        playState("Hide", HideSpeed, 0.25f);
    }
    return lengthOver(TakeOut, HideSpeed);
}

float kx_WeaponAnimation::Fire() {
    if (m_AnimationType == AnimationType::Animation) {
        if (FireAnimations.empty()) return 0.0f;
        // Relies on the integer range leaving out its upper bound: with two clips the pick is 0 or
        // 1.
        const int pick = engine::Random::Range(0, static_cast<int>(FireAnimations.size()));
        const kx_WeaponClip& drawn = FireAnimations[static_cast<std::size_t>(pick)];
        // A clip in the list may have no length, and then the first one is played in its place.
        const kx_WeaponClip& clip = drawn.present() ? drawn : FireAnimations.front();
        playClip(clip, FireSpeed);
        return lengthOver(clip, FireSpeed);
    }
    playState("Fire", FireSpeed);
    return lengthOver(SoloFireClip, FireSpeed);
}

float kx_WeaponAnimation::AimFire() {
    if (m_AnimationType == AnimationType::Animation)
        playClip(FireAimAnimation, FireSpeed);
    else
        playState("AimFire", FireSpeed);
    return lengthOver(FireAimAnimation, FireSpeed);
}

// Clip mode takes the normal strike from the aimed-fire clip, animator mode from the Fire state,
// so the length comes from a different clip in each. A quick strike without a clip of its own
// falls back to the normal one in clip mode.
float kx_WeaponAnimation::KnifeFire(bool Quickfire) {
    if (m_AnimationType == AnimationType::Animation) {
        if (!FireAimAnimation.present()) return 0.0f;
        const kx_WeaponClip& clip =
            Quickfire && QuickFireAnim.present() ? QuickFireAnim : FireAimAnimation;
        playClip(clip, FireSpeed);
        return lengthOver(clip, FireSpeed);
    }
    playState(Quickfire ? "QuickFire" : "Fire", FireSpeed);
    return lengthOver(Quickfire && QuickFireAnim.present() ? QuickFireAnim : SoloFireClip,
                      FireSpeed);
}

float kx_WeaponAnimation::FireGrenade(bool fastFire) {
    if (fastFire) {
        StartCoroutine(quickGrenade());
        // The routine draws first and throws after, so the time covers both: a draw of 0.5 and a
        // throw of 0.8 give 1.3 seconds.
        return GetFireLenght() + GetDrawLenght();
    }
    if (m_AnimationType == AnimationType::Animation) {
        playClip(FireAimAnimation, FireSpeed);
        return lengthOver(FireAimAnimation, FireSpeed);
    }
    playState("Fire", FireSpeed);
    const float length = lengthOver(SoloFireClip, FireSpeed);
    if (DrawAfterFire && ParentGun) {
        // The weapon comes up again after the throw, the gun's reload time and a small margin: 0.8
        // + 1.0 + 0.1 is 1.9 seconds. The caller is still told just the 0.8 of the throw.
        const float redraw = length + ParentGun->Info().ReloadTime + 0.1f;
        Invoke(
            "Redraw", [this] { DrawWeapon(); }, redraw);
    }
    return length;
}

// DrawWeapon starts the draw and gives the time to wait, so the throw begins as the draw ends; a
// draw without a length leads on to the throw with no time between.
engine::Routine kx_WeaponAnimation::quickGrenade() {
    const float draw = DrawWeapon();
    co_await engine::WaitForSeconds{draw};
    AimFire();
}

void kx_WeaponAnimation::Reload(float ReloadTime) {
    if (m_AnimationType == AnimationType::Animation) {
        engine::Animation* a = clipPlayer();
        if (!a || !ReloadName.present()) return;
        // Stopped first, so a reload asked for during another starts afresh.
        a->Stop(ReloadName.name);
        // The clip is stretched or squeezed to fill the given time: 3 seconds of clip in a 2
        // second reload play at 1.5. With no time given it plays at its own speed.
        const float speed = ReloadTime > 0.0f ? ReloadName.length / ReloadTime : 1.0f;
        playClip(ReloadName, speed);
    } else if (engine::Animator* a = animator(); a && a->hasController()) {
        a->Rebind();
        const float speed =
            ReloadTime > 0.0f && ReloadName.present() ? ReloadName.length / ReloadTime : 1.0f;
        playState("Reload", speed);
    }
}

float kx_WeaponAnimation::GetFireLenght() const { return lengthOver(FireAimAnimation, FireSpeed); }

float kx_WeaponAnimation::GetDrawLenght() const { return lengthOver(DrawName, DrawSpeed); }

// [SECTION] per-bullet reload

void kx_WeaponAnimation::SplitReload(float ReloadTime, int Bullets) {
    StartCoroutine(splitReload(ReloadTime, Bullets));
}

// Plays the opening, one insert per bullet and the closing, so the total follows from the clips
// and the count: 0.5 to open, three bullets at 0.6 and 0.4 to close make 2.7 seconds. Both ways
// out wait for the closing clip before FinishReload, so the gun is not released while the hands
// are still busy.
engine::Routine kx_WeaponAnimation::splitReload(float /*reloadTime*/, int bullets) {
    splitReloading_ = true;
    const bool clips = m_AnimationType == AnimationType::Animation;
    if (clips)
        playClip(StartReloadAnim, 1.0f, true, 0.2f);
    else
        playState("StartReload", 1.0f);
    if (ParentGun) ParentGun->PlayReloadAudio(0);
    co_await engine::WaitForSeconds{StartReloadAnim.present() ? StartReloadAnim.length : 0.0f};

    for (int i = 0; i < bullets; ++i) {
        // InsertSpeed is a time per bullet, not a rate: a clip of 0.9 seconds with InsertSpeed 0.6
        // plays at 1.5 and so ends together with the wait below.
        const float s = InsertAnim.present() ? InsertAnim.length / InsertSpeed : 1.0f;
        if (clips) {
            // The component's default is to play once; looping keeps the hands moving from one
            // bullet to the next.
            if (engine::Animation* a = clipPlayer())
                if (engine::AnimationState* st = a->state(InsertAnim.name))
                    st->wrapMode = engine::WrapMode::Loop;
            playClip(InsertAnim, s, true, 0.2f);
        } else {
            playState("Insert", s);
        }
        headAnimation(3, s);
        if (ParentGun) ParentGun->PlayReloadAudio(1);
        // Each bullet takes InsertSpeed seconds, whatever the clip's own length.
        co_await engine::WaitForSeconds{InsertSpeed};
        // The bullet counts once its time has passed. A cancel asked for during the wait is read
        // after this, so the bullet in hand still goes in.
        if (ParentGun) ParentGun->AddBullet(1);
        if (cancelReload) {
            if (clips)
                playClip(AfterReloadAnim, 1.0f, true, 0.2f);
            else
                playState("AfterReload", 1.0f, 0.32f);
            headAnimation(0, 1.0f);
            co_await engine::WaitForSeconds{AfterReloadAnim.present() ? AfterReloadAnim.length
                                                                      : 0.0f};
            if (ParentGun) ParentGun->FinishReload();
            // Cleared for the next reload, which would otherwise stop after its first bullet.
            cancelReload = false;
            splitReloading_ = false;
            co_return;
        }
    }
    if (clips)
        playClip(AfterReloadAnim, 1.0f, true, 0.2f);
    else
        playState("EndReload", 1.0f);
    headAnimation(0, 1.0f);
    if (ParentGun) ParentGun->PlayReloadAudio(2);
    co_await engine::WaitForSeconds{AfterReloadAnim.present() ? AfterReloadAnim.length : 0.0f};
    if (ParentGun) ParentGun->FinishReload();
    // Cleared on this path too: a cancel asked for during the closing clip comes after the last
    // check and would carry over into the next reload.
    cancelReload = false;
    splitReloading_ = false;
}

// [SECTION] animation-event hooks

void kx_WeaponAnimation::FireAudio() {
    if (!m_source || !m_Fire) return;
    // A one-shot sound takes its pitch from the source, so it is changed there before playing; the
    // spread keeps repeated shots from sounding alike.
    m_source->pitch = engine::Random::Range(1.0f, 1.5f);
    m_source->PlayOneShot(m_Fire);
}

void kx_WeaponAnimation::ReloadSound(int index) {
    // m_Fire at the end just gives the reference something to bind to; an index outside 0 to 2
    // returns below before it is played.
    const engine::AudioClipRef& clip = index == 0   ? Reload_1
                                       : index == 1 ? Reload_2
                                       : index == 2 ? Reload_3
                                                    : m_Fire;
    if (index < 0 || index > 2 || !m_source || !clip) return;
    m_source->PlayOneShot(clip);
}

void kx_WeaponAnimation::PlayThrow() {
    if (GunManager && GunManager->HeadAnimator) GunManager->HeadAnimator->Play("Throw");
}

void kx_WeaponAnimation::ThrowProjectile() {
    // The clip's event sets the moment of release; the throw itself is the gun's work.
    if (ParentGun) ParentGun->ThrowGrenade();
}

void kx_WeaponAnimation::PlayParticle(int id) {
    // The id comes from the data of a clip event, so one outside the list is ignored.
    if (id < 0 || id >= static_cast<int>(Particles.size())) return;
    if (auto& p = Particles[static_cast<std::size_t>(id)]) p->emission.rateOverTime = ParticleRate;
}

void kx_WeaponAnimation::StopParticle(int id) {
    if (id < 0 || id >= static_cast<int>(Particles.size())) return;
    // Just the emission stops; particles already out live on to their end.
    if (auto& p = Particles[static_cast<std::size_t>(id)]) p->emission.rateOverTime = 0.0f;
}

// [SECTION] movement states (animator mode)

void kx_WeaponAnimation::UpdateAnimated(PlayerState state) {
    engine::Animator* a = animator();
    if (!a || !a->hasController()) return;
    const PlayerFPState upper = ParentGun ? ParentGun->FPState : PlayerFPState::Idle;
    if (upper != PlayerFPState::Idle && upper != PlayerFPState::Running) {
        // Another action has the hands, so movement stays out of the way. The mark of 4 makes the
        // movement state start anew afterwards, even if the player's code is the same as before.
        TempState = 4;
        return;
    }
    const engine::AnimatorStateInfo current = a->GetCurrentAnimatorStateInfo(0);
    const bool busy = a->IsInTransition(0) || current.IsName("Fire");
    const int code = state == PlayerState::Walking ? 1 : state == PlayerState::Running ? 2 : 0;
    // Idle waits until no transition or shot is running. Walk and run wait as well, except when
    // the current state is Idle: a player who sets off while Idle is blending gets the walk
    // without delay.
    if (code == 0 ? busy : (!current.IsName("Idle") && busy)) return;
    // The state already plays; starting it again on every call would hold the loop at its
    // beginning.
    if (code == TempState) return;
    const char* name = code == 1 ? "Walk" : code == 2 ? "Run" : "Idle";
    // Shots and reloads leave their own rate in the shared parameter, so movement sets it back to
    // normal.
    a->SetFloat(kSpeed, 1.0f);
    // After another action the state starts directly from its beginning; between movement states
    // it blends over 0.2 seconds.
    if (TempState == 4)
        a->Play(name, 0, 0.0f);
    else
        a->CrossFadeInFixedTime(name, 0.2f, 0);
    TempState = code;
}
