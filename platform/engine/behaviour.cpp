// Enabling, timed calls and routines of behaviours; the bookkeeping lives in the world.
#include "platform/engine/behaviour.h"

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace engine {

// Keeps the enabled flag and passes timed calls and routines on to the world, which owns both
// lists. Named cancels and queries scan the world's timed calls for entries whose owner is this
// behaviour.
void Behaviour::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (isDestroying()) return;
    if (enabled) {
        // Before Awake, or on an inactive object, only the flag changes and no enable is sent.
        if (awoken_ && gameObject().activeInHierarchy()) world().enableBehaviour(*this);
    } else if (onEnableCalled_) {
        // Reached only if onEnableCalled_ is set, so a disable is always paired with an earlier
        // enable.
        world().disableBehaviour(*this);
    }
}

void Behaviour::Invoke(std::string name, std::function<void()> fn, float delay) {
    world().addTimedCall(*this, std::move(name), std::move(fn), delay, -1.0f);
}

void Behaviour::InvokeRepeating(std::string name, std::function<void()> fn, float delay,
                                float rate) {
    // Negative rates are raised to 0 because Invoke passes -1 for a call that does not repeat.
    world().addTimedCall(*this, std::move(name), std::move(fn), delay, rate < 0.0f ? 0.0f : rate);
}

void Behaviour::CancelInvoke(std::string_view name) {
    // Matches are flagged, not erased, which is why IsInvoking() also tests cancelled.
    for (auto& call : world().timedCalls_)
        if (call.ownerRaw == this && call.name == name) call.cancelled = true;
}

void Behaviour::CancelInvoke() { world().cancelInvokes(*this); }

bool Behaviour::IsInvoking(std::string_view name) const {
    for (const auto& call : world().timedCalls_)
        if (call.ownerRaw == this && !call.cancelled && call.name == name) return true;
    return false;
}

bool Behaviour::IsInvoking() const {
    for (const auto& call : world().timedCalls_)
        if (call.ownerRaw == this && !call.cancelled) return true;
    return false;
}

RoutineId Behaviour::StartCoroutine(Routine routine) {
    if (!routine.valid()) {
        Log::Error("routine is null");
        return {};
    }
    // Tests the object, not enabled_, so a disabled behaviour on an active object can still start
    // routines.
    if (!gameObject().activeInHierarchy() || isDestroying()) {
        Log::Warning("Coroutine couldn't be started because the game object '" + name() +
                     "' is inactive!");
        return {};
    }
    return world().startRoutine(*this, std::move(routine));
}

void Behaviour::StopCoroutine(RoutineId id) { world().stopRoutine(id); }

void Behaviour::StopAllCoroutines() { world().stopRoutines(*this); }

}  // namespace engine
