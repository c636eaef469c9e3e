// The networked items of a map scene: items created on another client (event 111) made
// here, shows, hides and removals (event 112) applied to every copy, and the respawn of
// hidden items, on the clients that hid them, and on the master for a client that left.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/kx_behaviour.h"
#include "core/kx_scene_instance.h"
#include "platform/engine/handle.h"
#include "platform/net/client_types.h"

class kx_NetworkItem;

class kx_ItemManager : public kx_Behaviour, public kx_SceneInstance<kx_ItemManager> {
  public:
    struct RespawnItems {
        float AddedTime = 0.0f;
        float RespawnAfter = 0.0f;
        engine::Handle<kx_NetworkItem> Item;
    };

    std::vector<std::string> networkItemsPrefabs;  // templates other clients may create here
    float respawnItemsAfter = 12.0f;
    std::map<std::string, engine::Handle<kx_NetworkItem>> networkItemsPool;
    std::vector<RespawnItems> respawnItems;

    void OnNetworkItemInstance(const net::NetTable& data, const net::MessageInfo& info);
    void OnNetworkItemChange(const net::NetTable& data, const net::MessageInfo& info);
    void PoolItem(const std::string& itemName, kx_NetworkItem& item);
    void WaitForRespawn(kx_NetworkItem& item, float respawnAfter);
    kx_NetworkItem* Find(const std::string& itemName) const;

    void OnSlowUpdate() override;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    // An item another client hid, seen here in case that client leaves before showing it.
    struct HiddenElsewhere {
        std::string item;
        net::ActorNumber by = 0;
        float at = 0.0f;
    };
    void onPlayerLeft(const net::Player& player);
    std::vector<HiddenElsewhere> hiddenElsewhere_;
    bool registered_ = false;
};
