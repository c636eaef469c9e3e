// Collision layers by name and number, and the bit masks that queries filter with.
// The numbering is part of authored data (maps and templates name layers), so it is fixed here.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace physics {

inline constexpr int kLayerCount = 32;
inline constexpr int kDefaultLayer = 0;
inline constexpr int kTransparentFxLayer = 1;
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr int kWaterLayer = 4;
inline constexpr int kUiLayer = 5;
inline constexpr int kPlayerLayer = 8;
inline constexpr int kRemotePlayerLayer = 9;
inline constexpr int kBotLayer = 10;
inline constexpr int kLevelLayer = 11;
inline constexpr int kProjectileLayer = 12;
inline constexpr int kRagdollLayer = 13;
inline constexpr int kTriggerLayer = 14;
inline constexpr int kPickupLayer = 15;

// A set of layers, one bit per layer number.
struct LayerMask {
    std::uint32_t value = 0;

    constexpr LayerMask() = default;
    constexpr explicit LayerMask(std::uint32_t bits) : value(bits) {}
    constexpr bool contains(int layer) const {
        return layer >= 0 && layer < kLayerCount && (value >> layer) & 1u;
    }
    constexpr LayerMask with(int layer) const { return LayerMask(value | (1u << layer)); }
    constexpr LayerMask without(int layer) const { return LayerMask(value & ~(1u << layer)); }
    constexpr bool operator==(const LayerMask&) const = default;

    static constexpr LayerMask all() { return LayerMask(0xFFFFFFFFu); }
    static constexpr LayerMask none() { return LayerMask(0u); }
    static constexpr LayerMask only(int layer) { return LayerMask(1u << layer); }
    // What ray casts hit when the caller names no mask: everything but "Ignore Raycast".
    static constexpr LayerMask defaultRaycast() { return all().without(kIgnoreRaycastLayer); }
    // The mask of the named layers; unknown names add nothing.
    static LayerMask GetMask(std::initializer_list<std::string_view> names);
};

namespace Layers {
// The layer number of a name, or -1 when no layer has that name.
int NameToLayer(std::string_view name);
// The name of a layer number; empty for unnamed or out-of-range numbers.
std::string LayerToName(int layer);
}  // namespace Layers

}  // namespace physics
