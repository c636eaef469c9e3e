// Networked items made, changed and respawned.
#include "player/kx_item_manager.h"

#include <algorithm>

#include "core/kx_nexo_callbacks.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"
#include "platform/net/views/rpc_args.h"
#include "player/kx_network_item.h"

// Applies item events from the room to this scene's copies and brings hidden items back on time.
// Creation events instantiate a listed template, while change events find their item by name in
// the pool that PoolItem fills, then show, hide or destroy it. Hides made by this client wait in
// respawnItems; hides made by others are only remembered in hiddenElsewhere_. When such a client
// leaves, the master moves its records into respawnItems, which OnSlowUpdate works off.
void kx_ItemManager::Awake() {
    kx_Behaviour::Awake();
    ClaimInstance(*this);
}

void kx_ItemManager::OnDestroy() {
    ReleaseInstance(*this);
    kx_Behaviour::OnDestroy();
}

void kx_ItemManager::OnEnable() {
    kx_Behaviour::OnEnable();
    // Without a connection nothing is registered, and the next attempt comes only with another
    // enable. The flag keeps a repeated enable from adding the handlers twice.
    if (registered_ || !kx_NexoNetwork::IsConnected()) return;
    kx_NexoNetwork* facade = kx_NexoNetwork::Instance();
    if (!facade) return;
    facade->AddCallback(
        PropertiesKeys::NetworkItemInstance,
        kx_NexoNetwork::EventCallback::Bind<&kx_ItemManager::OnNetworkItemInstance>(this));
    facade->AddCallback(
        PropertiesKeys::NetworkItemChange,
        kx_NexoNetwork::EventCallback::Bind<&kx_ItemManager::OnNetworkItemChange>(this));
    kx_NexoCallbacks::PlayerLeftRoom +=
        kx_Delegate<const net::Player&>::Bind<&kx_ItemManager::onPlayerLeft>(this);
    registered_ = true;
}

void kx_ItemManager::OnDisable() {
    // Only what OnEnable added is taken back. The facade may already be gone here, but the
    // player-left delegate is removed regardless, since it is bound to this object.
    if (registered_) {
        if (kx_NexoNetwork* facade = kx_NexoNetwork::Instance()) {
            facade->RemoveCallback(
                kx_NexoNetwork::EventCallback::Bind<&kx_ItemManager::OnNetworkItemInstance>(this));
            facade->RemoveCallback(
                kx_NexoNetwork::EventCallback::Bind<&kx_ItemManager::OnNetworkItemChange>(this));
        }
        kx_NexoCallbacks::PlayerLeftRoom -=
            kx_Delegate<const net::Player&>::Bind<&kx_ItemManager::onPlayerLeft>(this);
        registered_ = false;
    }
    kx_Behaviour::OnDisable();
}

void kx_ItemManager::PoolItem(const std::string& itemName, kx_NetworkItem& item) {
    // Indexing creates an empty handle for a new name, so the test below covers both an unseen
    // name and an entry whose handle is empty.
    engine::Handle<kx_NetworkItem>& slot = networkItemsPool[itemName];
    if (!slot) slot = &item;  // the first registration wins
}

kx_NetworkItem* kx_ItemManager::Find(const std::string& itemName) const {
    auto it = networkItemsPool.find(itemName);
    // Callers get null both for an unknown name and for an entry whose handle no longer yields an
    // item.
    return it == networkItemsPool.end() ? nullptr : it->second.get();
}

void kx_ItemManager::OnNetworkItemInstance(const net::NetTable& data,
                                           const net::MessageInfo& info) {
    const net::NetValue* prefab = net::find(data, "prefab");
    const net::NetValue* name = net::find(data, "name");
    const net::NetValue* actor = net::find(data, "actorID");
    const net::NetValue* position = net::find(data, "position");
    const net::NetValue* rotation = net::find(data, "rotation");
    if (!prefab || !prefab->is<std::string>() || !name || !name->is<std::string>() || !actor ||
        !position || !position->is<net::Vec3>() || !rotation || !rotation->is<net::Quat>()) {
        engine::Log::Warning("Item event with missing or mistyped values from actor " +
                             std::to_string(info.sender) + " dropped");
        return;
    }
    const int creator = actor->asInt(-1);
    // In a room the actor named in the data must be the stamped sender: an event from actor 3 that
    // names actor 5 is dropped.
    if (kx_NexoNetwork::IsConnectedInRoom() && creator != info.sender) {
        engine::Log::Warning("Item made for actor " + std::to_string(creator) + " by actor " +
                             std::to_string(info.sender) + " dropped");
        return;
    }
    const net::Player* me = kx_NexoNetwork::LocalPlayer();
    // The creator must not build a second copy from its own event.
    if (me && creator == me->actorNumber) return;
    const std::string& templateName = *prefab->get<std::string>();
    // The template name comes from the network, so only names listed for this scene reach
    // instantiate.
    if (std::find(networkItemsPrefabs.begin(), networkItemsPrefabs.end(), templateName) ==
        networkItemsPrefabs.end()) {
        engine::Log::Warning("The network prefab " + templateName +
                             " is not listed in the kx_ItemManager of this scene.");
        return;
    }
    engine::GameObject* made =
        world().scenes().instantiate(templateName, net::toEngine(*position->get<net::Vec3>()),
                                     net::toEngine(*rotation->get<net::Quat>()));
    if (!made) return;
    if (kx_NetworkItem* item = made->GetComponent<kx_NetworkItem>()) item->OnNetworkInstance(data);
}

