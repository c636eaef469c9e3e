// Networked items: names, the creation announcement, authority and changes.
#include "player/kx_network_item.h"

#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/net/views/rpc_args.h"
#include "player/kx_item_manager.h"

// Builds the name on the first call and returns the stored one afterwards, so every later message
// about the item carries the same key. "Medkit (Clone)" loses the 8 characters of " (Clone)" and
// becomes "Medkit [" plus seven random characters and "]".
const std::string& kx_NetworkItem::ItemName() {
    if (!m_itemName.empty()) return m_itemName;
    std::string base = gameObject().name();
    if (const auto at = base.find(" (Clone)"); at != std::string::npos) base.erase(at, 8);
    static constexpr char kKey[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string key;
    for (int i = 0; i < 7; ++i) key += kKey[engine::Random::Range(0, 36)];
    m_itemName = base + " [" + key + "]";
    return m_itemName;
}

void kx_NetworkItem::Start() { Init(); }

// Called by Start. A copy made by OnNetworkInstance arrives here already initialised, so it is
// registered with the item manager under the received name and returns before the announcement;
// without that return each receiver would announce its copy as a new item.
void kx_NetworkItem::Init() {
    kx_ItemManager* manager = kx_ItemManager::Instance();
    if (isInitializated) {
        if (manager) manager->PoolItem(m_itemName, *this);
        return;
    }
    // ItemName also fills m_itemName, which the pool entry and the announcement below read
    // directly.
    gameObject().setName(ItemName());
    const net::Player* me = kx_NexoNetwork::LocalPlayer();
    OwnerActorID = me ? me->actorNumber : -1;
    isInitializated = true;
    if (manager) manager->PoolItem(m_itemName, *this);
    // Items placed in the level exist on every client already: only items made during the
    // match are announced, or each client would make copies of the others' level items.
    if (isSceneItem) return;
    // The key is cut off again to get the prefab's name: "Medkit [a1b2c3d]" is sent as prefab
    // "Medkit", with the full name in its own field.
    std::string prefab = gameObject().name();
    if (const auto at = prefab.find(" ["); at != std::string::npos) prefab.erase(at);
    net::NetTable t{{"prefab", prefab},
                    {"name", m_itemName},
                    {"actorID", std::int32_t(OwnerActorID)},
                    {"position", net::NetValue(net::toNet(transform().position()))},
                    {"rotation", net::NetValue(net::toNet(transform().rotation()))}};
    kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::NetworkItemInstance, t);
}

void kx_NetworkItem::OnNetworkInstance(const net::NetTable& data) {
    isSceneItem = false;
    if (const net::NetValue* n = net::find(data, "name")) m_itemName = n->asString();
    if (const net::NetValue* a = net::find(data, "actorID")) OwnerActorID = a->asInt(-1);
    gameObject().setName(m_itemName);
    isInitializated = true;
}

bool kx_NetworkItem::isAuthorized() {
    switch (itemAuthority) {
        case ItemAuthority::All:
            return true;
        case ItemAuthority::CreatorOnly: {
            const net::Player* me = kx_NexoNetwork::LocalPlayer();
            return me && me->actorNumber == OwnerActorID;
        }
        case ItemAuthority::MasterClientOnly:
            return !kx_NexoNetwork::IsConnectedInRoom() || kx_NexoNetwork::IsMasterClient();
    }
    return false;
}

// Judges the sender, not this client. The master test uses senderWasMaster from the message rather
// than asking who is master now, so a later change of master does not alter the answer.
bool kx_NetworkItem::allowsChangeFrom(const net::MessageInfo& info) const {
    if (!kx_NexoNetwork::IsConnectedInRoom()) return true;
    switch (itemAuthority) {
        case ItemAuthority::All:
            return true;
        case ItemAuthority::CreatorOnly:
            return info.sender == OwnerActorID;
        case ItemAuthority::MasterClientOnly:
            return info.senderWasMaster;
    }
    return false;
}

// The value is 1 to show, 0 to hide and -1 to destroy. An unauthorised client sends nothing and
// gets no error.
void kx_NetworkItem::sendChange(int active) {
    if (!isAuthorized()) return;
    net::NetTable t{{"name", ItemName()}, {"active", std::int32_t(active)}};
    kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::NetworkItemChange, t);
}

void kx_NetworkItem::SetActiveSync(bool active) { sendChange(active ? 1 : 0); }
void kx_NetworkItem::DestroySync() { sendChange(-1); }

void kx_NetworkItem::Taken(bool autoRespawn) {
    kx_ItemManager* manager = kx_ItemManager::Instance();
    if (autoRespawn && manager)
        manager->WaitForRespawn(*this, manager->respawnItemsAfter);
    else
        DestroySync();
}
