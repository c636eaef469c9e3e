// The supply drops of a map scene: a called-in kit is announced to every client
// ("RpcKitDelivery"), where its package descends and the kit appears.
#pragma once

#include <string>
#include <vector>

#include "core/kx_nexo_helper.h"
#include "platform/engine/math.h"
#include "platform/net/net_types.h"

class kx_DropDispacher : public kx_NexoHelper {
  public:
    // The same scene view id on every client.
    static constexpr net::ViewId kViewId = 10;

    struct DropInfo {
        std::string Name;
        std::string Prefab;  // template of the kit
    };

    std::string DropDeliveryPrefab = "DropDelivery";
    float DeliveryTime = 10.0f;
    std::vector<DropInfo> AvailableDrops;  // indexed by kit id

    // Listener of the local drop call: tells every client.
    void SendDevilery(engine::Vector3 position, int kitID);
    void RpcKitDelivery(engine::Vector3 position, int kitID);

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    bool subscribed_ = false;
};
