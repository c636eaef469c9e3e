// kx_TouchPad: the look pad, the free screen area of the touch HUD. Each frame it takes the
// finger that turns the view and reads how far it moved; the camera look reads the result
// scaled by its sensitivity and the frame time.
#pragma once

#include "core/kx_behaviour.h"
#include "core/kx_scene_instance.h"
#include "platform/engine/input.h"
#include "platform/engine/math.h"

class kx_TouchPad : public kx_Behaviour, public kx_SceneInstance<kx_TouchPad> {
  public:
    // This frame's look movement in screen pixels.
    float Horizontal = 0.0f;
    float Vertical = 0.0f;
    engine::Touch m_Touch;
    int m_TouchID = -1;

    // (Horizontal, Vertical) x sensitivity x frame time.
    engine::Vector2 GetInput(float sensitivity) const;

    void OnUpdate() override;

  protected:
    void Awake() override;
    void OnDestroy() override;
};
