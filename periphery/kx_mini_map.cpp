// The minimap: its canvas and views, the point pick, and the markers of the items.
//
// [SECTION] the instance and the items' registry
// [SECTION] building
// [SECTION] views and placing
// [SECTION] point pick
// [SECTION] items
#include "periphery/kx_mini_map.h"

#include <algorithm>
#include <vector>

#include "core/properties_keys.h"
#include "periphery/hud_widgets.h"
#include "periphery/kx_mini_map_item.h"
#include "platform/engine/game_object.h"
#include "platform/engine/prefs.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;
namespace ui = engine::ui;
namespace a = periphery::anchor;

// [SECTION] the instance and the items' registry

namespace {

// Ties the minimap to the items it marks. An item registers in a per-world list when it wakes and
// gets its marker once a map with a marker layer exists, whichever of the two came first. Each
// late frame with the canvas on, markers are placed through WorldToMap, whose scale and centre
// depend on the view shown. A point pick opens the full-screen view, and a click goes from
// PickSurface through MapToWorld to the caller's callback.
engine::WorldLocal<engine::Handle<kx_MiniMap>> g_instance;
// Every live item of the world, in creation order, whether or not a minimap exists yet.
engine::WorldLocal<std::vector<engine::Handle<kx_MiniMapItem>>> g_items;

constexpr Vector2 kCornerSize{220, 220};
constexpr float kFullScreenMargin = 40.0f;  // units left around the full-screen map

// A marker on the map: which item it stands for and where that item is in the world.
class MiniMapMarker final : public engine::Behaviour, public ui::IDumpedState {
  public:
    engine::Handle<kx_MiniMapItem> item;
    Vector3 worldPosition;
    bool atEdge = false;  // outside the corner view, held at its border
    std::string_view dumpKind() const override { return "MiniMapMarker"; }
    void dumpState(nlohmann::json& state) const override {
        if (const kx_MiniMapItem* i = item.get()) state["target"] = i->gameObject().name();
        state["x"] = worldPosition.x;
        state["z"] = worldPosition.z;
        if (atEdge) state["edge"] = true;
    }
};

}  // namespace

// Receives the click on the full-screen map (the corner view takes no pointer).
class kx_MiniMap::PickSurface final : public engine::Behaviour, public ui::IPointerClickHandler {
  public:
    engine::Handle<kx_MiniMap> map;
    void OnPointerClick(ui::PointerEventData& e) override {
        if (kx_MiniMap* m = map.get()) m->pointPicked(e.position);
    }
};

kx_MiniMap* kx_MiniMap::Instance() {
    if (kx_MiniMap* cached = g_instance->get()) return cached;
    // An empty result is cached as empty, so while there is no minimap each call searches again.
    kx_MiniMap* found = engine::FindObjectOfType<kx_MiniMap>();
    *g_instance = found;
    return found;
}

void kx_MiniMap::Awake() {
    kx_Behaviour::Awake();
    // The first map to take the slot keeps it; one that wakes later does not displace it.
    if (!g_instance->get()) *g_instance = this;
    // Clamped on reading as well as in SetCameraHeight, so a stored value outside the range cannot
    // reach the scale.
    cameraHeight_ = std::clamp(
        engine::PlayerPrefs::GetFloat(PropertiesKeys::MinimapCameraHeight, kDefaultHeight),
        kMinHeight, kMaxHeight);
}

void kx_MiniMap::OnDestroy() {
    // Only the registered map empties the slot, so destroying another one leaves the registered
    // map reachable.
    if (g_instance->get() == this) g_instance->reset();
    kx_Behaviour::OnDestroy();
}

// [SECTION] building

kx_MiniMap& kx_MiniMap::Create(engine::World& world) {
    engine::World::Scope scope(world);
    GameObject& canvas = periphery::HudCanvas(world, "MiniMap", 20);
    auto& map = canvas.AddComponent<kx_MiniMap>();
    map.build();
    return map;
}

