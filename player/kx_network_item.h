// The base of the level's networked items (medical kits, ammunition boxes): a name every
// client knows it by, who created it, and who may show, hide or destroy it for the room
// (event 112), checked again by every receiver.
#pragma once

#include <string>

#include "core/kx_behaviour.h"
#include "platform/net/client_types.h"

enum class ItemAuthority : int { All = 0, CreatorOnly = 1, MasterClientOnly = 2 };

class kx_NetworkItem : public kx_Behaviour {
  public:
    ItemAuthority itemAuthority = ItemAuthority::All;
    bool isSceneItem = false;
    bool isInitializated = false;
    int OwnerActorID = -1;
    std::string m_itemName;

    // The stored name; without one, the object's name and a random key, kept.
    const std::string& ItemName();
    void Init();
    // A copy made from another client's event 111, before its start hook runs.
    void OnNetworkInstance(const net::NetTable& data);
    void SetActiveSync(bool active);
    void DestroySync();
    // The local player took it: hidden until it respawns, or removed for the room.
    void Taken(bool autoRespawn);
    // This client may change the item for the room.
    bool isAuthorized();
    // A change received from `info.sender` is one its authority allows.
    bool allowsChangeFrom(const net::MessageInfo& info) const;

  protected:
    void Start() override;

  private:
    void sendChange(int active);
};
