// Jump pads: a push for the local player and a sound at the pad.
#include "player/kx_jump_platform.h"

#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"
#include "player/kx_first_person_controller.h"

namespace Korvo::Runtime::Level {

void kx_JumpPlatform::OnTriggerEnter(physics::Collider& other) {
    if (!other.CompareTag("Player")) return;
    kx_FirstPersonController* controller = other.GetComponentInParent<kx_FirstPersonController>();
    if (!controller) return;
    controller->PlatformJump(JumpForce);
    if (JumpSound) engine::AudioSource::PlayClipAtPoint(JumpSound, transform().position(), 1.0f);
}

}  // namespace Korvo::Runtime::Level
