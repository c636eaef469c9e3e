// The look pad's frame: the chosen finger's movement, or nothing.
#include "input/kx_touch_pad.h"

#include "input/kx_touch_helper.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"

void kx_TouchPad::Awake() {
    kx_Behaviour::Awake();
    ClaimInstance(*this);
}

void kx_TouchPad::OnDestroy() {
    kx_Behaviour::OnDestroy();
    ReleaseInstance(*this);
}

engine::Vector2 kx_TouchPad::GetInput(float sensitivity) const {
    const float dt = engine::Time::deltaTime();
    return {Horizontal * sensitivity * dt, Vertical * sensitivity * dt};
}

void kx_TouchPad::OnUpdate() {
    m_TouchID = kx_TouchHelper::GetUsableTouch();
    // No finger turns the view (none on screen, the last one cancelled or taken by the
    // system): nothing turns, rather than the last movement going on.
    const kx_TouchHelper* helper = kx_TouchHelper::Instance();
    if (m_TouchID == -1 || (helper && !helper->isCanvasShown())) {
        Horizontal = Vertical = 0.0f;
        return;
    }
    for (const engine::Touch& t : engine::Input::of(world()).touches()) {
        if (t.fingerId != m_TouchID) continue;
        m_Touch = t;
        const bool moved = t.phase == engine::TouchPhase::Moved;
        Horizontal = moved ? t.deltaPosition.x : 0.0f;
        Vertical = moved ? t.deltaPosition.y : 0.0f;
        return;
    }
    Horizontal = Vertical = 0.0f;
}