void kx_MiniMap::build() {
    GameObject& root = gameObject();
    // Swallows clicks beside the full-screen map while a pick waits.
    GameObject& blocker = periphery::HudLayer(root, "Blocker");
    auto& shade = blocker.AddComponent<ui::Image>();
    shade.color = {0, 0, 0, 0.6f};
    blocker.SetActive(false);
    blocker_ = &blocker;

    auto& mapImage =
        periphery::HudImage(root, "Map", a::kTopLeft, {10, -10}, kCornerSize, "minimap");
    mapImage.raycastTarget = false;  // the corner view never takes the pointer from the HUD
    map_ = &mapImage.gameObject();
    map_->AddComponent<PickSurface>().map = this;
    markers_ = &periphery::HudLayer(*map_, "Markers");

    auto& cancel =
        periphery::HudButton(root, "Cancel", "CANCEL", a::kTopRight, {-10, -10}, {160, 50});
    cancel.onClick.AddListener([this] { CancelPointPick(); });
    cancelButton_ = &cancel.gameObject();
    cancel.gameObject().SetActive(false);

    // Items that woke before the marker layer existed get their markers here; the marker_ test
    // keeps an item from getting two.
    for (const auto& item : *g_items)
        if (kx_MiniMapItem* i = item.get(); i && !i->marker_) {
            makeMarker(*i);
            i->applyToMarker();
        }
    UpdateMarkers();
}

// Relies on this component sitting on an object with a canvas, as Create arranges.
ui::Canvas& kx_MiniMap::MiniMapCanvas() const { return *gameObject().GetComponent<ui::Canvas>(); }

void kx_MiniMap::SetCameraHeight(float height) {
    // A request for 5 is kept and stored as 10, one for 500 as 200.
    cameraHeight_ = std::clamp(height, kMinHeight, kMaxHeight);
    engine::PlayerPrefs::SetFloat(PropertiesKeys::MinimapCameraHeight, cameraHeight_);
}

// [SECTION] views and placing

void kx_MiniMap::setFullScreen(bool on) {
    // The canvas state saved by RequestPointPick is put back only when full screen is really being
    // left. A second close therefore cannot overwrite a state set since.
    if (fullScreen_ && !on) MiniMapCanvas().setEnabled(canvasWasEnabled_);
    fullScreen_ = on;
    GameObject* map = map_.get();
    if (!map) return;
    if (on) {
        // The whole map, as large as the screen allows with its proportions kept.
        const ui::Rect canvas = gameObject().GetComponent<ui::RectTransform>()->canvasRect();
        // The lower bound of 1 keeps the size positive on a canvas narrower or shorter than its
        // two margins, 80 units.
        const Vector2 room{std::max(1.0f, canvas.size.x - 2 * kFullScreenMargin),
                           std::max(1.0f, canvas.size.y - 2 * kFullScreenMargin)};
        const float aspect = MapSize.y > 0 ? MapSize.x / MapSize.y : 1.0f;
        // Fits the width first, then the height if that is too tall. A 1920 x 1080 canvas leaves
        // 1840 x 1000; a square map starts as 1840 x 1840 and ends as 1000 x 1000.
        Vector2 size{room.x, room.x / aspect};
        if (size.y > room.y) size = {room.y * aspect, room.y};
        periphery::Pin(*map, a::kCenter, {0, 0}, size);
    } else {
        periphery::Pin(*map, a::kTopLeft, {10, -10}, kCornerSize);
    }
    // The map takes clicks only in full screen, which is what keeps PickSurface quiet in the
    // corner view.
    if (auto* image = map->GetComponent<ui::Image>()) image->raycastTarget = on;
    if (GameObject* blocker = blocker_.get()) blocker->SetActive(on);
    if (GameObject* cancel = cancelButton_.get()) cancel->SetActive(on);
    // Scale and centre have just changed, so the markers are placed again now instead of waiting
    // for the next late frame.
    UpdateMarkers();
}

