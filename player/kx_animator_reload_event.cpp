// Reload state notices of a body animator, raised for the upper-body layer only.
#include "player/kx_animator_reload_event.h"

#include <algorithm>

#include "platform/engine/game_object.h"

// Relays reload states of one animator to an event shared by the whole world, so a subscriber has
// to compare the animator argument to know whose reload it is. Awake registers the listener,
// onState filters its notices and OnDestroy removes it.
kx_WorldEvent<bool, engine::Animator*, const engine::AnimatorStateInfo&>
    kx_AnimatorReloadEvent::OnTPReload;

void kx_AnimatorReloadEvent::Awake() {
    if (!animator) animator = GetComponent<engine::Animator>();
    if (engine::Animator* a = animator.get())
        listener_ = a->addStateListener(
            [this](const engine::AnimatorStateNotice& notice) { onState(notice); });
}

void kx_AnimatorReloadEvent::OnDestroy() {
    // The listener captures this, so it must not outlive the component. An id of 0 means none was
    // registered.
    if (engine::Animator* a = animator.get(); a && listener_ != 0)
        a->removeStateListener(listener_);
    listener_ = 0;
}

void kx_AnimatorReloadEvent::onState(const engine::AnimatorStateNotice& notice) {
    if (notice.layer != kUpperBodyLayer) return;
    const bool isReload = notice.state.IsTag("Reload") ||
                          std::find(reloadStates.begin(), reloadStates.end(), notice.state.name) !=
                              reloadStates.end();
    if (isReload) OnTPReload.Invoke(notice.entered, animator.get(), notice.state);
}
