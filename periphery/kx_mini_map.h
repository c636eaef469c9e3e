// kx_MiniMap: the minimap stand-in, a top-down view of the map on its own canvas (the match
// enables that canvas after the first spawn). In its corner form it follows a target (the
// local player) at the zoom stored under "MinimapCameraHeight"; for a point pick it opens
// full screen over the whole map and reports the world point the player chooses, or the
// cancellation. Markers of the kx_MiniMapItems are placed every late frame.
#pragma once

#include <functional>
#include <string_view>

#include "core/kx_behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/dumped_state.h"
#include "platform/engine/ui/pointer_events.h"

namespace engine {
class GameObject;
class Transform;
class World;
}  // namespace engine
class kx_MiniMapItem;

class kx_MiniMap : public kx_Behaviour, public engine::ui::IDumpedState {
  public:
    // The minimap of the loaded map: cached, else the first live one; may be none.
    static kx_MiniMap* Instance();
    // Builds the minimap on a new root canvas "MiniMap" and returns it.
    static kx_MiniMap& Create(engine::World& world);

    // The object the corner view follows; none: the map's centre.
    engine::Handle<engine::Transform> Target;
    // The map's ground on the x and z axes, in metres; the full-screen view shows all of it.
    engine::Vector2 MapCenter{0, 0};
    engine::Vector2 MapSize{200, 200};
    // The option under which an enemy shows on the minimap only while it fires.
    bool ShowEnemiesOnlyWhileFiring = true;

    engine::ui::Canvas& MiniMapCanvas() const;
    // The corner view spans twice this height in metres (an overhead camera's height).
    float CameraHeight() const { return cameraHeight_; }
    // Sets and stores the zoom, kept within [kMinHeight, kMaxHeight].
    void SetCameraHeight(float height);
    static constexpr float kDefaultHeight = 40.0f, kMinHeight = 10.0f, kMaxHeight = 200.0f;

    // [SECTION] full-screen point pick
    // Opens the map full screen until the player clicks a point on it (onPicked with the
    // world point at the map's ground height) or cancels (onCancelled). False, and nothing
    // changes, while another pick is waiting.
    bool RequestPointPick(std::function<void(engine::Vector3)> onPicked,
                          std::function<void()> onCancelled = {});
    // Ends a waiting pick as cancelled (onCancelled runs); nothing while none waits.
    void CancelPointPick();
    bool isPicking() const { return static_cast<bool>(onPicked_); }
    bool isFullScreen() const { return fullScreen_; }
    // The ground height reported with picked points.
    float GroundHeight = 0.0f;

    // [SECTION] placing
    // A world point in the map rectangle's units, relative to its centre, for the view
    // shown now; and back.
    engine::Vector2 WorldToMap(engine::Vector3 world) const;
    engine::Vector3 MapToWorld(engine::Vector2 map) const;
    // Makes missing markers and moves every marker; run every late frame.
    void UpdateMarkers();

    std::string_view dumpKind() const override { return "MiniMap"; }
    void dumpState(nlohmann::json& state) const override;

    void OnLateUpdate() override;

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    friend class kx_MiniMapItem;
    class PickSurface;
    void build();
    void setFullScreen(bool on);
    void pointPicked(engine::Vector2 screenPoint);
    engine::GameObject& makeMarker(kx_MiniMapItem& item);
    void placeMarker(kx_MiniMapItem& item);
    // Metres of the world per map unit, and the world point at the map's centre.
    float metresPerUnit() const;
    engine::Vector2 viewCentre() const;

    float cameraHeight_ = kDefaultHeight;
    bool fullScreen_ = false;
    bool canvasWasEnabled_ = true;
    std::function<void(engine::Vector3)> onPicked_;
    std::function<void()> onCancelled_;
    engine::Handle<engine::GameObject> map_, markers_, blocker_, cancelButton_;
};