float kx_MiniMap::metresPerUnit() const {
    const GameObject* map = map_.get();
    if (!map) return 1.0f;
    const Vector2 size = map->GetComponent<ui::RectTransform>()->sizeDelta;
    // A rectangle without area falls back to 1, since WorldToMap divides by this result.
    if (size.x <= 0 || size.y <= 0) return 1.0f;
    // The larger ratio makes both axes fit. A 200 x 200 m map on 1000 x 1000 units gives 0.2 m per
    // unit.
    if (fullScreen_) return std::max(MapSize.x / size.x, MapSize.y / size.y);
    // At the default height of 40 the 220-unit corner spans 80 m, about 0.36 m per unit.
    return 2.0f * cameraHeight_ / std::min(size.x, size.y);
}

Vector2 kx_MiniMap::viewCentre() const {
    // Only the corner view follows the target. The y of the returned pair holds the world's z.
    if (!fullScreen_)
        if (const engine::Transform* t = Target.get()) return {t->position().x, t->position().z};
    return MapCenter;
}

Vector2 kx_MiniMap::WorldToMap(Vector3 world) const {
    const Vector2 c = viewCentre();
    const float mpu = metresPerUnit();
    return {(world.x - c.x) / mpu, (world.z - c.y) / mpu};
}

Vector3 kx_MiniMap::MapToWorld(Vector2 map) const {
    const Vector2 c = viewCentre();
    const float mpu = metresPerUnit();
    // Inverse of WorldToMap on x and z. The height is lost on the way to the map, so GroundHeight
    // stands in for it.
    return {c.x + map.x * mpu, GroundHeight, c.y + map.y * mpu};
}

void kx_MiniMap::OnLateUpdate() {
    // Nothing is drawn while the canvas is off; the markers catch up when it comes back.
    if (MiniMapCanvas().isEnabled()) UpdateMarkers();
}

void kx_MiniMap::UpdateMarkers() {
    std::vector<engine::Handle<kx_MiniMapItem>>& items = *g_items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        kx_MiniMapItem* item = items[i].get();
        if (!item) continue;
        if (!item->marker_) {
            makeMarker(*item);
            item->applyToMarker();  // places it when shown
        } else {
            placeMarker(*item);
        }
    }
}

void kx_MiniMap::placeMarker(kx_MiniMapItem& item) {
    GameObject* map = map_.get();
    GameObject* marker = item.marker_.get();
    // Inactive markers are not moved; applyToMarker places a marker again when it shows it.
    if (!map || !marker || !marker->activeSelf()) return;
    const Vector2 half = map->GetComponent<ui::RectTransform>()->sizeDelta * 0.5f;
    auto* placed = marker->GetComponent<MiniMapMarker>();
    placed->worldPosition = item.transform().position();
    const Vector2 at = WorldToMap(placed->worldPosition);
    // In the 220-unit corner half is 110, so a marker at x = 150 is held at 110 and flagged as at
    // the edge.
    const Vector2 held{std::clamp(at.x, -half.x, half.x), std::clamp(at.y, -half.y, half.y)};
    placed->atEdge = !(held == at);
    marker->GetComponent<ui::RectTransform>()->anchoredPosition = held;
}

void kx_MiniMap::dumpState(nlohmann::json& state) const {
    state["view"] = fullScreen_ ? "full" : "corner";
    if (isPicking()) state["picking"] = true;
    state["height"] = cameraHeight_;
    int shown = 0;
    // Counts by the items' own state, so an item that has no marker yet is included.
    for (const auto& item : *g_items)
        if (const kx_MiniMapItem* i = item.get(); i && i->isShown()) ++shown;
    state["shown"] = shown;
}

// [SECTION] point pick

bool kx_MiniMap::RequestPointPick(std::function<void(Vector3)> onPicked,
                                  std::function<void()> onCancelled) {
    // onPicked_ doubles as the flag for a waiting pick. An empty callback is refused because
    // isPicking could not see such a pick.
    if (isPicking() || !onPicked) return false;
    onPicked_ = std::move(onPicked);
    onCancelled_ = std::move(onCancelled);
    // A pick is made on the map even while the corner view is off; it goes off again after.
    canvasWasEnabled_ = MiniMapCanvas().isEnabled();
    MiniMapCanvas().setEnabled(true);
    setFullScreen(true);
    return true;
}

