// How the progression's settings assets load: once per world on first use, by resource
// name; a missing or refused asset is logged once and reads as none from then on.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/asset_reader.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/world.h"

namespace progression {

template <class T>
struct AssetSlot {
    std::optional<T> data;
    bool tried = false;
};

// Reads a record with readFrom and warns about its unread fields.
template <class T>
T ReadAsset(const nlohmann::json& asset, const std::string& file) {
    T data;
    const AssetReader reader(asset, file);
    data.readFrom(reader);
    reader.warnUnread();
    return data;
}

// The slot's asset, made by `make(json, file)` on first use.
template <class T, class Make>
T* LoadAsset(AssetSlot<T>& slot, std::string_view name, Make make) {
    if (slot.data) return &*slot.data;
    if (slot.tried || !engine::World::current()) return nullptr;
    slot.tried = true;
    try {
        if (const nlohmann::json* asset = engine::Resources::FindJson(name))
            slot.data = make(*asset, std::string(name) + ".json");
        else
            engine::Log::Error("The asset \"" + std::string(name) + "\" is missing.");
    } catch (const engine::AssetError& e) {
        engine::Log::Error(e.what());
    }
    return slot.data ? &*slot.data : nullptr;
}

}  // namespace progression
