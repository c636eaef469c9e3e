// Camera selection per world, projections, and the cursor state.
#include "platform/engine/camera.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace engine {

// Every camera a world has enabled, in enable order.
struct CameraRegistry {
    // Disabling a camera leaves its handle here. Entries go only when live() finds the handle
    // empty, so readers must test both the handle and isActiveAndEnabled().
    std::vector<Handle<Camera>> cameras;
    std::uint64_t lastOrder = 0;

    std::vector<Camera*> live() {
        std::erase_if(cameras, [](const Handle<Camera>& h) { return !h; });
        std::vector<Camera*> out;
        for (const auto& h : cameras)
            if (Camera* c = h.get(); c && c->isActiveAndEnabled()) out.push_back(c);
        return out;
    }
};

namespace {
CameraRegistry* registry() {
    World* w = World::current();
    return w ? &w->service<CameraRegistry>() : nullptr;
}
}  // namespace

void Camera::OnEnable() {
    CameraRegistry& r = world().service<CameraRegistry>();
    // Renewed on every enable, so a camera switched off and on again counts as the newest in
    // rendering().
    enabledOrder_ = ++r.lastOrder;
    // A re-enabled camera is usually still listed, and a second handle would make live() return it
    // twice.
    const bool known = std::any_of(r.cameras.begin(), r.cameras.end(),
                                   [this](const Handle<Camera>& h) { return h.get() == this; });
    if (!known) r.cameras.emplace_back(this);
}

std::vector<Camera*> Camera::allCameras() {
    CameraRegistry* r = registry();
    return r ? r->live() : std::vector<Camera*>{};
}

Camera* Camera::main() {
    // Takes the first match in list order, which follows the first enable; depth plays no part.
    for (Camera* c : allCameras())
        if (c->CompareTag("MainCamera")) return c;
    return nullptr;
}

Camera* Camera::rendering() {
    // Read in place (no list of the cameras): a window client asks every frame.
    CameraRegistry* r = registry();
    if (!r) return nullptr;
    Camera* best = nullptr;
    for (const auto& h : r->cameras) {
        Camera* c = h.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        // Greatest depth wins, and equal depths go to the camera enabled last. With depths 0, 1
        // and 1, the later enabled of the two at 1 is chosen.
        if (!best || c->depth > best->depth ||
            (c->depth == best->depth && c->enabledOrder_ > best->enabledOrder_))
            best = c;
    }
    return best;
}

Vector3 Camera::WorldToViewportPoint(Vector3 p) const {
    const Transform& t = transform();
    // Undoes position, then rotation; the transform's scale is not applied.
    const Vector3 local = Quaternion::Inverse(t.rotation()) * (p - t.position());
    if (orthographic) {
        // orthographicSize is half the view height. With size 5 and aspect 2, halfW is 10, so a
        // local x of 5 maps to 0.75.
        const float halfH = orthographicSize, halfW = orthographicSize * aspect();
        return {(local.x / halfW + 1.0f) * 0.5f, (local.y / halfH + 1.0f) * 0.5f, local.z};
    }
    const float tanHalf = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
    // Keeps the divisions below finite for points level with the camera. The returned z is the
    // unclamped one; when it is negative the point lies behind the camera and x and y come out
    // mirrored.
    const float z = std::fabs(local.z) < 1e-6f ? 1e-6f : local.z;
    return {(local.x / (z * tanHalf * aspect()) + 1.0f) * 0.5f,
            (local.y / (z * tanHalf) + 1.0f) * 0.5f, local.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 p) const {
    const Vector3 v = WorldToViewportPoint(p);
    return {v.x * static_cast<float>(pixelWidth), v.y * static_cast<float>(pixelHeight), v.z};
}

Ray Camera::ViewportPointToRay(Vector3 v) const {
    const Transform& t = transform();
    // Maps 0..1 to -1..1, so the view centre 0.5 becomes 0.
    const float nx = v.x * 2.0f - 1.0f, ny = v.y * 2.0f - 1.0f;
    if (orthographic) {
        // Orthographic rays are parallel: the viewport position moves the origin, never the
        // direction.
        const Vector3 offset{nx * orthographicSize * aspect(), ny * orthographicSize,
                             nearClipPlane};
        return {t.position() + t.rotation() * offset,
                (t.rotation() * Vector3::forward()).normalized()};
    }
    const float tanHalf = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
    // Left unnormalized with z = 1, so scaling it by nearClipPlane lands exactly on the near
    // plane, also towards the corners.
    const Vector3 localDir = Vector3{nx * tanHalf * aspect(), ny * tanHalf, 1.0f};
    // The ray starts on the near plane, as picking rays do.
    const Vector3 origin = t.position() + t.rotation() * (localDir * nearClipPlane);
    return {origin, (t.rotation() * localDir).normalized()};
}

Ray Camera::ScreenPointToRay(Vector3 s) const {
    // At least 1, so a camera with no pixel size does not divide by zero.
    const float w = static_cast<float>(std::max(pixelWidth, 1)),
                h = static_cast<float>(std::max(pixelHeight, 1));
    return ViewportPointToRay({s.x / w, s.y / h, 0.0f});
}

// Reverses WorldToScreenPoint(): s.z is the depth along the view axis, not the distance to the
// point.
Vector3 Camera::ScreenToWorldPoint(Vector3 s) const {
    const float w = static_cast<float>(std::max(pixelWidth, 1)),
                h = static_cast<float>(std::max(pixelHeight, 1));
    const Transform& t = transform();
    const float nx = s.x / w * 2.0f - 1.0f, ny = s.y / h * 2.0f - 1.0f;
    if (orthographic)
        return t.position() +
               t.rotation() * Vector3{nx * orthographicSize * aspect(), ny * orthographicSize, s.z};
    const float tanHalf = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
    // The visible area grows with depth. At a 90 degree field of view tanHalf is 1, so the top
    // edge at depth 10 lies 10 units up; depth 0 gives the camera's own position.
    return t.position() +
           t.rotation() * Vector3{nx * tanHalf * aspect() * s.z, ny * tanHalf * s.z, s.z};
}

namespace {
struct CursorState {
    CursorLockMode lock = CursorLockMode::None;
    bool visible = true;
    std::string icon;
    Vector2 hotspot;
};
CursorState& cursor() {
    World* w = World::current();
    assert(w && "Cursor needs a current world: step it or enter it with World::Scope");
    // Cursor state is kept per world, so the calls without a World argument need a current one.
    return w->service<CursorState>();
}
}  // namespace

CursorLockMode Cursor::lockState() { return cursor().lock; }
void Cursor::setLockState(CursorLockMode mode) { cursor().lock = mode; }
bool Cursor::visible() { return cursor().visible; }
void Cursor::setVisible(bool v) { cursor().visible = v; }
void Cursor::SetCursor(std::string_view icon, Vector2 hotspot) {
    cursor().icon = std::string(icon);
    // An empty icon also resets the hotspot, whatever was passed.
    cursor().hotspot = icon.empty() ? Vector2{} : hotspot;
}
const std::string& Cursor::icon() { return cursor().icon; }
Vector2 Cursor::hotspot() { return cursor().hotspot; }
// Takes the world explicitly, so it works with no current world.
CursorLockMode Cursor::lockState(World& world) { return world.service<CursorState>().lock; }
bool Cursor::visible(World& world) { return world.service<CursorState>().visible; }

}  // namespace engine