void kx_MiniMap::CancelPointPick() {
    if (!isPicking()) return;
    // The callback is moved out and both members are cleared before it runs, so it finds no pick
    // waiting and may request a new one.
    std::function<void()> cancelled = std::move(onCancelled_);
    onPicked_ = {};
    onCancelled_ = {};
    setFullScreen(false);
    if (cancelled) cancelled();
}

void kx_MiniMap::pointPicked(Vector2 screenPoint) {
    if (!isPicking()) return;
    Vector2 local;
    // A click that cannot be turned into a point of the map's rectangle leaves the pick waiting.
    if (!ui::ScreenPointToLocalPointInRectangle(map_->GetComponent<ui::RectTransform>(),
                                                screenPoint, local))
        return;
    // Must be converted before setFullScreen(false), which switches to the corner's scale and
    // centre and would give another world point.
    const Vector3 world = MapToWorld(local);
    std::function<void(Vector3)> picked = std::move(onPicked_);
    onPicked_ = {};
    onCancelled_ = {};
    setFullScreen(false);
    picked(world);
}

// [SECTION] items

GameObject& kx_MiniMap::makeMarker(kx_MiniMapItem& item) {
    auto& image = ui::CreateWidget<ui::Image>(*markers_, item.gameObject().name());
    // Markers let the pointer through, so a click on one during a pick can still reach the map
    // beneath.
    image.raycastTarget = false;
    auto& marker = image.gameObject().AddComponent<MiniMapMarker>();
    marker.item = &item;
    // This link is what tells UpdateMarkers and build that the item already has its marker.
    item.marker_ = &image.gameObject();
    return image.gameObject();
}

void kx_MiniMapItem::Awake() {
    kx_Behaviour::Awake();
    // Registered before the map is looked up, so an item that finds none is picked up later by
    // build or UpdateMarkers.
    g_items->emplace_back(this);
    // A map can be registered in its Awake before build has made the marker layer, hence the
    // second test.
    if (kx_MiniMap* map = kx_MiniMap::Instance(); map && map->markers_) map->makeMarker(*this);
    applyToMarker();
}

void kx_MiniMapItem::OnEnable() {
    kx_Behaviour::OnEnable();
    applyToMarker();
}

void kx_MiniMapItem::OnDisable() {
    kx_Behaviour::OnDisable();
    applyToMarker();
}

void kx_MiniMapItem::OnDestroy() {
    // Also sweeps out handles whose items are already gone.
    std::erase_if(*g_items, [this](const engine::Handle<kx_MiniMapItem>& h) {
        return !h || h.get() == this;
    });
    // The marker hangs under the map and not under this object, so it has to be destroyed
    // separately.
    if (GameObject* marker = marker_.get()) engine::Destroy(marker);
    kx_Behaviour::OnDestroy();
}

void kx_MiniMapItem::ShowItem() {
    shown_ = true;
    applyToMarker();
}

void kx_MiniMapItem::HideItem() {
    shown_ = false;
    applyToMarker();
}

void kx_MiniMapItem::SetIcon(std::string sprite) {
    Icon = std::move(sprite);
    applyToMarker();
}

void kx_MiniMapItem::SetIconColor(engine::Color color) {
    IconColor = color;
    applyToMarker();
}

// Brings the marker in line with the item's fields and state, and does nothing before a marker
// exists. That is why code that makes a marker calls this afterwards.
void kx_MiniMapItem::applyToMarker() {
    GameObject* marker = marker_.get();
    if (!marker) return;
    if (auto* image = marker->GetComponent<ui::Image>()) {
        image->sprite = Icon;
        image->color = IconColor;
    }
    marker->GetComponent<ui::RectTransform>()->sizeDelta = {Size, Size};
    // Deactivated on disable: isActiveAndEnabled still reads true inside OnDisable.
    const bool show =
        shown_ && isEnabled() && gameObject().activeInHierarchy() && !gameObject().isDestroying();
    if (marker->activeSelf() != show) marker->SetActive(show);
    // Comes after SetActive because placeMarker ignores an inactive marker.
    if (show)
        if (kx_MiniMap* map = kx_MiniMap::Instance()) map->placeMarker(*this);
}
