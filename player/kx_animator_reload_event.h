// Tells the bodies when one of their animator's reload states on the upper-body layer is
// entered or left, so a body can play its reload clip in its weapon's reload time.
#pragma once

#include <string>
#include <vector>

#include "core/kx_event_list.h"
#include "platform/engine/animator.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

class kx_AnimatorReloadEvent : public engine::Behaviour {
  public:
    static constexpr int kUpperBodyLayer = 1;

    // (entering, the animator, the state): one list per world.
    static kx_WorldEvent<bool, engine::Animator*, const engine::AnimatorStateInfo&> OnTPReload;

    // The reload states it sits on; a state whose tag is "Reload" counts too.
    std::vector<std::string> reloadStates;
    engine::Handle<engine::Animator> animator;

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    void onState(const engine::AnimatorStateNotice& notice);
    int listener_ = 0;
};
