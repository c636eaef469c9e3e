// Cameras as records: enabled, field of view, depth, and which one renders; the main
// camera; screen and world conversions; and the cursor's lock state and visibility.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/math.h"

namespace engine {

class World;

struct Ray {
    Vector3 origin;
    Vector3 direction;  // unit length
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Behaviour {
  public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    float depth = 0.0f;  // cameras draw in rising depth: the deepest one is what shows
    int cullingMask = -1;
    bool orthographic = false;
    float orthographicSize = 5.0f;
    // The target's size in pixels; the same as the UI screen unless set.
    int pixelWidth = 1920;
    int pixelHeight = 1080;
    float aspect() const {
        return pixelHeight > 0 ? static_cast<float>(pixelWidth) / pixelHeight : 1.0f;
    }

    // The first enabled camera on an active object tagged "MainCamera", or none.
    static Camera* main();
    // The camera whose picture is on screen: enabled and active, with the greatest depth
    // (the one enabled last among equals), or none.
    static Camera* rendering();
    static std::vector<Camera*> allCameras();
    static int allCamerasCount() { return static_cast<int>(allCameras().size()); }

    // Screen points are in pixels from the lower-left corner; z is the distance in front.
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Ray ScreenPointToRay(Vector3 screen) const;
    Ray ViewportPointToRay(Vector3 viewport) const;

    void OnEnable() override;

  private:
    std::uint64_t enabledOrder_ = 0;
};

enum class CursorLockMode : std::uint8_t { None, Locked, Confined };

// The pointer's lock, visibility and picture, per world (what game code calls Cursor.lockState).
class Cursor {
  public:
    // A custom pointer picture by name with its hot spot; an empty name is the system's arrow.
    static void SetCursor(std::string_view icon, Vector2 hotspot = {});
    static const std::string& icon();
    static Vector2 hotspot();
    static CursorLockMode lockState();
    static void setLockState(CursorLockMode mode);
    static bool visible();
    static void setVisible(bool visible);
    static CursorLockMode lockState(World& world);
    static bool visible(World& world);
};

}  // namespace engine