void kx_ItemManager::OnNetworkItemChange(const net::NetTable& data, const net::MessageInfo& info) {
    const net::NetValue* name = net::find(data, "name");
    const net::NetValue* active = net::find(data, "active");
    if (!name || !name->is<std::string>() || !active || !active->is<std::int32_t>()) {
        engine::Log::Warning("Item change with missing or mistyped values from actor " +
                             std::to_string(info.sender) + " dropped");
        return;
    }
    const std::string& itemName = *name->get<std::string>();
    kx_NetworkItem* item = Find(itemName);
    if (!item) {
        engine::Log::Warning("The network item " + itemName +
                             " couldn't be found, maybe was instanced before this player enter "
                             "in the room.");
        return;
    }
    // The item itself decides who may change it. This has to come before the hide record and the
    // pool are touched, so that a refused sender leaves no trace.
    if (!item->allowsChangeFrom(info)) {
        engine::Log::Warning("Change of " + itemName + " from actor " +
                             std::to_string(info.sender) + ", whom its authority refuses, dropped");
        return;
    }
    const int state = active->asInt();
    // Any accepted change replaces the older record of this item, so there is at most one per
    // name. If actor 2 hides it at time 40, a record with 40 is kept; when actor 2 shows it at 52,
    // the record goes and no later departure triggers a respawn.
    std::erase_if(hiddenElsewhere_, [&](const HiddenElsewhere& h) { return h.item == itemName; });
    const net::Player* me = kx_NexoNetwork::LocalPlayer();
    if (state == 0 && me && info.sender != me->actorNumber)
        hiddenElsewhere_.push_back({itemName, info.sender, engine::Time::time()});
    // Here -1 removes the item for good, so its name leaves the pool before the object is
    // destroyed; 1 shows it and 0 hides it.
    if (state == -1) {
        networkItemsPool.erase(itemName);
        engine::Destroy(&item->gameObject());
        return;
    }
    item->gameObject().SetActive(state == 1);
}

void kx_ItemManager::WaitForRespawn(kx_NetworkItem& item, float respawnAfter) {
    // A delay of zero or less selects the scene default, respawnItemsAfter. The clock starts at
    // the hide, and the entry lives on this client, which must later send the show.
    respawnItems.push_back(
        {engine::Time::time(), respawnAfter > 0.0f ? respawnAfter : respawnItemsAfter, &item});
    item.SetActiveSync(false);
}

void kx_ItemManager::OnSlowUpdate() {
    const float now = engine::Time::time();
    // Walking backwards keeps the erase below from skipping an entry: removing index 1 of three
    // moves the last one to index 1, and that one has already been visited.
    for (std::size_t i = respawnItems.size(); i-- > 0;) {
        RespawnItems& entry = respawnItems[i];
        if (now - entry.AddedTime < entry.RespawnAfter) continue;
        // An item destroyed while it waited yields null here; its entry is still erased, with
        // nothing shown.
        if (kx_NetworkItem* item = entry.Item.get()) item->SetActiveSync(true);
        respawnItems.erase(respawnItems.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Only the master takes over, so that the room gets one show per item rather than one from every
// client.
void kx_ItemManager::onPlayerLeft(const net::Player& player) {
    // The respawns due from a client that left are the master's to do, on the same clock.
    if (!kx_NexoNetwork::IsMasterClient()) return;
    // The original hide time is kept, so the wait does not start again. With the default 12
    // seconds, an item hidden at 40 by a client that leaves at 45 is due at 52; if it leaves at
    // 60, the next slow update shows it. The default is used because the change handler stores no
    // delay.
    for (const HiddenElsewhere& h : hiddenElsewhere_) {
        if (h.by != player.actorNumber) continue;
        if (kx_NetworkItem* item = Find(h.item))
            respawnItems.push_back({h.at, respawnItemsAfter, item});
    }
    // Records of the departed client are dropped once queued, including those whose item could not
    // be found.
    std::erase_if(hiddenElsewhere_,
                  [&](const HiddenElsewhere& h) { return h.by == player.actorNumber; });
}
