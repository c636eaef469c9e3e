// The fixed table of layer names.
#include "platform/physics/layers.h"

#include <array>

namespace physics {
namespace {

// Maps layer numbers to names and back through one table built at compile time. Numbers without a
// name keep an empty entry, and GetMask turns names into bits by way of NameToLayer.
constexpr std::array<std::string_view, kLayerCount> kLayerNames = [] {
    std::array<std::string_view, kLayerCount> names{};
    names[kDefaultLayer] = "Default";
    names[kTransparentFxLayer] = "TransparentFX";
    names[kIgnoreRaycastLayer] = "Ignore Raycast";
    names[kWaterLayer] = "Water";
    names[kUiLayer] = "UI";
    names[kPlayerLayer] = "Player";
    names[kRemotePlayerLayer] = "RemotePlayer";
    names[kBotLayer] = "Bot";
    names[kLevelLayer] = "Level";
    names[kProjectileLayer] = "Projectile";
    names[kRagdollLayer] = "Ragdoll";
    names[kTriggerLayer] = "Trigger";
    names[kPickupLayer] = "Pickup";
    return names;
}();

}  // namespace

LayerMask LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    LayerMask mask;
    for (std::string_view name : names) {
        int layer = Layers::NameToLayer(name);
        // A result of -1 must not reach with, which would shift by it.
        if (layer >= 0) mask = mask.with(layer);
    }
    return mask;
}

int Layers::NameToLayer(std::string_view name) {
    // Unnamed slots are empty too, so an empty name would otherwise match the first of them,
    // number 3.
    if (name.empty()) return -1;
    for (int i = 0; i < kLayerCount; ++i) {
        if (kLayerNames[i] == name) return i;
    }
    return -1;
}

std::string Layers::LayerToName(int layer) {
    if (layer < 0 || layer >= kLayerCount) return {};
    return std::string(kLayerNames[layer]);
}

}  // namespace physics
