// The look of the local player: yaw turns the body, pitch turns the head, from the mouse
// on desktop or the touch look pad, smoothed over the last samples, with pitch and
// optional yaw limits and the recoil's extra pitch.
#pragma once

#include <vector>

#include "platform/engine/math.h"

namespace engine {
class Transform;
}

namespace Korvo::PlayerController {

class MouseLook {
  public:
    bool clampVerticalRotation = true;
    float MinimumX = -90.0f;
    float MaximumX = 90.0f;
    bool useSmoothing = true;
    bool lerpMovement = false;
    float smoothTime = 5.0f;
    float framesOfSmoothing = 5.0f;
    engine::Quaternion m_CharacterTargetRot{};
    engine::Quaternion m_CameraTargetRot{};
    bool InvertVertical = false;
    bool InvertHorizontal = false;
    float verticalRotation = 0.0f;
    float horizontalRotation = 0.0f;
    float sensitivity = 3.0f;
    float aimSensitivity = 3.0f;
    engine::Quaternion verticalOffset{};
    engine::Transform* m_CameraTransform = nullptr;
    engine::Transform* m_CharacterBody = nullptr;
    std::vector<float> rotArrayX, rotArrayY;
    float rotAverageX = 0.0f, rotAverageY = 0.0f;
    bool ClampHorizontal = false;
    engine::Vector2 horizontalClamp{-360.0f, 360.0f};
    float CurrentSensitivity = 3.0f;
    bool onlyCameraTransform = false;

    void Init(engine::Transform& character, engine::Transform& camera);
    // Desktop: mouse movement of this frame; with a ladder reference the body faces it.
    void LookRotation(engine::Transform& character, engine::Transform& camera,
                      const engine::Transform* ladder, engine::Vector2 mouse, float deltaTime);
    // Touch: the look pad's movement, already scaled by CurrentSensitivity.
    void CameraRotation(engine::Transform& character, engine::Transform& camera,
                        engine::Vector2 pad, float deltaTime);
    void SetVerticalOffset(float degrees);
    void CombineVerticalOffset();
    void UseOnlyCameraRotation();
    void PortBodyOrientationToCamera();
    void LookAt(const engine::Transform& reference, bool extrapolate);
    // Sensitivity, aim sensitivity and inversion from the runtime settings profile.
    void FetchSettings();
    void OnAimChange(bool aiming);
    void ClampHorizontalRotation(float min, float max);
    void UnClampHorizontal();
    // The head's local pitch in degrees, 0..360.
    float VerticalAngle() const;
    static engine::Quaternion ClampRotationAroundXAxis(engine::Quaternion q, float min, float max);
    static engine::Quaternion ClampRotationAroundYAxis(engine::Quaternion q, float min, float max);

  private:
    float smooth(std::vector<float>& samples, float value, float& average) const;
    void apply(engine::Transform& character, engine::Transform& camera, float deltaTime);
};

}  // namespace Korvo::PlayerController
