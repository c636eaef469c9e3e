// Look input, smoothing, clamps and the recoil offset.
#include "player/mouse_look.h"

#include <cmath>

#include "core/kx_game_data.h"
#include "platform/engine/transform.h"

namespace Korvo::PlayerController {

using engine::Quaternion;
using engine::Vector3;

// Turns look input into two target rotations, yaw for the body and pitch for the head, and writes
// them to the transforms. LookRotation and CameraRotation put input through smooth, add it to the
// targets and end in apply, which limits the targets and lays the recoil offset over the head.
// Init comes first: it seeds the targets from the current pose, so the first apply does not snap
// the view, and keeps unowned pointers that LookAt, VerticalAngle and PortBodyOrientationToCamera
// use later.
void MouseLook::Init(engine::Transform& character, engine::Transform& camera) {
    m_CharacterBody = &character;
    m_CameraTransform = &camera;
    m_CharacterTargetRot = character.localRotation();
    m_CameraTargetRot = camera.localRotation();
    FetchSettings();
    CurrentSensitivity = sensitivity;
    // The floor of 1 keeps a zero or negative framesOfSmoothing from turning into a huge size when
    // cast.
    const std::size_t window = static_cast<std::size_t>(std::max(1.0f, framesOfSmoothing));
    rotArrayX.reserve(window);
    rotArrayY.reserve(window);
}

// Each current value is passed as the fallback for its key. CurrentSensitivity is not touched
// here, so a changed setting takes effect at the next OnAimChange or Init.
void MouseLook::FetchSettings() {
    kx_GameData* data = kx_GameData::Instance();
    auto* profile = data ? data->RuntimeSettings() : nullptr;
    if (!profile) return;
    sensitivity = profile->GetSettingOf<float>("Sensitivity", sensitivity);
    aimSensitivity = profile->GetSettingOf<float>("Aim Sensitivity", aimSensitivity);
    InvertHorizontal = profile->GetSettingOf<bool>("MouseH Invert", InvertHorizontal);
    InvertVertical = profile->GetSettingOf<bool>("MouseV Invert", InvertVertical);
}

void MouseLook::OnAimChange(bool aiming) {
    // aimSensitivity is a factor, not a replacement: the defaults 3 and 3 give 9 while aiming.
    CurrentSensitivity = aiming ? sensitivity * aimSensitivity : sensitivity;
}

float MouseLook::smooth(std::vector<float>& samples, float value, float& average) const {
    if (!useSmoothing) {
        average = value;
        return value;
    }
    samples.push_back(value);
    // With framesOfSmoothing at 5, the fifth sample pushes out the oldest, so the mean runs over
    // the newest four. Early on it covers just the samples there are.
    if (static_cast<float>(samples.size()) >= framesOfSmoothing) samples.erase(samples.begin());
    float sum = 0.0f;
    for (float s : samples) sum += s;
    average = samples.empty() ? 0.0f : sum / static_cast<float>(samples.size());
    return average;
}

Quaternion MouseLook::ClampRotationAroundXAxis(Quaternion q, float min, float max) {
    // A half turn has w of 0 and no finite x/w, so it passes through unclamped.
    if (q.w == 0.0f) return q;
    q.x /= q.w;
    q.y /= q.w;
    q.z /= q.w;
    q.w = 1.0f;
    // For a pitch rotation x/w is the tangent of half the angle, so this recovers the angle in
    // degrees. A pitch of 100 gives tan 50, reads back as 100, is cut to 90 and returns as tan 45
    // = 1 before normalizing.
    float angle = 2.0f * engine::Mathf::Rad2Deg * std::atan(q.x);
    angle = engine::Mathf::Clamp(angle, min, max);
    q.x = std::tan(0.5f * engine::Mathf::Deg2Rad * angle);
    return q.normalized();
}

Quaternion MouseLook::ClampRotationAroundYAxis(Quaternion q, float min, float max) {
    // Yaw limits that may span more than a half turn: clamp the heading itself.
    float yaw = q.eulerAngles().y;
    // Headings above 180 become negative so they compare with signed limits: 350 turns into -10,
    // which lies inside -60..60 instead of being cut to 60.
    if (yaw > 180.0f) yaw -= 360.0f;
    const float clamped = engine::Mathf::Clamp(yaw, min, max);
    // A heading within the limits returns the original quaternion and skips the trip through Euler
    // angles.
    if (clamped == yaw) return q;
    const Vector3 e = q.eulerAngles();
    return Quaternion::Euler(e.x, clamped, e.z);
}

void MouseLook::apply(engine::Transform& character, engine::Transform& camera, float deltaTime) {
    // The stored target is limited, not just the result, so input past the limit does not pile up
    // and turning back responds at once.
    if (clampVerticalRotation)
        m_CameraTargetRot = ClampRotationAroundXAxis(m_CameraTargetRot, MinimumX, MaximumX);
    if (ClampHorizontal)
        m_CharacterTargetRot =
            ClampRotationAroundYAxis(m_CharacterTargetRot, horizontalClamp.x, horizontalClamp.y);
    // The offset goes onto a copy after the clamp: recoil can lift the head past the pitch limit,
    // and it vanishes from the view once the offset is reset.
    const Quaternion head = m_CameraTargetRot * verticalOffset;
    if (lerpMovement) {
        // With smoothTime 5 and a 0.02 s frame, t is 0.1, a tenth of the remaining turn. Long
        // frames stop at 1 and cannot overshoot.
        const float t = engine::Mathf::Clamp01(smoothTime * deltaTime);
        if (!onlyCameraTransform)
            character.setLocalRotation(
                Quaternion::Slerp(character.localRotation(), m_CharacterTargetRot, t));
        camera.setLocalRotation(Quaternion::Slerp(camera.localRotation(), head, t));
    } else {
        if (!onlyCameraTransform) character.setLocalRotation(m_CharacterTargetRot);
        camera.setLocalRotation(head);
    }
}

void MouseLook::LookRotation(engine::Transform& character, engine::Transform& camera,
                             const engine::Transform* ladder, engine::Vector2 mouse,
                             float deltaTime) {
    float yaw = 0.0f;
    if (ladder) {
        const Vector3 f = ladder->forward();
        const Vector3 flat{f.x, 0.0f, f.z};
        // A ladder whose forward is vertical has no heading to face, so the body keeps its target.
        if (flat.sqrMagnitude() > 1e-6f)
            m_CharacterTargetRot = Quaternion::Slerp(
                m_CharacterTargetRot, Quaternion::LookRotation(flat), deltaTime * 5.0f);
    } else {
        yaw = mouse.x * CurrentSensitivity * (InvertHorizontal ? -1.0f : 1.0f);
        horizontalRotation = yaw;
        yaw = smooth(rotArrayX, yaw, rotAverageX);
        m_CharacterTargetRot = m_CharacterTargetRot * Quaternion::Euler(0.0f, yaw, 0.0f);
    }
    float pitch = mouse.y * CurrentSensitivity * (InvertVertical ? -1.0f : 1.0f);
    verticalRotation = pitch;
    pitch = smooth(rotArrayY, pitch, rotAverageY);
    // Pitch is negated so that upward mouse movement raises the view. Yaw goes to the head as well
    // when only the camera may turn; on a ladder it is still 0.
    m_CameraTargetRot =
        m_CameraTargetRot * Quaternion::Euler(-pitch, onlyCameraTransform ? yaw : 0.0f, 0.0f);
    apply(character, camera, deltaTime);
}

void MouseLook::CameraRotation(engine::Transform& character, engine::Transform& camera,
                               engine::Vector2 pad, float deltaTime) {
    float x = InvertHorizontal ? -pad.x : pad.x;
    // The sign is settled here, so the Euler call below takes y as it is, unlike the negated pitch
    // in LookRotation.
    float y = InvertVertical ? pad.y : -pad.y;
    x = smooth(rotArrayX, x, rotAverageX);
    y = smooth(rotArrayY, y, rotAverageY);
    m_CharacterTargetRot = m_CharacterTargetRot * Quaternion::Euler(0.0f, x, 0.0f);
    m_CameraTargetRot = m_CameraTargetRot * Quaternion::Euler(y, 0.0f, 0.0f);
    apply(character, camera, deltaTime);
}

void MouseLook::SetVerticalOffset(float degrees) {
    verticalOffset = Quaternion::Euler(degrees, 0.0f, 0.0f);
}

void MouseLook::CombineVerticalOffset() {
    // The offset becomes part of the target and is then cleared, or apply would add it twice. The
    // sum may pass the limit, hence the clamp afterwards: 88 plus 5 ends at 90.
    m_CameraTargetRot = m_CameraTargetRot * verticalOffset;
    verticalOffset = Quaternion{};
    if (clampVerticalRotation)
        m_CameraTargetRot = ClampRotationAroundXAxis(m_CameraTargetRot, MinimumX, MaximumX);
}

void MouseLook::UseOnlyCameraRotation() { onlyCameraTransform = true; }

void MouseLook::PortBodyOrientationToCamera() {
    onlyCameraTransform = false;
    if (!m_CharacterBody || !m_CameraTransform) return;
    // The body takes the head's heading; the head keeps only its pitch.
    const float headYaw = m_CameraTransform->rotation().eulerAngles().y;
    const Vector3 bodyEuler = m_CharacterBody->rotation().eulerAngles();
    m_CharacterBody->setRotation(Quaternion::Euler(bodyEuler.x, headYaw, bodyEuler.z));
    const Vector3 headLocal = m_CameraTransform->localEulerAngles();
    m_CameraTransform->setLocalRotation(Quaternion::Euler(headLocal.x, 0.0f, 0.0f));
    // Yaw input kept adding to the body's target while the body stood still, so both targets are
    // read back from the new pose; otherwise the next apply would swing the body away.
    m_CharacterTargetRot = m_CharacterBody->localRotation();
    m_CameraTargetRot = m_CameraTransform->localRotation();
}

void MouseLook::LookAt(const engine::Transform& reference, bool extrapolate) {
    const Vector3 e = reference.rotation().eulerAngles();
    m_CharacterTargetRot = Quaternion::Euler(0.0f, e.y, 0.0f);
    m_CameraTargetRot = Quaternion::Euler(e.x, 0.0f, 0.0f);
    // Without extrapolate only the targets change, and the transforms follow at the next apply.
    if (extrapolate && m_CharacterBody && m_CameraTransform) {
        m_CharacterBody->setLocalRotation(m_CharacterTargetRot);
        m_CameraTransform->setLocalRotation(m_CameraTargetRot * verticalOffset);
    }
}

void MouseLook::ClampHorizontalRotation(float min, float max) {
    ClampHorizontal = true;
    horizontalClamp = {min, max};
}

void MouseLook::UnClampHorizontal() { ClampHorizontal = false; }

float MouseLook::VerticalAngle() const {
    if (!m_CameraTransform) return 0.0f;
    // Read from the transform, so recoil is included. A local pitch of -10 reads as 350.
    return engine::Mathf::Repeat(m_CameraTransform->localEulerAngles().x, 360.0f);
}

}  // namespace Korvo::PlayerController
