// Crosshair state: per-shot kick easing back, hit markers on a timer.
#include "periphery/kx_crosshair.h"

#include "core/kx_event_handler.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace {
engine::WorldLocal<engine::Handle<kx_Crosshair>> g_instance;
}

namespace {
// Another live crosshair than `leaving`, or none.
kx_Crosshair* successorOf(const kx_Crosshair* leaving) {
    for (kx_Crosshair* c : engine::FindObjectsOfType<kx_Crosshair>())
        if (c != leaving && !c->isDestroying()) return c;
    return nullptr;
}
}  // namespace

kx_Crosshair* kx_Crosshair::Instance() {
    // Every crosshair registers itself when it wakes and hands over to another when it goes,
    // so there is nothing to search for here: guns ask every frame, and most Worlds of a
    // headless run have no crosshair at all.
    engine::Handle<kx_Crosshair>& cached = *g_instance;
    if (cached && cached->isDestroying()) cached = successorOf(cached.get());
    return cached.get();
}

void kx_Crosshair::Awake() {
    if (!g_instance->get()) *g_instance = this;
}

void kx_Crosshair::OnEnable() {
    kx_EventHandler::onLocalPlayerHitEnemy +=
        kx_EventHandler::StringEvent::Bind<&kx_Crosshair::onHitEnemy>(this);
}

void kx_Crosshair::OnDisable() {
    kx_EventHandler::onLocalPlayerHitEnemy -=
        kx_EventHandler::StringEvent::Bind<&kx_Crosshair::onHitEnemy>(this);
}

void kx_Crosshair::OnDestroy() {
    if (g_instance->get() == this) *g_instance = successorOf(this);
}

void kx_Crosshair::SetupCrosshairForWeapon(float scale) {
    size = scale;
    currentSize = scale;
}

void kx_Crosshair::OnFire() {
    ++flashCount;
    currentSize = size + fireKick;
}

void kx_Crosshair::OnHit() {
    ++hitCount;
    hitUntil_ = engine::Time::timeAsDouble() + hitMarkerTime;
}

bool kx_Crosshair::hitMarkerVisible() const { return engine::Time::timeAsDouble() < hitUntil_; }

void kx_Crosshair::Update() {
    const float rest = isCrouch ? size * 0.75f : size;
    currentSize = engine::Mathf::Lerp(currentSize, rest, engine::Time::deltaTime() * recoverSpeed);
}
